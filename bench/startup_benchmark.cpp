// The start-up's own cost at a drawing open: InitLoader on an installation of N applications,
// against the simulated host and the in-memory platform (no disk, so only the loader is timed).

#include <benchmark/benchmark.h>

#include <string>

#include "fakes/fake_platform.h"
#include "host/sim/sim_host.h"
#include "loader/application.h"

namespace {

void AddApplications(zet::testing::FakePlatform& platform, int count) {
  for (int i = 0; i < count; ++i) {
    const std::string folder = "C:\\Apps\\App" + std::to_string(i);
    platform.AddFile(folder + "\\ZETLoad16.cfg",
                     "APPNAME = App" + std::to_string(i) +
                         "\r\nAUTOLOAD = 1\r\nLISPLOAD = a.lsp|APP:LOADED;b.lsp\r\n"
                         "MENULOAD = app.mns\r\nDVBLOAD = app.dvb\r\n");
    platform.AddFile(folder + "\\app.mns");
    platform.AddFile(folder + "\\app.dvb");
  }
}

// Every start after the first: menus and projects are loaded already, choices are stored. With
// `trace_file` the trace is on (the registry value names the file); without it the trace is off,
// as on a workstation.
void RunStartUps(benchmark::State& state, const char* trace_file) {
  zet::testing::FakePlatform platform;
  platform.module.folder = "C:\\Apps\\ZETLoader";
  AddApplications(platform, static_cast<int>(state.range(0)));
  if (trace_file != nullptr) {
    platform.AddFolder("C:\\Logs");
    platform.SetRegistryValue("Software\\VB and VBA Program Settings\\ZETLOADER\\Settings", "Trace",
                              trace_file);
  }
  zet::host::sim::Host host(zet::host::sim::State{}, platform);
  {
    zet::loader::Application first(platform);
    std::string message;
    first.InitLoader(host.Document(), message);
  }
  for (auto _ : state) {
    zet::loader::Application loader(platform);
    std::string message;
    benchmark::DoNotOptimize(loader.InitLoader(host.Document(), message));
  }
  state.SetComplexityN(state.range(0));
}

void BM_InitLoader(benchmark::State& state) { RunStartUps(state, nullptr); }
BENCHMARK(BM_InitLoader)->Arg(5)->Arg(25)->Arg(100)->Complexity();

// The same with the trace on, into a file of the in-memory platform.
void BM_InitLoaderTraced(benchmark::State& state) { RunStartUps(state, "C:\\Logs\\trace.log"); }
BENCHMARK(BM_InitLoaderTraced)->Arg(5)->Arg(25)->Arg(100)->Complexity();

}  // namespace

BENCHMARK_MAIN();
