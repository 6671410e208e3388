// The start-up as a drawing open pays for it: InitLoader on the POSIX platform over a generated
// installation on disk, the simulated host read from and written back to its state file, at 10,
// 100, 1000 and 5000 applications; the first run (nothing stored or loaded) and the second (the
// state the first left). Beside it in the same run the floor: a program that only lists the
// root, reads every configuration file once, tests one menu file per application, reads the
// registry and host files and writes the host file back once. Then RunAndWait on a program that
// ends after 200 ms, polled every 100 ms.
//
//   drawing_open_benchmark [--scratch DIR] [Google Benchmark flags]
//
// After the benchmarks a table: time per application, the floor, the ratio to the floor (the
// median over the runs of each run's time by that of a floor run made just before it), and what
// the loader asked of the platform (file-system and registry operations) and of the host, per
// application, counted by decorators on the two ports in a run of their own (the timed runs
// reach the ports directly).

#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench_files.h"
#include "fakes/disk_start_up.h"
#include "platform/posix/native_files.h"
#include "platform/posix/posix_platform.h"
#include "support/run_and_wait.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

const int kSizes[] = {10, 100, 1000, 5000};

using zet::bench::Forget;
using zet::bench::Installation;

fs::path scratch_folder;

// The state a first run leaves, made once per size: a second run leaves it as it found it, so
// the repetitions of the second run and of the floor need no run of their own to start from.
void LeaveFirstRunState(const Installation& installation) {
  static std::map<std::string, bool> made;
  auto& done = made[installation.root.string()];
  if (done) return;
  Forget(installation);
  zet::testing::RunStartUpOnDisk(installation.root, installation.state, installation.host_file);
  done = true;
}

// What every run of a size measured, for the table.
struct Figures {
  double seconds = 0;  // median of the repetitions
  zet::testing::PortCounts counts;
};
std::map<std::string, Figures> figures;  // "first/100", "second/100", "floor/100"

void Record(const std::string& name, benchmark::State& state,
            const zet::testing::PortCounts& counts, int applications) {
  const auto per_app = [&](long count) {
    return benchmark::Counter(static_cast<double>(count) / applications);
  };
  state.counters["fs/app"] = per_app(counts.file_system);
  state.counters["reg/app"] = per_app(counts.registry);
  state.counters["host/app"] = per_app(counts.host);
  figures[name].counts = counts;
}

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

long Floor(const Installation& installation);

// Every run is paired with a floor run just before it, on the same files: the ratio in the table
// is the median of the pairs' ratios, so that a machine whose speed drifts between benchmarks
// (shared or virtual machines do) still compares like with like.
std::map<std::string, std::vector<double>> pair_ratios;  // "first/100", "second/100"

double TimedFloor(const Installation& installation) {
  const auto start = Clock::now();
  benchmark::DoNotOptimize(Floor(installation));
  return Seconds(start);
}

// One start-up through the counting decorators, for what the loader asks of the ports.
zet::testing::PortCounts CountedRun(const Installation& installation) {
  return zet::testing::RunStartUpOnDisk(installation.root, installation.state,
                                        installation.host_file)
      .counts;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Times start-ups of the size the benchmark is given, each paired with a floor run made just
// before it; a first run starts from nothing stored or loaded, a second from what the first left.
void TimeStartUps(benchmark::State& state, bool first) {
  const int applications = static_cast<int>(state.range(0));
  const auto installation = zet::bench::Prepare(scratch_folder, applications);
  LeaveFirstRunState(installation);  // for the floor, which reads what a first run leaves
  const auto key = (first ? "first/" : "second/") + std::to_string(applications);
  for (auto _ : state) {
    const auto floor = TimedFloor(installation);
    if (first) Forget(installation);
    const auto start = Clock::now();
    const auto outcome = zet::testing::RunStartUpOnDisk(installation.root, installation.state,
                                                        installation.host_file, false);
    const auto seconds = Seconds(start);
    state.SetIterationTime(seconds);
    pair_ratios[key].push_back(seconds / floor);
    if (outcome.result != 0) state.SkipWithError("InitLoader failed");
  }
  // The counts come from a run of their own: their decorators are not part of the timing.
  if (first) Forget(installation);
  Record(key, state, CountedRun(installation), applications);
}

void FirstRun(benchmark::State& state) { TimeStartUps(state, true); }
void SecondRun(benchmark::State& state) { TimeStartUps(state, false); }

// The least any start-up must do on this installation.
long Floor(const Installation& installation) {
  long bytes = 0;
  const auto root = installation.root.string();
  for (const auto& folder : zet::bench::FolderNames(root)) {
    std::string path = root;
    path += '/';
    path += folder;
    path += '/';
    const auto folder_length = path.size();
    path += "ZETLoad16.cfg";
    const auto config = zet::bench::ReadAll(path);
    bytes += static_cast<long>(config.size());
    path.resize(folder_length);
    path += zet::bench::MenuFileOf(config);
    struct stat info;
    bytes += stat(path.c_str(), &info) == 0;
  }
  bytes +=
      static_cast<long>(zet::bench::ReadAll((installation.state / "registry.reg").string()).size());
  const auto host = zet::bench::ReadAll(installation.host_file.string());
  zet::platform::posix::ReplaceFile(installation.host_file.string(), host);
  return bytes + static_cast<long>(host.size());
}

void FloorRun(benchmark::State& state) {
  const int applications = static_cast<int>(state.range(0));
  const auto installation = zet::bench::Prepare(scratch_folder, applications);
  LeaveFirstRunState(installation);
  for (auto _ : state) {
    const auto start = Clock::now();
    benchmark::DoNotOptimize(Floor(installation));
    state.SetIterationTime(Seconds(start));
  }
  Record("floor/" + std::to_string(applications), state, {}, applications);
}

// How long after its end RunAndWait returns for a program that ends after 200 ms, with the
// 100 ms polling interval the loader uses.
void RunAndWaitNotice(benchmark::State& state) {
  zet::platform::posix::PosixPlatform platform({scratch_folder.string(), scratch_folder.string()});
  for (auto _ : state) {
    const auto start = Clock::now();
    const auto exit_code = zet::RunAndWait(platform, "/bin/sleep", {"0.2"}, 0, 5.0, 100);
    state.SetIterationTime(Seconds(start) - 0.2);
    if (!exit_code || *exit_code != 0) state.SkipWithError("sleep did not run");
  }
}

// Keeps the median of every benchmark's repetitions for the table.
class TableReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      if (run.aggregate_name != "median") continue;
      auto name = run.run_name.function_name + "/" + run.run_name.args;
      const auto slash = name.find('/');
      const auto kind = name.substr(0, slash);
      const auto size = name.substr(slash + 1);
      const auto key = kind == "FirstRun"    ? "first/" + size
                       : kind == "SecondRun" ? "second/" + size
                       : kind == "FloorRun"  ? "floor/" + size
                                             : "notice";
      figures[key].seconds = run.GetAdjustedRealTime() / 1e3;  // reported in milliseconds
    }
  }
};

void PrintTable() {
  std::printf("\n%-6s | %-24s | %-24s | %-10s | %-26s | %-26s\n", "apps",
              "first run: ms/app (x floor)", "second run: ms/app (x floor)", "floor ms/app",
              "first: fs/reg/host per app", "second: fs/reg/host per app");
  for (const int size : kSizes) {
    const auto key = std::to_string(size);
    if (!figures.count("floor/" + key)) continue;
    const auto& floor = figures["floor/" + key];
    const auto& first = figures["first/" + key];
    const auto& second = figures["second/" + key];
    const auto per_app_ms = [&](double seconds) { return seconds * 1e3 / size; };
    const auto per_app = [&](long count) { return static_cast<double>(count) / size; };
    std::printf(
        "%-6d | %8.4f (%5.2f x, %7.1f ms) | %8.4f (%5.2f x, %7.1f ms) | %10.4f | %6.2f / %5.2f / "
        "%6.2f | %6.2f / %5.2f / %6.2f\n",
        size, per_app_ms(first.seconds), Median(pair_ratios["first/" + key]), first.seconds * 1e3,
        per_app_ms(second.seconds), Median(pair_ratios["second/" + key]), second.seconds * 1e3,
        per_app_ms(floor.seconds), per_app(first.counts.file_system),
        per_app(first.counts.registry), per_app(first.counts.host),
        per_app(second.counts.file_system), per_app(second.counts.registry),
        per_app(second.counts.host));
  }
  if (figures.count("notice")) {
    std::printf(
        "\nRunAndWait noticed the end of a program ending after 200 ms (polling every 100 ms) "
        "%.1f ms late (median).\n",
        figures["notice"].seconds * 1e3);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> arguments;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--scratch") == 0 && i + 1 < argc) {
      scratch_folder = argv[++i];
    } else {
      arguments.push_back(argv[i]);
    }
  }
  // --benchmark_repetitions given on the command line wins over the repetitions set below.
  const bool repetitions_given = std::any_of(arguments.begin(), arguments.end(), [](const char* a) {
    return std::strncmp(a, "--benchmark_repetitions", 23) == 0;
  });
  const bool own_scratch = scratch_folder.empty();
  if (own_scratch) {
    scratch_folder = fs::temp_directory_path() / ("zet-bench-" + std::to_string(getpid()));
  }
  fs::create_directories(scratch_folder);
  for (const int size : kSizes) {
    const int repetitions = size >= 1000 ? 5 : 15;
    for (auto* benchmark : {benchmark::RegisterBenchmark("FloorRun", FloorRun),
                            benchmark::RegisterBenchmark("FirstRun", FirstRun),
                            benchmark::RegisterBenchmark("SecondRun", SecondRun)}) {
      benchmark->Arg(size)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond)
          ->Iterations(1)
          ->ReportAggregatesOnly(true);
      if (!repetitions_given) benchmark->Repetitions(repetitions);
    }
  }
  benchmark::RegisterBenchmark("RunAndWaitNotice", RunAndWaitNotice)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1)
      ->Repetitions(9)
      ->ReportAggregatesOnly(true);

  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  PrintTable();
  if (own_scratch) fs::remove_all(scratch_folder);
  return 0;
}
