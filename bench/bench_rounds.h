#pragma once
// Round counts of the benchmarks that set their own: with BENCH_SMOKE=1 in the environment every
// one is a single round, so the test run shows quickly that a benchmark still runs (its figures
// gate nothing). bench/run.sh passes the matching short-round flags to every executable.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace penlore::bench {

inline bool smokeRun() {
  const char* value = std::getenv("BENCH_SMOKE");
  return value && std::strcmp(value, "1") == 0;
}

// `full` rounds, or one in a smoke run.
inline int rounds(int full) { return smokeRun() ? 1 : full; }

// A benchmark executable's main: runs the benchmarks the arguments select (a smoke run with the
// shortest rounds) and answers how many ran, so a main can fail when none did.
inline std::size_t runBenchmarks(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  static char smoke[] = "--benchmark_min_time=0.01";
  if (smokeRun()) args.push_back(smoke);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 0;
  const std::size_t ran = benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return ran;
}

}  // namespace penlore::bench
