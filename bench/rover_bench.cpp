// Rover session figures on the real clock, from the demo caster to a receiver on a pty:
// caster-to-receiver latency of a correction stream in 32-byte blocks sent at 1 Hz and 10 Hz, the
// worker's CPU time per minute while it relays the 10 Hz blocks, and the same 10 Hz figures for
// RTKLIB's str2str as an NTRIP client on the same path (CPU: the whole process), when it is
// installed. Then the worker's CPU time while it relays 5 KB/s, and the process's peak resident
// memory. Then the upstream: a receiver putting out
// 20 kB/s of NMEA with a GGA each second while the caster streams a burst a second; how much
// reaches the caster and how long each GGA takes to get there. Then what TLS adds to the caster
// stream's latency: 32-byte blocks sent round an echo peer on loopback over plain TCP and over
// TLS.
//
//   rover_bench [--quick]     (--quick: fewer samples, for a smoke run)
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/latency.h"
#include "bench/measure.h"
#include "bench/str2str.h"
#include "demo/correction_stream.h"
#include "demo/demo_caster.h"
#include "demo/simulated_receiver.h"
#include "net/caster_stream_connect.h"
#include "rover/rover_session.h"
#include "session/stop_session.h"
#include "testing/test_certificates.h"
#include "testing/tls_test_peer.h"

namespace quillon {
namespace {

using bench::Ms;
using bench::PrintLatency;
using bench::Relayed;
using bench::Steady;

class NoBoxes final : public MessageSink {
 public:
  MessageAnswer Show(const Message&) override {
    std::fprintf(stderr, "the session gave up\n");
    return MessageAnswer::kOk;
  }
  void DismissAll() override {}
};

// A Rover session between the caster at `port` on 127.0.0.1 and the receiver at `device`,
// started and stopped as the dialog does.
class Session {
 public:
  Session(int port, const std::string& device, const std::filesystem::path& folder)
      : folder_(folder) {
    SetDefaultSettings(settings_);
    SetFieldText(settings_.address, u"127.0.0.1");
    settings_.port = port;
    SetFieldText(settings_.userName, u"demo");
    SetFieldText(settings_.password, u"demo");
    SetFieldText(settings_.mountPoint, u"DEMO");
    settings_.baudIndex = 6;
    SetFieldText(settings_.comPortName, std::u16string(device.begin(), device.end()));
    status_.owner.store(&boxes_);
    StartRoverSession({settings_, status_, link_, RealClock(), folder_});
  }
  ~Session() { StopSession(status_, link_, RealClock()); }

 private:
  std::filesystem::path folder_;
  NoBoxes boxes_;
  RoverSettings settings_;
  RoverStatus status_;
  ComLink link_{RealClock(), nullptr};
};

// Sends the next `count` 32-byte blocks of `stream` at `hertz` on a fixed schedule (a caster does
// not wait for its clients) and notes when each block has wholly reached the receiver;
// `cpuSeconds` tells the relaying program's CPU time.
Relayed RelayBlocks(DemoCaster& caster, SimulatedReceiver& receiver, CorrectionStream& stream,
                    int hertz, int count, const std::function<double()>& cpuSeconds) {
  constexpr std::size_t kBlock = 32;
  const std::string bytes = stream.Next(kBlock * static_cast<std::size_t>(count));
  const auto period = std::chrono::microseconds(1'000'000 / hertz);
  const std::size_t base = receiver.Received().size();
  std::vector<Steady::time_point> sent(static_cast<std::size_t>(count));
  std::atomic<int> sentCount{0};

  const double cpuStart = cpuSeconds();
  const auto start = Steady::now();
  std::thread sender([&] {
    auto next = start;
    for (int i = 0; i < count; ++i) {
      std::this_thread::sleep_until(next);
      next += period;
      sent[static_cast<std::size_t>(i)] = Steady::now();
      sentCount.store(i + 1);
      if (caster.SendToClients(std::string_view(bytes).substr(kBlock * i, kBlock)) != 1) break;
    }
  });
  Relayed relayed;
  for (int i = 0; i < count; ++i) {
    if (!receiver.WaitForReceived(base + kBlock * static_cast<std::size_t>(i + 1),
                                  std::chrono::seconds(5))) {
      break;
    }
    const auto arrived = Steady::now();
    if (sentCount.load() <= i) break;  // cannot happen: bytes arrive after they are sent
    relayed.latencies.push_back(Ms(arrived - sent[static_cast<std::size_t>(i)]).count());
  }
  sender.join();
  const double minutes = std::chrono::duration<double>(Steady::now() - start).count() / 60.0;
  relayed.cpuMsPerMinute = (cpuSeconds() - cpuStart) * 1000.0 / minutes;
  relayed.exact = receiver.Received().substr(base) == bytes;
  return relayed;
}

// str2str as an NTRIP client on the same path as the Rover: from a caster of its own to a
// receiver of its own. Nothing when it is not installed or did not log in.
std::optional<Relayed> Str2strRelay(int count) {
  DemoCaster caster;
  SimulatedReceiver receiver(RealClock());
  const bench::Str2str relay(
      {"-in", "ntrip://demo:demo@127.0.0.1:" + std::to_string(caster.Port()) + "/DEMO", "-out",
       bench::Str2strSerial(receiver.DevicePath(), 115200)});
  if (!relay.Running() || !caster.WaitForLoggedInClients(1, std::chrono::seconds(10))) {
    return std::nullopt;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // as for the Rover
  CorrectionStream stream;
  return RelayBlocks(caster, receiver, stream, 10, count, [&] { return relay.CpuSeconds(); });
}

// Times `count` rounds of a 32-byte block through a caster stream to an echo peer and back,
// one round every 10 ms, behind one round that is not counted: over TLS it meets the peer's
// session tickets, which leave its echo waiting for a delayed ACK (about 40 ms). Over TLS when
// `identity` holds a certificate (from `caFile`'s authority). Empty when the stream could not
// be had.
std::vector<double> StreamRounds(const testing::KeyAndCertificate& identity,
                                 const std::string& caFile, int count) {
  testing::TlsTestPeer echo({identity, testing::PeerBehaviour::kEcho});
  TlsOptions tls;
  tls.enabled = !identity.certificate.empty();
  tls.caFile = caFile;
  CasterSocket socket;
  const StreamConnect connected = ConnectCasterStream("127.0.0.1", echo.Port(), tls, socket,
                                                      RealClock(), kCasterConnectLimitMs);
  std::vector<double> rounds;
  if (connected.stream == nullptr) {
    std::fprintf(stderr, "no stream: %s\n", connected.problem.c_str());
    return rounds;
  }
  CasterStream& stream = *connected.stream;
  const std::string block(32, '\xD3');
  std::array<char, 64> buffer;
  for (int i = -1; i < count; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto sent = Steady::now();
    if (stream.Send(block, RealClock(), kSendStallLimitMs) != 0) break;
    std::size_t back = 0;
    while (back < block.size() && stream.WaitReadable(RealClock(), 5000) == WaitEnd::kReady) {
      const ssize_t got = stream.ReadReady(buffer);
      if (got == 0 || (got < 0 && errno != EAGAIN)) break;
      if (got > 0) back += static_cast<std::size_t>(got);
    }
    if (back != block.size()) break;
    if (i >= 0) rounds.push_back(Ms(Steady::now() - sent).count());
  }
  return rounds;
}

// CPU time of the worker thread over a stretch of real time.
class WorkerCpu {
 public:
  bool Start() {
    worker_ = bench::ThreadCpuClock("quillon-rover");
    if (!worker_) {
      std::fprintf(stderr, "worker thread not found\n");
      return false;
    }
    cpu_ = bench::CpuSeconds(*worker_);
    start_ = Steady::now();
    return true;
  }
  double WallSeconds() const {
    return std::chrono::duration<double>(Steady::now() - start_).count();
  }
  double Seconds() const { return bench::CpuSeconds(*worker_); }
  double MsPerMinute() const { return (Seconds() - cpu_) / WallSeconds() * 60000.0; }

 private:
  std::optional<clockid_t> worker_;
  double cpu_ = 0.0;
  Steady::time_point start_;
};

// The receiver puts out 20 kB/s of whole NMEA sentences, a GGA among them each second, while the
// caster streams a burst of 500 bytes a second (the usual RTCM pace): how much of the output
// reaches the caster, and how long each GGA takes from the receiver to the caster.
void MeasureUpstream(int seconds, const std::filesystem::path& folder) {
  constexpr std::size_t kBytesPerTick = 200;  // every 10 ms
  const std::string gsv = "$GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00*74\r\n";
  bench::ReceiverPty pty;
  bench::TimedCaster caster("ICY 200 OK\r\n", 500);
  Session session(caster.Port(), pty.DevicePath(), folder);
  if (!caster.WaitForLogin(std::chrono::seconds(10))) {
    std::fprintf(stderr, "no upstream session\n");
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // into the relay loop
  std::string written;
  std::vector<std::pair<std::size_t, Steady::time_point>> ggas;  // where each ends, when written
  std::size_t refused = 0;
  const auto start = Steady::now();
  const auto end = start + std::chrono::seconds(seconds);
  auto nextGga = start;
  for (auto next = start; next < end; next += std::chrono::milliseconds(10)) {
    std::this_thread::sleep_until(next);
    std::string bytes;
    const bool gga = Steady::now() >= nextGga;
    if (gga) {
      bytes = MakeGgaSentence(std::time(nullptr), 52.52, 13.40);
      nextGga += std::chrono::seconds(1);
    }
    const std::size_t ggaSize = bytes.size();
    while (bytes.size() < kBytesPerTick) bytes += gsv;
    const std::size_t taken = pty.Write(bytes);
    if (gga && taken >= ggaSize) ggas.emplace_back(written.size() + ggaSize, Steady::now());
    refused += bytes.size() - taken;
    written.append(bytes, 0, taken);
  }
  const double wall = std::chrono::duration<double>(Steady::now() - start).count();
  std::vector<double> latencies;
  for (const auto& [ends, at] : ggas) {
    const auto arrived = caster.WaitForBytes(ends, std::chrono::seconds(3));
    if (!arrived) break;
    latencies.push_back(Ms(*arrived - at).count());
  }
  caster.WaitForBytes(written.size(), std::chrono::seconds(3));
  const std::string received = caster.Received();
  std::printf(
      "upstream: the receiver wrote %.1f kB/s for %.0f s (%zu bytes refused by the terminal), "
      "the caster got %.1f %% of it (%s)\n",
      static_cast<double>(written.size()) / wall / 1000.0, wall, refused,
      100.0 * static_cast<double>(received.size()) / static_cast<double>(written.size()),
      received == written ? "identical, in order" : "NOT identical");
  PrintLatency("GGA up", latencies, static_cast<int>(ggas.size()));
}

}  // namespace
}  // namespace quillon

int main(int argc, char** argv) {
  using namespace quillon;
  std::setlocale(LC_ALL, "");
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  const int slowBlocks = quick ? 5 : 30;
  const int fastBlocks = quick ? 50 : 300;
  const int cpuSeconds = quick ? 5 : 30;
  const std::filesystem::path folder = std::filesystem::temp_directory_path();

  {
    DemoCaster caster;
    SimulatedReceiver receiver(RealClock());
    Session session(caster.Port(), receiver.DevicePath(), folder);
    if (!caster.WaitForLoggedInClients(1, std::chrono::seconds(10))) {
      std::fprintf(stderr, "no session\n");
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // into the relay loop
    WorkerCpu worker;
    if (!worker.Start()) return 1;
    const auto workerCpu = [&] { return worker.Seconds(); };
    CorrectionStream stream;
    PrintLatency("1 Hz",
                 RelayBlocks(caster, receiver, stream, 1, slowBlocks, workerCpu).latencies,
                 slowBlocks);
    std::printf(
        "caster to receiver, 32-byte blocks at 10 Hz into a pty (the CPU: the Rover's worker "
        "thread, the whole str2str process):\n");
    bench::PrintRelayed("Rover",
                        RelayBlocks(caster, receiver, stream, 10, fastBlocks, workerCpu),
                        fastBlocks);
  }
  bench::PrintRelayed("str2str", Str2strRelay(fastBlocks), fastBlocks);
  {
    DemoCasterConfig config;
    config.streamBytesPerSecond = 5000;
    DemoCaster caster(config);
    SimulatedReceiver receiver(RealClock());
    Session session(caster.Port(), receiver.DevicePath(), folder);
    if (!caster.WaitForLoggedInClients(1, std::chrono::seconds(10))) return 1;
    WorkerCpu cpu;
    if (!cpu.Start()) return 1;
    const std::size_t before = receiver.Received().size();
    const double processStart = bench::CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    std::this_thread::sleep_for(std::chrono::seconds(cpuSeconds));
    const double wall = cpu.WallSeconds();
    const double processCpu = bench::CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processStart;
    const double relayed = static_cast<double>(receiver.Received().size() - before);
    std::printf(
        "relaying %.0f B/s for %.0f s: worker CPU %.1f ms per minute; "
        "whole process with caster and receiver %.1f ms per minute\n",
        relayed / wall, wall, cpu.MsPerMinute(), processCpu / wall * 60000.0);
  }
  std::printf("peak resident memory %.1f MB (whole process, caster and receiver included)\n",
              bench::PeakResidentMegabytes());
  MeasureUpstream(cpuSeconds, folder);

  // The Rover worker does not read through the caster stream yet, so TLS is measured on the
  // stream itself.
  const int rounds = quick ? 100 : 1000;
  const testing::TestCertificates certificates = testing::MakeTestCertificates();
  const std::string caFile =
      (folder / ("quillon-bench-authority-" + std::to_string(getpid()) + ".pem")).string();
  testing::WritePem(caFile, certificates.authority);
  PrintLatency("plain", StreamRounds({}, "", rounds), rounds);
  PrintLatency("TLS", StreamRounds(certificates.localhost, caFile, rounds), rounds);
  std::filesystem::remove(caFile);
  std::printf(
      "(the last two: a 32-byte block through the caster stream to an echo peer on "
      "loopback and back, a round every 10 ms)\n");
  return 0;
}
