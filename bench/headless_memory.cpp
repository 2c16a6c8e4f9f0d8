// Memory of the real `quillon rover` executable while it relays a 10 Hz correction stream from
// the demo caster to a receiver on a pty, then of RTKLIB's str2str on the same caster and pty
// (when it is installed): peak and present resident set, proportional set and private dirty
// pages of each. The caster and the receiver run in this process, so the figures are the
// programs' own. Then what TLS adds to a session: the peak of stream_memory_probe over plain
// TCP and over TLS (with the system's trust store) to an echo peer in this process.
//
//   headless_memory [QUILLON] [--seconds N]   (default: the quillon built with this program, 20 s)
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/measure.h"
#include "bench/str2str.h"
#include "demo/demo_caster.h"
#include "demo/simulated_receiver.h"
#include "testing/test_certificates.h"
#include "testing/tls_test_peer.h"

namespace quillon {
namespace {

constexpr int kBlocksPerSecond = 10;
constexpr std::size_t kBlockBytes = 200;

struct Options {
  std::string executable = QUILLON_EXECUTABLE;
  int seconds = 20;
};

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--seconds" && i + 1 < argc) {
      options.seconds = std::atoi(argv[++i]);
      if (options.seconds < 1 || options.seconds > 3600) return false;
    } else if (!word.starts_with("-")) {
      options.executable = word;
    } else {
      return false;
    }
  }
  return true;
}

// Starts `quillon rover` with its standard output thrown away; -1 when it cannot be started.
pid_t StartRover(const Options& options, const DemoCaster& caster,
                 const SimulatedReceiver& receiver, const std::filesystem::path& folder) {
  // A program just linked has its pages dirty in the page cache, which would count as its
  // private dirty memory: they are written back first.
  if (const int program = open(options.executable.c_str(), O_RDONLY | O_CLOEXEC); program >= 0) {
    fdatasync(program);
    close(program);
  }
  std::ofstream(folder / "password") << "demo\n";
  std::vector<std::string> words = {
      options.executable, "rover",
      "--caster",         "127.0.0.1:" + std::to_string(caster.Port()),
      "--mount",          "DEMO",
      "--user",           "demo",
      "--password-file",  (folder / "password").string(),
      "--device",         receiver.DevicePath(),
      "--settings-dir",   folder.string()};
  return bench::StartQuietly(std::move(words));
}

// What one program did on the caster's stream: the bytes that reached the receiver, and its
// memory at the end.
struct Relay {
  std::size_t bytes = 0;
  bench::MemoryFigures memory;
};

// Once a client has logged in to `caster`, sends it `seconds` of 10 Hz blocks and measures the
// process `pid` that relays them to `receiver`. Nothing relayed when no client logged in.
Relay MeasureRelay(DemoCaster& caster, const SimulatedReceiver& receiver, pid_t pid,
                   int seconds) {
  Relay relay;
  if (pid <= 0 || !caster.WaitForLoggedInClients(1, std::chrono::seconds(10))) return relay;
  const std::size_t before = receiver.Received().size();
  const std::string block(kBlockBytes, '\xD3');
  auto next = std::chrono::steady_clock::now();
  for (int i = 0; i < seconds * kBlocksPerSecond; ++i) {
    std::this_thread::sleep_until(next);
    next += std::chrono::milliseconds(1000 / kBlocksPerSecond);
    caster.SendToClients(block);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the last block's way through
  relay.bytes = receiver.Received().size() - before;
  relay.memory = bench::MemoryFiguresOf(pid);
  return relay;
}

// Waits until the caster has seen its last client go, so that the next program's login is the
// one waited for.
void WaitForNoClients(const DemoCaster& caster) {
  for (int i = 0; i < 500 && caster.LoggedInClients() > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void PrintRelay(const char* name, const Relay& relay) {
  const bench::MemoryFigures& m = relay.memory;
  std::printf("  %-14s %8ld %8ld %8ld %8ld %10zu\n", name, m.peakResident, m.resident,
              m.proportional, m.privateDirty, relay.bytes);
}

// Runs the stream probe against an echo peer, over TLS when `caFile` is given. Its peak
// resident memory in MB, or a negative figure when it failed.
double ProbePeak(const Options& options, const testing::KeyAndCertificate& identity,
                 const std::string& caFile) {
  testing::TlsTestPeer echo({identity, testing::PeerBehaviour::kEcho});
  std::vector<std::string> words = {STREAM_PROBE_EXECUTABLE, std::to_string(echo.Port()),
                                    std::to_string(options.seconds)};
  if (!caFile.empty()) words.push_back(caFile);
  int status = -1;
  const std::string peak = bench::RunForOutput(std::move(words), status);
  return status == 0 && !peak.empty() ? std::atof(peak.c_str()) : -1.0;
}

// What TLS adds to a session's memory: the probe over plain TCP and over TLS.
bool PrintTlsFigures(const Options& options, const std::filesystem::path& folder) {
  const testing::TestCertificates certificates = testing::MakeTestCertificates();
  const std::string caFile = (folder / "authority.pem").string();
  testing::WritePem(caFile, certificates.authority);
  const double plain = ProbePeak(options, {}, "");
  const double tls = ProbePeak(options, certificates.localhost, caFile);
  if (plain < 0 || tls < 0) {
    std::fprintf(stderr, "stream_memory_probe failed (plain %.1f, TLS %.1f)\n", plain, tls);
    return false;
  }
  std::printf(
      "a caster stream alone, %d s of 10 Hz 200-byte blocks each way: peak resident memory "
      "%.1f MB over plain TCP, %.1f MB over TLS (OpenSSL loaded, system trust store): TLS adds "
      "%.1f MB\n",
      options.seconds, plain, tls, tls - plain);
  return true;
}

}  // namespace
}  // namespace quillon

int main(int argc, char** argv) {
  using namespace quillon;
  std::setlocale(LC_ALL, "");
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr, "usage: headless_memory [QUILLON] [--seconds 1..3600]\n");
    return 2;
  }
  std::string pattern = (std::filesystem::temp_directory_path() / "quillon-mem-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const std::filesystem::path folder = pattern;

  DemoCaster caster;
  SimulatedReceiver receiver(RealClock());
  const pid_t pid = StartRover(options, caster, receiver, folder);
  const Relay rover = MeasureRelay(caster, receiver, pid, options.seconds);
  int exitStatus = -1;
  if (pid > 0) {
    kill(pid, SIGTERM);
    waitpid(pid, &exitStatus, 0);
  }
  if (rover.bytes == 0) {
    std::fprintf(stderr, "%s rover relayed nothing (wait status %d)\n", options.executable.c_str(),
                 exitStatus);
    caster.Stop();
    std::filesystem::remove_all(folder);
    return 1;
  }
  WaitForNoClients(caster);
  std::optional<Relay> peer;
  {
    const bench::Str2str str2str(
        {"-in", "ntrip://demo:demo@127.0.0.1:" + std::to_string(caster.Port()) + "/DEMO", "-out",
         bench::Str2strSerial(receiver.DevicePath(), 115200)});
    if (str2str.Running()) {
      peer = MeasureRelay(caster, receiver, str2str.Pid(), options.seconds);
    }
  }
  caster.Stop();

  std::printf(
      "%d s relaying %d Hz blocks of %zu bytes from one caster to one pty, one program after "
      "the other (kB; private: the pages it wrote):\n  %-14s %8s %8s %8s %8s %10s\n",
      options.seconds, kBlocksPerSecond, kBlockBytes, "", "peak RSS", "RSS", "PSS",
      "private", "relayed");
  PrintRelay("quillon rover", rover);
  if (peer && peer->bytes > 0) {
    PrintRelay("str2str", *peer);
    std::printf("quillon rover's peak resident set is %.0f %% of str2str's\n",
                100.0 * static_cast<double>(rover.memory.peakResident) /
                    static_cast<double>(peer->memory.peakResident));
  } else {
    std::printf("  (str2str %s)\n", peer ? "relayed nothing"
                                          : "is not installed: Debian's rtklib package has it");
  }
  std::fflush(stdout);
  const bool tls = PrintTlsFigures(options, folder);
  std::filesystem::remove_all(folder);
  return tls ? 0 : 1;
}
