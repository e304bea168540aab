#pragma once
// Round counts of the benchmarks that set their own: with BENCH_SMOKE=1 in the environment every
// one is a single round, so the test run shows quickly that a benchmark still runs (its figures
// gate nothing). bench/run.sh passes the matching short-round flags to every executable.

#include <cstdlib>
#include <cstring>

namespace penlore::bench {

inline bool smokeRun() {
  const char* value = std::getenv("BENCH_SMOKE");
  return value && std::strcmp(value, "1") == 0;
}

// `full` rounds, or one in a smoke run.
inline int rounds(int full) { return smokeRun() ? 1 : full; }

}  // namespace penlore::bench
