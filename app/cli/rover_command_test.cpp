#include "app/cli/rover_command.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "app/cli/command_test_fixture.h"
#include "common/strings.h"
#include "common/utf8.h"
#include "rover/rover_settings.h"
#include "testing/fake_bluetooth_lib.h"

namespace quillon::cli {
namespace {

namespace fs = std::filesystem;
using quillon::testing::FakeBluetoothLib;

TEST(RoverSessionState, ACountdownShowsItsSecondsAndTheReason) {
  RoverStatus status;
  status.running.store(1);
  status.attempt = 4;
  status.retryInSeconds = 20;
  status.reason = LoadString(kStrSocketReadProblem);
  status.detail = u"The caster closed the connection.";
  const SessionState state = RoverSessionState(status);
  EXPECT_EQ(state.phase, SessionPhase::kWaitingToRetry);
  EXPECT_EQ(state.attempt, 4);
  EXPECT_EQ(state.retryText,
            "Reconnecting in 20 seconds. There was a problem reading from the socket. Connection "
            "down?");
  EXPECT_EQ(state.detail, "The caster closed the connection.");
  status.retryInSeconds = 0;
  EXPECT_EQ(RoverSessionState(status).phase, SessionPhase::kConnecting);
  status.connected = true;
  status.receiverStalled = true;
  EXPECT_EQ(RoverSessionState(status).phase, SessionPhase::kReceiverStalled);
}

class RoverCommandTest : public CommandFixture {
 protected:
  RoverCommandTest() : CommandFixture(RunRoverCommand) {}

  Arguments SessionArgs(Arguments extra = {}) const {
    extra.insert(extra.begin(), {"--user", "demo"});
    return CommandFixture::SessionArgs(extra);
  }
};

// The dialog's message, then what really happened; a missing device is told with the ports found.
TEST_F(RoverCommandTest, ASessionThatGivesUpExitsOneWithTheMessageOnStandardError) {
  FakeBluetoothLib library(clock);
  library.SetDevices({{u"one"}, {u"two"}});
  library.SelectDevice(1);
  library.SetOpenSucceeds(false, "Bluetooth: Host is down.");
  bluetooth_ = &library;
  devices_.AddSerialPort(u"/dev/ttyUSB0");
  const struct {
    Arguments extra;
    std::string password;
    std::string err;
  } cases[] = {
      {{},
       "wrong",
       "Error: Authentication credentials were rejected or ignored.\n"
       "The caster answered with its source table: the mount point does not exist there.\n"},
      {{"--device", "BLUETOOTH", "--bt-device", "one", "--bt-port", "1"},
       "demo",
       "Error: Unable to open COM Port.\nBluetooth: Host is down.\n"},
      {{"--device", "/dev/quillon-none"},
       "demo",
       "Error: Unable to open COM Port.\n/dev/quillon-none: No such file or directory.\nThe "
       "device is not there. Ports found: /dev/ttyUSB0.\n"},
  };
  for (const auto& c : cases) {
    std::ofstream(folder.Path() / "password") << c.password << "\n";
    EXPECT_EQ(Run(SessionArgs(c.extra)), 1);
    EXPECT_EQ(Contents(err_), c.err);
    EXPECT_EQ(Lines(Contents(out_)).back(), "Gave up (connected 00:00:00, 0 bytes).");
  }
  EXPECT_GE(library.CountCalls("Open(0,1)"), 1u);
  EXPECT_EQ(library.SelectedDevice(), 0);
}

// A link in the file's place is not followed (root would send /etc/shadow as credentials).
TEST_F(RoverCommandTest, LongValuesGoOutWholeAndAreRememberedPastALinkAndAFailedSave) {
  const std::string user = "jane.surveyor@example.com";
  const std::string password = "tok_9f3c1e7a5b2d4086a1c3e5f7092b4d6f81a3";
  const std::string mount = "M\xC3\x9CNCHEN-RTCM3-MSM7-RTCM3-MSM7-RTCM3-MSM7-RTCM3-MSM7-VRS-GPS1";
  // 127.0.0.1 in 25 characters: cut to the image's 19 it would be another address.
  const std::string address = "0000000000000000177.0.0.1";
  DemoCasterConfig config;
  config.mountPoint = mount;
  config.user = user;
  config.password = password;
  config.loginPayload = "\xD3log";
  DemoCaster longCaster(config);
  const fs::path log = folder.Path() / "relayed.raw";
  std::ofstream(folder.Path() / "password") << password << "\n";
  const fs::path cfg = folder.Path() / "cfg";
  const std::string file = (cfg / "ntripinfo.bin").string();
  const std::string shadow = "root:$6$salt$hash:19000:0:99999:7:::\n";
  fs::create_directory(cfg);
  std::ofstream(folder.Path() / "shadow") << shadow;
  fs::create_symlink(folder.Path() / "shadow", file);
  const struct {
    Arguments args;
    fs::perms folder;
    std::string said;
  } runs[] = {
      {{"--caster", address + ":" + std::to_string(longCaster.Port()), "--mount", mount, "--user",
        user, "--password-file", (folder.Path() / "password").string(), "--device",
        receiver.DevicePath(), "--settings-dir", cfg.string(), "--log", log.string()},
       fs::perms::owner_all,
       " is a symbolic link, which is not followed: the defaults are used, and saving replaces "
       "the link with a file"},
      {{"--settings-dir", cfg.string()},
       fs::perms::owner_read | fs::perms::owner_exec,
       " cannot be saved (Permission denied)"},
  };
  withoutFilePrivileges_ = true;  // root could write the read-only folder
  for (std::size_t run = 0; run < 2; ++run) {
    fs::permissions(cfg, runs[run].folder);
    Launch(runs[run].args);
    ASSERT_TRUE(longCaster.WaitForLoggedInClients(1, std::chrono::seconds(20)));
    // The worker remembers the caster as it shows the connection: a stop before then saves none.
    ASSERT_TRUE(WaitForOutputLine("Connected to the caster."));
    ASSERT_TRUE(receiver.WaitForReceived(4 * (run + 1), std::chrono::seconds(20)));
    AskToStop();
    EXPECT_EQ(Finish(), 0);
    ASSERT_TRUE(longCaster.WaitForClosed(run, std::chrono::seconds(20)));
    // Credentials from: printf '%s' 'jane.surveyor@example.com:tok_9f3c...' | base64 -w 0
    EXPECT_EQ(
        longCaster.RequestText(run),
        "GET /" + mount +
            " HTTP/1.0\r\nUser-Agent: NTRIP NtripTovaskGSMClient/1.00\r\n"
            "Authorization: Basic amFuZS5zdXJ2ZXlvckBleGFtcGxlLmNvbTp0b2tfOWYzYzFlN2E1YjJkNDA4"
            "NmExYzNlNWY3MDkyYjRkNmY4MWEz\r\n\r\n");
    EXPECT_EQ(Lines(Contents(err_)).at(run),
              "quillon rover: settings file " + file + runs[run].said);
  }
  EXPECT_EQ(Lines(Contents(err_)).size(), 2u);
  EXPECT_FALSE(fs::is_symlink(file));
  EXPECT_EQ(Saved<RoverSettings>().hostCount, 1);  // the worker's, after the first login
  std::ifstream kept(folder.Path() / "shadow");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), shadow);
  std::ifstream logged(log);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(logged), {}), "\xD3log");
}

// Refused before anything is saved or connected; Ctrl+C while the password's pipe awaits.
TEST_F(RoverCommandTest, OptionsItCannotUseAndAStopBeforeTheStartChangeNothing) {
  const auto shared = folder.Path() / "sha\x1b[2Jred";  // shown without its escape
  fs::create_directory(shared);
  ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
  const fs::path fifo = folder.Path() / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Arguments waiting = SessionArgs();
  *(std::find(waiting.begin(), waiting.end(), "--password-file") + 1) = fifo.string();
  const struct {
    Arguments args;
    int status;
    std::string err;
  } cases[] = {
      {SessionArgs({"--caster", "127.0.0.1:0"}), 2, "quillon rover: --caster: the port after"},
      {SessionArgs({"--settings-dir", shared.string()}), 2,
       "quillon rover: --settings-dir: " + (folder.Path() / "sha?[2Jred").string() +
           " can be written by other users"},
      // RFC 7617's split at the colon; saved first, as Connect does, in a folder of its own.
      {SessionArgs({"--user", "u:colon", "--settings-dir", (folder.Path() / "c").string()}), 1,
       "Error: " + ToUtf8(LoadString(kStrUserNameColon)) + "\n"},
      {waiting, kExitStoppedBeforeStart, ""},  // last: its stop stays asked
  };
  for (const auto& c : cases) {
    if (c.status == kExitStoppedBeforeStart) AskToStop();
    EXPECT_EQ(Run(c.args), c.status);
    EXPECT_TRUE(Contents(err_).starts_with(c.err)) << Contents(err_);
  }
  EXPECT_EQ(clock.Elapsed(), 0u);
  EXPECT_FALSE(fs::exists(folder.Path() / "cfg"));
  EXPECT_FALSE(fs::exists(shared / "ntripinfo.bin"));
  EXPECT_EQ(caster.ConnectionCount(), 0u);
}

}  // namespace
}  // namespace quillon::cli
