// The start-up on a slow share: InitLoader on the POSIX platform over a generated installation,
// every blocking platform operation delayed by a fixed latency (latency_platform.h), beside the
// floor made parallel: the floor's calls per application (read the configuration file, test
// the menu file it names), each delayed the same, issued from 1, 8 and 32 threads. First run
// (nothing stored or loaded) and second run (the state the first left), with the operations per
// application counted by the decorators on the two ports in the very runs timed (their own cost
// is nanoseconds against sleeps of tenths of milliseconds).
//
//   latency_benchmark [--sizes 100,1000] [--latencies 0.2,1,5] [--threads 1,8,32]
//                     [--repetitions 1] [--scratch DIR] [--share-latency MS]
//
// With --share-latency the scratch folder is a file system with a latency of its own (a slow
// share, as scripts/bench share mounts one with bench/slow_share): nothing is added to the
// calls, the table names the share's latency, and every run waits until the names and
// attributes the kernel keeps for a second have expired, so that each starts as cold as the
// first.
//
// The simulated host tests its files on the platform directly: its own reads are the host's
// business, not the loader's round trips.

#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench_files.h"
#include "fakes/counting_ports.h"
#include "host/sim/sim_host.h"
#include "latency_platform.h"
#include "loader/application.h"
#include "platform/posix/native_files.h"
#include "platform/posix/posix_platform.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

using zet::bench::Forget;
using zet::bench::Installation;

struct TimedStartUp {
  double seconds = 0;
  zet::testing::PortCounts counts;
};

// One start-up as `zetloader run --host FILE` makes it, the loader behind the latency and the
// counting decorators.
TimedStartUp StartUp(const Installation& installation, const zet::bench::Latency& latency) {
  TimedStartUp run;
  zet::platform::posix::PosixPlatform platform(
      {(installation.root / "ZETLoader").string(), installation.state.string()});
  zet::testing::CountingPlatform counting(platform, run.counts);
  zet::bench::LatencyPlatform slow(counting, latency);
  zet::host::sim::Host host(
      zet::host::sim::LoadStateFile(platform, installation.host_file.string()), platform);
  const auto start = Clock::now();
  int result = 0;
  {
    zet::loader::Application loader(slow);
    std::string message;
    result =
        loader.InitLoader(zet::testing::CountingDocument(host.Document(), run.counts), message);
  }
  run.seconds = Seconds(start);
  zet::platform::posix::ReplaceFile(installation.host_file.string(),
                                    zet::host::sim::FormatStateText(host.state()));
  if (result != 0) {
    std::fprintf(stderr, "InitLoader failed (%d) on %s\n", result,
                 installation.root.string().c_str());
  }
  return run;
}

// The least a start-up must ask of the share, each call paying the latency once.
double Floor(const Installation& installation, const zet::bench::Latency& latency, int threads) {
  return zet::bench::FloorSeconds(installation, threads, [&] { latency.Pay(); });
}

// What one latency really costs per call on this machine (the scheduler wakes late).
double PaidMilliseconds(const zet::bench::Latency& latency) {
  constexpr int kCalls = 40;
  const auto start = Clock::now();
  for (int i = 0; i < kCalls; ++i) latency.Pay();
  return Seconds(start) * 1e3 / kCalls;
}

struct Row {
  int applications = 0;
  double latency_ms = 0;
  double paid_ms = 0;
  std::vector<double> first, second;
  std::map<int, std::vector<double>> floor;  // by threads
  zet::testing::PortCounts first_counts, second_counts;
};

// "fs / reg / host" per application.
std::string CountsText(const zet::testing::PortCounts& counts, int applications) {
  const auto per_app = [&](long count) { return static_cast<double>(count) / applications; };
  char text[64];
  std::snprintf(text, sizeof text, "%5.2f / %5.2f / %5.2f", per_app(counts.file_system),
                per_app(counts.registry), per_app(counts.host));
  return text;
}

void PrintTable(const std::vector<Row>& rows, const std::vector<int>& threads) {
  std::printf("\n%5s | %-12s | %8s | %8s", "apps", "ms/op (paid)", "first s", "second s");
  for (const int t : threads) std::printf(" | floor %2d thr s", t);
  std::printf(
      " | first / floor %2d thr | first: fs / reg / host per app | second: fs / reg / host "
      "per app\n",
      threads.back());
  for (const auto& row : rows) {
    const auto first = Median(row.first);
    const auto widest = Median(row.floor.at(threads.back()));
    std::printf("%5d | %4.1f (%5.3f) | %8.3f | %8.3f", row.applications, row.latency_ms,
                row.paid_ms, first, Median(row.second));
    for (const int t : threads) std::printf(" | %14.3f", Median(row.floor.at(t)));
    std::printf(" | %18.1f x | %-30s | %s\n", first / widest,
                CountsText(row.first_counts, row.applications).c_str(),
                CountsText(row.second_counts, row.applications).c_str());
  }
}

// The targets for 1000 applications: at 1 ms the first run within 2 x the widest floor and
// 0.6 s, the second within 0.5 s; at 5 ms the first within 3 s.
void PrintTargets(const std::vector<Row>& rows, const std::vector<int>& threads) {
  const auto verdict = [](bool met) { return met ? "met" : "NOT met"; };
  for (const auto& row : rows) {
    if (row.applications != 1000) continue;
    const auto first = Median(row.first);
    if (row.latency_ms == 1) {
      const auto widest = Median(row.floor.at(threads.back()));
      const auto second = Median(row.second);
      std::printf(
          "1000 applications at 1 ms: first run %.3f s against 2 x floor %d thr = %.3f s (%s) "
          "and 0.6 s (%s); second run %.3f s against 0.5 s (%s)\n",
          first, threads.back(), 2 * widest, verdict(first <= 2 * widest), verdict(first <= 0.6),
          second, verdict(second <= 0.5));
    } else if (row.latency_ms == 5) {
      std::printf("1000 applications at 5 ms: first run %.3f s against 3 s (%s)\n", first,
                  verdict(first <= 3));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes{100, 1000};
  std::vector<double> latencies{0.2, 1, 5};
  std::vector<int> threads{1, 8, 32};
  int repetitions = 1;
  std::string scratch;
  double share_latency = 0;
  CLI::App app{
      "The start-up with a fixed latency per blocking platform operation, beside the "
      "floor made parallel."};
  app.add_option("--sizes", sizes, "numbers of applications")->delimiter(',');
  app.add_option("--latencies", latencies, "milliseconds per blocking operation")->delimiter(',');
  app.add_option("--threads", threads, "threads of the floor")->delimiter(',');
  app.add_option("--repetitions", repetitions, "runs of each kind; the table shows the median")
      ->check(CLI::PositiveNumber);
  app.add_option("--scratch", scratch, "folder for the generated installations (kept)");
  app.add_option("--share-latency", share_latency,
                 "the scratch folder is a share with this latency per operation of its own")
      ->needs("--scratch")
      ->check(CLI::PositiveNumber);
  CLI11_PARSE(app, argc, argv);
  const bool on_share = share_latency > 0;
  if (on_share) latencies = {share_latency};
  if (threads.empty() || sizes.empty() || latencies.empty()) {
    std::fprintf(stderr, "--sizes, --latencies and --threads need at least one value\n");
    return 2;
  }

  zet::bench::WakeSleepsOnTime();
  const bool own_scratch = scratch.empty();
  const fs::path scratch_folder =
      own_scratch ? fs::temp_directory_path() / ("zet-latency-" + std::to_string(getpid()))
                  : fs::path(scratch);
  fs::create_directories(scratch_folder);

  std::vector<Row> rows;
  for (const int size : sizes) {
    const auto installation = zet::bench::Prepare(scratch_folder, size);
    for (const double milliseconds : latencies) {
      const zet::bench::Latency latency(on_share ? 0 : milliseconds);
      // What the share's kernel client keeps expires after a second.
      const auto cold = [&] {
        if (on_share) std::this_thread::sleep_for(std::chrono::milliseconds(1100));
      };
      Row row;
      row.applications = size;
      row.latency_ms = milliseconds;
      row.paid_ms = on_share ? milliseconds : PaidMilliseconds(latency);
      for (int repetition = 0; repetition < repetitions; ++repetition) {
        Forget(installation);
        cold();
        auto first = StartUp(installation, latency);
        row.first.push_back(first.seconds);
        row.first_counts = first.counts;
        cold();
        auto second = StartUp(installation, latency);
        row.second.push_back(second.seconds);
        row.second_counts = second.counts;
        for (const int t : threads) {
          cold();
          row.floor[t].push_back(Floor(installation, latency, t));
        }
      }
      std::fprintf(stderr, "%d applications at %.1f ms: first %.3f s, second %.3f s\n", size,
                   milliseconds, Median(row.first), Median(row.second));
      rows.push_back(std::move(row));
    }
  }
  PrintTable(rows, threads);
  PrintTargets(rows, threads);
  if (own_scratch) fs::remove_all(scratch_folder);
  return 0;
}
