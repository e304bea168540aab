// An automatic version of a 200-page script (about 3,000 blocks) through the real program: the
// saved content heard by the version history, the "Large edit" written a second later. The
// iteration time is the longest main-loop step of it (word count and compression run on a worker
// thread; the loop serialises the document, hands it over and writes the record), beside the
// same preparation done on the loop for reference. BENCH_SMOKE=1 runs one short round.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <unistd.h>

#include "bench/bench_program.h"
#include "bench/bench_rounds.h"
#include "bench/screenplay_generator.h"
#include "common/scheduler.h"
#include "editor/editor.h"
#include "editor/element_type.h"
#include "editor/nodes.h"
#include "editor/stored_form.h"
#include "store/script_store.h"
#include "store/version_history.h"
#include "store/version_records.h"
#include "sync/backend_config.h"
#include "workspace/app.h"
#include "workspace/commands.h"
#include "workspace/initializer.h"
#include "workspace/script_session.h"

namespace {

using namespace penlore;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kPages200 = 3000;

using bench::broken;

template <typename F>
double millis(F&& fn) {
  auto start = Clock::now();
  fn();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct BenchProgram : bench::BenchProgram {
  BenchProgram() : bench::BenchProgram("version", editor::writeStoredDocument(bench::generateScreenplay(kPages200))) {
    settle(10'000);
  }
  // Runs the loop until the worker's preparations are posted back and handled; `step` hears the
  // time of each loop turn (the waits between them are the worker's, with the loop free).
  template <typename Step>
  void runUntilPrepared(Step&& step) {
    while (session().versions().preparing() > 0) {
      step([&] { clock().runPending(); });
      std::this_thread::yield();
    }
    step([&] { clock().runPending(); });
  }
  void settle(common::Millis ms) {
    for (common::Millis step = 0; step < ms; step += 100) {
      clock().advance(100);
      runUntilPrepared([](auto&& turn) { turn(); });
    }
  }
};

void BM_AutomaticVersion_200Pages(benchmark::State& state) {
  BenchProgram program;
  workspace::ScriptSession& session = program.session();
  store::VersionHistory& history = session.versions();
  const std::string scriptId = session.activeScriptId();
  // A saved content 150 words longer than the editor's document, which each version keeps: every
  // round is a large edit.
  const std::string content = editor::writeStoredDocument(session.editor()->document());
  editor::Document longer = session.editor()->document();
  std::string extra;
  for (int i = 0; i < 150; ++i) extra += "word ";
  longer.appendBlock(editor::makeScriptParagraph(editor::ElementType::Action, extra));
  const std::string longerContent = editor::writeStoredDocument(longer);

  std::vector<double> steps;
  for (auto _ : state) {
    const std::size_t before = session.scripts().scriptVersions().size();
    double longest = 0;
    auto step = [&](auto&& fn) { longest = std::max(longest, millis(fn)); };
    step([&] { history.contentChanged(longerContent, scriptId); });
    program.runUntilPrepared(step);
    step([&] { program.clock().advance(store::AUTO_VERSION_DEBOUNCE_MS); });
    program.runUntilPrepared(step);
    if (session.scripts().scriptVersions().size() != before + 1) {
      broken(state, "no automatic version was written");
      break;
    }
    state.SetIterationTime(longest / 1000.0);
    steps.push_back(longest);
  }
  std::sort(steps.begin(), steps.end());
  // The reference: the same preparation (compression and word count) done on the loop.
  std::vector<double> onLoop;
  for (int i = 0; i < penlore::bench::rounds(5); ++i) onLoop.push_back(millis([&] { (void)store::prepareVersionContent(content); }));
  std::sort(onLoop.begin(), onLoop.end());
  const double inlinePrepare = onLoop[onLoop.size() / 2];
  state.counters["content_bytes"] = static_cast<double>(content.size());
  state.counters["longest_step_median_ms"] = steps.empty() ? 0 : steps[steps.size() / 2];
  state.counters["prepared_on_loop_ms"] = inlinePrepare;
  state.counters["loop_vs_on_loop_ratio"] = steps.empty() || inlinePrepare == 0 ? 0 : steps[steps.size() / 2] / inlinePrepare;
}
BENCHMARK(BM_AutomaticVersion_200Pages)->UseManualTime()->Iterations(penlore::bench::rounds(20))->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::runBenchmarks(argc, argv); }
