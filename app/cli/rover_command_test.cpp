// `quillon rover` end to end.
#include "app/cli/rover_command.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "app/cli/command_test_fixture.h"
#include "common/strings.h"
#include "net/address.h"
#include "rover/rover_settings.h"
#include "testing/fake_bluetooth_lib.h"
#include "testing/pty_pair.h"

namespace quillon::cli {
namespace {

namespace fs = std::filesystem;
using quillon::testing::FakeBluetoothLib;

// With --reconnect, a countdown shows its seconds and the reason on one line, what happened as
// the detail; without one the session is connecting, connected, or stalled at the receiver.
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

TEST_F(RoverCommandTest, RelaysPrintsStatusLinesSavesTheCasterAndStopsCleanly) {
  live_ = true;
  Launch(SessionArgs());
  ASSERT_TRUE(caster.WaitForLoggedInClients(1, std::chrono::seconds(20)));
  // Send until the receiver has some: the caster may not stream before the login is done.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!receiver.WaitForReceived(11, std::chrono::milliseconds(20))) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    ASSERT_EQ(caster.SendToClients("corrections"), 1);
  }
  // A status line counts every byte the receiver got.
  EXPECT_TRUE(WaitForOutputLine(
      [&] { return " " + std::to_string(receiver.Received().size()) + " bytes"; }));
  AskToStop();
  EXPECT_EQ(Finish(), 0);
  EXPECT_EQ(receiver.Received().size() % 11, 0u);
  EXPECT_EQ(receiver.Received().substr(0, 11), "corrections");
  // Counter lines; a slow run may also pass the 10 s after which a stream of text is said to be
  // no RTCM 3.
  for (const std::string& line : Lines(Contents(out_))) {
    if (line.starts_with("Warning: The caster's stream held no RTCM 3 frame")) continue;
    EXPECT_TRUE(std::regex_match(line, kCountersLine)) << line;
  }
  EXPECT_EQ(Contents(err_), "");
  // Made private: the settings hold passwords.
  EXPECT_EQ(fs::status(folder.Path() / "cfg").permissions(), fs::perms::owner_all);
  const RoverSettings saved = Saved<RoverSettings>();
  ASSERT_EQ(saved.hostCount, 1);
  EXPECT_EQ(FieldText(saved.hosts[0].address), u"127.0.0.1");
  EXPECT_EQ(FieldText(saved.hosts[0].password), u"demo");
}

// The dialog's message, then a line with what really happened (and for a device the user may
// not open, what to do); the named Bluetooth port is used.
TEST_F(RoverCommandTest, ASessionThatGivesUpExitsOneWithTheMessageOnStandardError) {
  quillon::testing::PtyPair locked;
  ASSERT_EQ(chmod(locked.DevicePath().c_str(), 0), 0);
  withoutFilePrivileges_ = true;  // a user outside the device's group, even when run as root
  FakeBluetoothLib library(clock);
  library.SetDevices({{u"one"}, {u"two"}});
  library.SelectDevice(1);
  library.SetOpenSucceeds(false, "Bluetooth: Host is down.");
  bluetooth_ = &library;
  const struct {
    Arguments extra;
    std::string password;
    std::string err;
  } cases[] = {
      {{},
       "wrong",
       "Error: Authentication credentials were rejected or ignored.\n"
       "The caster answered with its source table: the mount point does not exist there.\n"},
      {{"--caster", "nowhere.invalid:2101"},
       "demo",
       "Error: Connection Error: Could not create connection to server. \nReason:" +
           LookUpHostName("nowhere.invalid").problem +
           "\nThe host name \"nowhere.invalid\" did not resolve.\n"},
      {{"--device", "BLUETOOTH", "--bt-device", "one", "--bt-port", "1"},
       "demo",
       "Error: Unable to open COM Port.\nBluetooth: Host is down.\n"},
      {{"--device", locked.DevicePath()},
       "demo",
       "Error: Unable to open COM Port.\n" + locked.DevicePath() +
           ": Permission denied.\nAdd yourself to the dialout group: sudo usermod -aG dialout "
           "$USER, then log in again.\n"},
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

// A settings file of noise: its port reads as 0, which Connect refuses after the save. That it
// loads sane is SettingsFixtureTest's.
TEST_F(RoverCommandTest, ASettingsFileOfNoiseIsSavedBeforeTheChecksAndStillLogsIn) {
  fs::create_directory(folder.Path() / "cfg");
  fs::copy_file(fs::path(QUILLON_SETTINGS_TESTDATA) / "random.bin",
                folder.Path() / "cfg" / "ntripinfo.bin");
  Arguments noPort = SessionArgs();
  noPort[1] = "127.0.0.1";  // the caster without its port
  EXPECT_EQ(Run(noPort), 1);
  EXPECT_EQ(Contents(err_), "Error: Port number appears to be invalid?\n");
  EXPECT_EQ(FieldText(Saved<RoverSettings>().mountPoint), u"DEMO");  // saved before the checks
  Launch(SessionArgs());
  ASSERT_TRUE(caster.WaitForLoggedInClients(1, std::chrono::seconds(20)));
  AskToStop();
  EXPECT_EQ(Finish(), 0);
}

// An e-mail user name, a token password, a long mount point and an address of 25 characters go
// out whole and are saved; the next run without them logs in with the saved ones.
TEST_F(RoverCommandTest, LongCredentialsAddressAndMountPointGoOutWholeAndAreRemembered) {
  const std::string user = "jane.surveyor@example.com";
  const std::string password = "tok_9f3c1e7a5b2d4086a1c3e5f7092b4d6f81a3";
  const std::string mount = "M\xC3\x9CNCHEN-RTCM3-MSM7-RTCM3-MSM7-RTCM3-MSM7-RTCM3-MSM7-VRS-GPS1";
  // 127.0.0.1 in 25 characters (octal parts may have leading zeros): cut to the 19 the image
  // holds, it would be another address.
  const std::string address = "0000000000000000177.0.0.1";
  DemoCasterConfig config;
  config.mountPoint = mount;
  config.user = user;
  config.password = password;
  DemoCaster longCaster(config);
  std::ofstream(folder.Path() / "password") << password << "\n";
  const std::string cfg = (folder.Path() / "cfg").string();
  const Arguments runs[] = {
      {"--caster", address + ":" + std::to_string(longCaster.Port()), "--mount", mount, "--user",
       user, "--password-file", (folder.Path() / "password").string(), "--device",
       receiver.DevicePath(), "--settings-dir", cfg},
      {"--settings-dir", cfg},
  };
  for (std::size_t run = 0; run < 2; ++run) {
    Launch(runs[run]);
    ASSERT_TRUE(longCaster.WaitForLoggedInClients(1, std::chrono::seconds(20)));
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
  }
  EXPECT_EQ(Contents(err_), "");
}

// A link in the settings file's place is not followed (a Rover run by root once sent bytes of
// /etc/shadow as its credentials): the session goes on with the options, and the save puts a
// file in the link's place. A failed save is said once, though the worker saves again.
TEST_F(RoverCommandTest, ALinkedSettingsFileAndAFailedSaveAreSaidOnceAndTheSessionGoesOn) {
  const fs::path cfg = folder.Path() / "cfg";
  const std::string file = (cfg / "ntripinfo.bin").string();
  const std::string shadow = "root:$6$salt$hash:19000:0:99999:7:::\n";
  fs::create_directory(cfg);
  std::ofstream(folder.Path() / "shadow") << shadow;
  fs::create_symlink(folder.Path() / "shadow", file);
  const std::pair<fs::perms, std::string> cases[] = {
      {fs::perms::owner_all,
       file + " is a symbolic link, which is not followed: the defaults are used, and saving "
              "replaces the link with a file"},
      {fs::perms::owner_read | fs::perms::owner_exec,
       file + " cannot be saved (Permission denied)"},
  };
  withoutFilePrivileges_ = true;  // root could write the read-only folder
  for (std::size_t run = 0; run < 2; ++run) {
    fs::permissions(cfg, cases[run].first);
    Launch(SessionArgs());
    ASSERT_TRUE(caster.WaitForLoggedInClients(1, std::chrono::seconds(20)));
    AskToStop();
    EXPECT_EQ(Finish(), 0);
    ASSERT_TRUE(caster.WaitForClosed(run, std::chrono::seconds(20)));
    EXPECT_EQ(Lines(Contents(err_)).at(run), "quillon rover: settings file " + cases[run].second);
  }
  EXPECT_EQ(Lines(Contents(err_)).size(), 2u);
  EXPECT_FALSE(fs::is_symlink(file));
  EXPECT_NE(caster.RequestText(0).find("Basic ZGVtbzpkZW1v\r\n"), std::string::npos);  // demo:demo
  std::ifstream kept(folder.Path() / "shadow");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), shadow);
}

// Ctrl+C while the password's named pipe waits for a writer ends the command at once, before
// anything is saved or connected.
TEST_F(RoverCommandTest, AStopWhileThePasswordPipeAwaitsItsWriterEndsTheCommandAtOnce) {
  const fs::path fifo = folder.Path() / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Arguments args = SessionArgs();
  *(std::find(args.begin(), args.end(), "--password-file") + 1) = fifo.string();
  AskToStop();
  EXPECT_EQ(Run(args), kExitStoppedBeforeStart);
  EXPECT_EQ(clock.Elapsed(), 0u);
  EXPECT_EQ(Contents(err_), "");
  EXPECT_FALSE(fs::exists(folder.Path() / "cfg"));
  EXPECT_EQ(caster.ConnectionCount(), 0u);
}

TEST_F(RoverCommandTest, OptionsItCannotUseChangeNothing) {
  const auto shared = folder.Path() / "shared";
  fs::create_directory(shared);
  ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
  const std::pair<Arguments, std::string> cases[] = {
      {{"--caster", "127.0.0.1:0"}, "1 to 65535"},
      {{"--settings-dir", shared.string()}, "can be written by other users"},
  };
  for (const auto& [extra, expected] : cases) {
    EXPECT_EQ(Run(SessionArgs(extra)), 2);
    EXPECT_NE(Contents(err_).find(expected), std::string::npos) << Contents(err_);
  }
  EXPECT_FALSE(fs::exists(folder.Path() / "cfg" / "ntripinfo.bin"));
  EXPECT_FALSE(fs::exists(shared / "ntripinfo.bin"));
  EXPECT_EQ(caster.ConnectionCount(), 0u);
}

}  // namespace
}  // namespace quillon::cli
