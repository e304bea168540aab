#pragma once
// Round counts of the benchmarks that set their own: with BENCH_SMOKE=1 in the environment every
// one is a single round, so the test run shows quickly that a benchmark still runs (its figures
// gate nothing). bench/run.sh passes the matching short-round flags to every executable.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace penlore::bench {

inline bool smokeRun() {
  const char* value = std::getenv("BENCH_SMOKE");
  return value && std::strcmp(value, "1") == 0;
}

// `full` rounds, or one in a smoke run.
inline int rounds(int full) { return smokeRun() ? 1 : full; }

// Whether a benchmark gave up (Google Benchmark still exits 0 then).
inline bool& anyBroken() {
  static bool broken = false;
  return broken;
}
// Gives up the benchmark with the reason, so that the executable fails.
inline void broken(benchmark::State& state, const std::string& why) {
  anyBroken() = true;
  state.SkipWithError(why.c_str());
}

// A benchmark executable's main: runs the benchmarks the arguments select (a smoke run with the
// shortest rounds); 0 when some ran and none gave up.
inline int runBenchmarks(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  static char smoke[] = "--benchmark_min_time=0.01";
  if (smokeRun()) args.push_back(smoke);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  const std::size_t ran = benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return ran > 0 && !anyBroken() ? 0 : 1;
}

}  // namespace penlore::bench
