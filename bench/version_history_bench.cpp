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

bool gBroken = false;
void broken(benchmark::State& state, const char* why) {
  gBroken = true;
  state.SkipWithError(why);
}

template <typename F>
double millis(F&& fn) {
  auto start = Clock::now();
  fn();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct BenchProgram {
  BenchProgram()
      : root(std::filesystem::temp_directory_path() / ("penlore-version-bench-" + std::to_string(::getpid()))),
        app(std::make_unique<common::ManualScheduler>()) {
    std::filesystem::remove_all(root);
    workspace::AppOptions options;
    options.dataDirectory = root / "data";
    options.configDirectory = root / "config";
    options.cloud.backend = sync::BackendConfig{};
    options.cloud.watchNetwork = false;
    initializer = std::make_unique<workspace::AppInitializer>(app, options);
    workspace::registerCommands(app, *initializer);
    initializer->start();
    clock().runPending();
    (void)session().editor()->replaceContent(editor::writeStoredDocument(bench::generateScreenplay(kPages200)));
    settle(10'000);
  }
  ~BenchProgram() {
    initializer->teardown([] {});
    settle(5000);
    initializer.reset();
    std::filesystem::remove_all(root);
  }
  common::ManualScheduler& clock() { return static_cast<common::ManualScheduler&>(app.scheduler()); }
  workspace::ScriptSession& session() { return *initializer->session(); }
  // Waits for the worker's preparations to be posted back (not a loop step: the loop is free).
  void waitForWorker() {
    while (session().versions().preparing() > 0 && clock().pendingCount() == 0) std::this_thread::yield();
    for (int i = 0; i < 1000 && session().versions().preparing() > 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (clock().pendingCount() > 0) break;
    }
  }
  void settle(common::Millis ms) {
    for (common::Millis step = 0; step < ms; step += 100) {
      clock().advance(100);
      waitForWorker();
      clock().runPending();
    }
  }
  std::filesystem::path root;
  workspace::App app;
  std::unique_ptr<workspace::AppInitializer> initializer;
};

void BM_AutomaticVersion_200Pages(benchmark::State& state) {
  BenchProgram program;
  workspace::ScriptSession& session = program.session();
  store::VersionHistory& history = session.versions();
  const std::string scriptId = session.activeScriptId();
  // Two saved contents 150 words apart, so that every round is a large edit.
  const std::string content = editor::writeStoredDocument(session.editor()->document());
  editor::Document longer = session.editor()->document();
  std::string extra;
  for (int i = 0; i < 150; ++i) extra += "word ";
  longer.appendBlock(editor::makeScriptParagraph(editor::ElementType::Action, extra));
  const std::string longerContent = editor::writeStoredDocument(longer);

  std::vector<double> steps;
  bool useLonger = true;
  for (auto _ : state) {
    const std::size_t before = session.scripts().scriptVersions().size();
    double longest = 0;
    auto step = [&](auto&& fn) { longest = std::max(longest, millis(fn)); };
    step([&] { history.contentChanged(useLonger ? longerContent : content, scriptId); });
    program.waitForWorker();
    step([&] { program.clock().runPending(); });
    step([&] { program.clock().advance(store::AUTO_VERSION_DEBOUNCE_MS); });
    program.waitForWorker();
    step([&] { program.clock().runPending(); });
    useLonger = !useLonger;
    if (session.scripts().scriptVersions().size() != before + 1) {
      broken(state, "no automatic version was written");
      break;
    }
    state.SetIterationTime(longest / 1000.0);
    steps.push_back(longest);
  }
  std::sort(steps.begin(), steps.end());
  double inlinePrepare = millis([&] { (void)store::prepareVersionContent(content); });
  state.counters["content_bytes"] = static_cast<double>(content.size());
  state.counters["longest_step_median_ms"] = steps.empty() ? 0 : steps[steps.size() / 2];
  state.counters["prepared_on_loop_ms"] = inlinePrepare;
  state.counters["loop_vs_on_loop_ratio"] = steps.empty() || inlinePrepare == 0 ? 0 : steps[steps.size() / 2] / inlinePrepare;
}
BENCHMARK(BM_AutomaticVersion_200Pages)->UseManualTime()->Iterations(penlore::bench::rounds(20))->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  const std::size_t ran = benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return ran > 0 && !gBroken ? 0 : 1;
}
