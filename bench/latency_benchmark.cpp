// The start-up on a slow share: InitLoader on the POSIX platform over a generated installation,
// every blocking platform operation delayed by a fixed latency (latency_platform.h), beside the
// floor made parallel: the floor's calls per application (read the configuration file, test
// the menu file it names), each delayed the same, issued from 1, 8 and 32 threads. First run
// (nothing stored or loaded) and second run (the state the first left), with the operations per
// application counted by the decorators on the two ports in the very runs timed (their own cost
// is nanoseconds against sleeps of tenths of milliseconds).
//
//   latency_benchmark [--sizes 100,1000] [--latencies 0.2,1,5] [--threads 1,8,32]
//                     [--repetitions 1] [--scratch DIR] [--share-latency MS] [--no-com]
//
// With --share-latency the scratch folder is a file system with a latency of its own (a slow
// share, as scripts/bench share mounts one with bench/slow_share): nothing is added to the
// calls, the table names the share's latency, and every run waits until the names and
// attributes the kernel keeps for a second have expired, so that each starts as cold as the
// first.
//
// The simulated host tests its files on the platform directly: its own reads are the host's
// business, not the loader's round trips.
//
// On Windows (under Wine) the start-up runs on the Win32 platform and the real registry, and
// also through COM: the benchmark's build of ZET_Loader.dll (latency_server.cpp: the server
// with the same decorator on its platform) is copied into each installation's loader folder,
// registered with regsvr32 and called late-bound, as the host's start-up code calls it.

#ifdef _WIN32
#include "win32/windows_api.h"
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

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
#ifdef _WIN32
#include "platform/win32/win32_platform.h"
#include "tools/zetloader/com_run.h"
#else
#include "platform/posix/native_files.h"
#include "platform/posix/posix_platform.h"
#endif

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

#ifdef _WIN32
// The Win32 platform standing in for the loader's module in the installation's loader folder;
// a message box would wait for a click, so it goes to standard error.
std::unique_ptr<zet::platform::win32::Win32Platform> SystemPlatform(
    const Installation& installation) {
  zet::platform::win32::Win32PlatformOptions options;
  options.module_folder = (installation.root / "ZETLoader").u8string();
  options.module_file_name = "ZET_Loader";
  auto platform = std::make_unique<zet::platform::win32::Win32Platform>(options);
  platform->SetMessageBoxHandler([](const std::string& text, const std::string& title) {
    std::fprintf(stderr, "message box %s: %s\n", title.c_str(), text.c_str());
  });
  return platform;
}

void SaveHost(zet::platform::Platform& platform, const Installation& installation,
              const zet::host::sim::State& state) {
  zet::host::sim::SaveStateFile(platform, installation.host_file.u8string(), state);
}

unsigned long ProcessId() { return GetCurrentProcessId(); }
#else
std::unique_ptr<zet::platform::posix::PosixPlatform> SystemPlatform(
    const Installation& installation) {
  return std::make_unique<zet::platform::posix::PosixPlatform>(
      zet::platform::posix::PosixPlatformOptions{(installation.root / "ZETLoader").string(),
                                                 installation.state.string()});
}

void SaveHost(zet::platform::Platform&, const Installation& installation,
              const zet::host::sim::State& state) {
  zet::platform::posix::ReplaceFile(installation.host_file.string(),
                                    zet::host::sim::FormatStateText(state));
}

unsigned long ProcessId() { return static_cast<unsigned long>(getpid()); }
#endif

// One start-up as `zetloader run --host FILE` makes it, the loader behind the latency and the
// counting decorators.
TimedStartUp StartUp(const Installation& installation, const zet::bench::Latency& latency) {
  TimedStartUp run;
  const auto system = SystemPlatform(installation);
  auto& platform = *system;
  zet::testing::CountingPlatform counting(platform, run.counts);
  zet::bench::LatencyPlatform slow(counting, latency);
  zet::host::sim::Host host(
      zet::host::sim::LoadStateFile(platform, installation.host_file.u8string()), platform);
  const auto start = Clock::now();
  int result = 0;
  std::string message;
  {
    zet::loader::Application loader(slow);
    result =
        loader.InitLoader(zet::testing::CountingDocument(host.Document(), run.counts), message);
  }
  run.seconds = Seconds(start);
  SaveHost(platform, installation, host.state());
  if (result != 0) {
    std::fprintf(stderr, "InitLoader failed (%d) on %s: %s\n", result,
                 installation.root.string().c_str(), message.c_str());
  }
  return run;
}

#ifdef _WIN32
// The benchmark's server in an installation's loader folder, where the loader finds its root.
fs::path ServerCopy(const Installation& installation) {
  return installation.root / "ZETLoader" / "ZET_Loader.dll";
}

// regsvr32 with `switches` on `dll`; false, said on standard error, when it fails.
bool Regsvr32(const std::wstring& switches, const fs::path& dll) {
  std::wstring command = L"regsvr32.exe " + switches + L" \"" + dll.wstring() + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    std::fprintf(stderr, "cannot start regsvr32 (%lu)\n", GetLastError());
    return false;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (code != 0) {
    std::fprintf(stderr, "regsvr32 %ls %s: exit code %lu\n", switches.c_str(),
                 dll.u8string().c_str(), code);
  }
  return code == 0;
}

// Copies the benchmark's server (bin/latency beside this program) into the installation and
// registers it there; UnregisterServer takes the registration away again.
bool RegisterServer(const Installation& installation) {
  wchar_t own[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, own, MAX_PATH);
  const auto server =
      fs::path(std::wstring(own, length)).parent_path() / "latency" / "ZET_Loader.dll";
  std::error_code error;
  fs::copy_file(server, ServerCopy(installation), fs::copy_options::overwrite_existing, error);
  if (error) {
    std::fprintf(stderr, "cannot copy %s: %s\n", server.u8string().c_str(),
                 error.message().c_str());
    return false;
  }
  return Regsvr32(L"/s", ServerCopy(installation));
}

void UnregisterServer(const Installation& installation) {
  Regsvr32(L"/u /s", ServerCopy(installation));
}

// The start-up through the registered server, late-bound; the server pays the latency on its
// own platform, told by the environment (latency_server.cpp).
double StartUpThroughCom(const Installation& installation, const zet::bench::Latency& latency) {
  SetEnvironmentVariableW(L"ZET_BENCH_LATENCY_MS", std::to_wstring(latency.milliseconds()).c_str());
  const auto files = SystemPlatform(installation);
  zet::host::sim::Host host(
      zet::host::sim::LoadStateFile(*files, installation.host_file.u8string()), *files);
  std::string message;
  const auto start = Clock::now();
  const auto result = zet::tools::InitLoaderThroughCom(
      host.Document(), message, false,
      [](const std::string& text, const std::string& title) {
        std::fprintf(stderr, "message box %s: %s\n", title.c_str(), text.c_str());
      },
      {});
  const auto seconds = Seconds(start);
  SaveHost(*files, installation, host.state());
  if (result != 0) {
    std::fprintf(stderr, "InitLoader through COM failed (%d): %s\n", result, message.c_str());
  }
  return seconds;
}
#endif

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
  std::vector<double> first_com, second_com;  // through the registered server (Windows)
  std::map<int, std::vector<double>> floor;   // by threads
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
  const bool com = !rows.empty() && !rows.front().first_com.empty();
  std::printf("\n%5s | %-12s | %8s | %8s", "apps", "ms/op (paid)", "first s", "second s");
  if (com) std::printf(" | %11s | %12s", "first COM s", "second COM s");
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
    if (com) std::printf(" | %11.3f | %12.3f", Median(row.first_com), Median(row.second_com));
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
#ifdef _WIN32
  bool no_com = false;
  app.add_flag("--no-com", no_com, "only in-process, not through the registered server");
#endif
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
      own_scratch ? fs::temp_directory_path() / ("zet-latency-" + std::to_string(ProcessId()))
                  : fs::path(scratch);
  fs::create_directories(scratch_folder);

  std::vector<Row> rows;
  for (const int size : sizes) {
    const auto installation = zet::bench::Prepare(scratch_folder, size);
#ifdef _WIN32
    if (!no_com && !RegisterServer(installation)) return 1;
#endif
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
#ifdef _WIN32
        if (!no_com) {
          Forget(installation);
          row.first_com.push_back(StartUpThroughCom(installation, latency));
          row.second_com.push_back(StartUpThroughCom(installation, latency));
        }
#endif
      }
      std::fprintf(stderr, "%d applications at %.1f ms: first %.3f s, second %.3f s\n", size,
                   milliseconds, Median(row.first), Median(row.second));
      rows.push_back(std::move(row));
    }
#ifdef _WIN32
    if (!no_com) UnregisterServer(installation);
#endif
  }
  PrintTable(rows, threads);
  PrintTargets(rows, threads);
  if (own_scratch) fs::remove_all(scratch_folder);
  return 0;
}
