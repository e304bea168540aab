// The feedback form's anti-spam squarings: our solver (GMP powers of 2^20000 per slice, with a
// progress report between slices) against the plain GMP loop x = x² mod N on the same challenge,
// and the main loop's longest gap while the solver runs on a worker thread posting its progress.
// bench/antispam.sh runs this beside the same squarings in JavaScript BigInt.
//   PENLORE_ANTISPAM_CHALLENGE_FILE=PATH  writes the challenge (first line) and our solution
//                                         (second line) for the side-by-side script.
#include <glib.h>
#include <gmp.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "bench/bench_rounds.h"
#include "common/scheduler.h"
#include "services/antispam_challenge.h"

namespace penlore::bench {
namespace {

// 2048-bit modulus (256 bytes, as the hosted service's) made from two primes of a fixed seed.
std::string fixedModulus() {
  gmp_randstate_t random;
  gmp_randinit_default(random);
  gmp_randseed_ui(random, 20240105);
  mpz_t p, q, n;
  mpz_inits(p, q, n, nullptr);
  for (mpz_t* prime : {&p, &q}) {
    mpz_urandomb(*prime, random, 1024);
    mpz_setbit(*prime, 1023);
    mpz_setbit(*prime, 1022);
    mpz_nextprime(*prime, *prime);
  }
  mpz_mul(n, p, q);
  std::string bytes(256, '\0');
  size_t written = 0;
  mpz_export(bytes.data(), &written, 1, 1, 1, 0, n);
  mpz_clears(p, q, n, nullptr);
  gmp_randclear(random);
  return bytes;
}

std::uint64_t squarings() {
  return smokeRun() ? 20000 : 200000;
}

}  // namespace

const services::SundialChallenge& challenge() {
  static const services::SundialChallenge parsed = [] {
    std::string json =
        R"({"id":"bench","payload":{"algo":"sundial","nonce":"penlore-bench","modulus":")" +
        services::base64Encode(fixedModulus()) + R"(","squarings":)" + std::to_string(squarings()) +
        "}}";
    auto result = services::parseSundialChallenge(json);
    if (!result) std::abort();
    return result.value();
  }();
  return parsed;
}

namespace {

void BM_SundialSolver(benchmark::State& state) {
  std::string solution;
  for (auto _ : state) {
    auto solved = services::solveSundial(challenge(), [](double) { return true; });
    if (!solved) return broken(state, solved.errorMessage());
    solution = solved.value();
  }
  state.counters["squarings"] = static_cast<double>(challenge().squarings);
  if (const char* path = std::getenv("PENLORE_ANTISPAM_CHALLENGE_FILE"))
    std::ofstream(path) << challenge().raw << "\n" << solution << "\n";
}

// What the squarings cost without anything around them: one mpz multiplication and one
// reduction per squaring.
void BM_RawMpzSquaring(benchmark::State& state) {
  const auto& c = challenge();
  mpz_t n, x;
  mpz_inits(n, x, nullptr);
  mpz_import(n, c.modulus.size(), 1, 1, 1, 0, c.modulus.data());
  std::string seed = services::sundialSeed(c.nonce, c.modulus.size());
  for (auto _ : state) {
    mpz_import(x, seed.size(), 1, 1, 1, 0, seed.data());
    mpz_mod(x, x, n);
    mpz_mul(x, x, x);
    mpz_mod(x, x, n);
    for (std::uint64_t i = 0; i < c.squarings; ++i) {
      mpz_mul(x, x, x);
      mpz_mod(x, x, n);
    }
    benchmark::DoNotOptimize(x);
  }
  mpz_clears(n, x, nullptr);
}

// The solver on a worker thread, its progress posted to a GLib main loop that also runs a 1 ms
// timer: the longest gap between two ticks is how long the loop could not answer.
void BM_MainLoopWhileSolving(benchmark::State& state) {
  double worstGapMs = 0;
  for (auto _ : state) {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    {
      common::GLibScheduler scheduler(context);
      std::atomic<bool> done{false};
      int progressReports = 0;
      std::thread worker([&] {
        auto solved = services::solveSundial(challenge(), [&](double) {
          scheduler.post([&] { ++progressReports; });
          return true;
        });
        scheduler.post([&] { done = true; });
        (void)solved;
      });
      auto last = std::chrono::steady_clock::now();
      std::function<void()> tick;
      tick = [&] {
        auto now = std::chrono::steady_clock::now();
        worstGapMs =
            std::max(worstGapMs, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
        if (!done) scheduler.after(1, tick);
      };
      scheduler.after(1, tick);
      while (!done) g_main_context_iteration(context, TRUE);
      worker.join();
      while (g_main_context_iteration(context, FALSE)) {
      }
      if (progressReports == 0) broken(state, "no progress reached the main loop");
    }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }
  state.counters["max_loop_gap_ms"] = worstGapMs;
}

BENCHMARK(BM_SundialSolver)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawMpzSquaring)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MainLoopWhileSolving)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(rounds(5));

}  // namespace
}  // namespace penlore::bench

int main(int argc, char** argv) {
  (void)penlore::bench::challenge();  // the modulus's primes are found before any timing
  return penlore::bench::runBenchmarks(argc, argv);
}
