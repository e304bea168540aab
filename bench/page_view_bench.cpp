// The page view's recalculation in the core on a 200-page script (3,000 blocks): the page
// starts of the whole document computed after a keystroke and compared with what the page has
// (sent when they differ), beside the same keystroke with the view off. The goal is a
// recalculation well inside a frame (under 4 ms).
#include <benchmark/benchmark.h>

#include "bench/bench_rounds.h"
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/screenplay_generator.h"
#include "common/scheduler.h"
#include "editor/block_text.h"
#include "editor/editor.h"
#include "editor/editor_commands.h"
#include "editor/stored_form.h"
#include "workspace/app.h"
#include "workspace/page_view.h"

namespace {

using namespace penlore;

constexpr std::size_t kBlocksOf200Pages = 3000;

struct Setup {
  workspace::App app{std::make_unique<common::ManualScheduler>()};
  editor::Editor editor{app.scheduler()};
  bool on = true;
  workspace::PageView pages{app, [this] { return on; }};
  std::size_t sent = 0;

  explicit Setup(bool enabled) : on(enabled) {
    editor.loadContent(editor::writeStoredDocument(bench::generateScreenplay(kBlocksOf200Pages)));
    std::size_t middle = kBlocksOf200Pages / 2;
    while (editor::getScriptType(editor.document().block(middle)) != editor::ElementType::Dialogue) ++middle;
    std::size_t end = editor::blockLength(editor.document().block(middle));
    editor.update([&](editor::Transaction& tx) { tx.setCaret(middle, end); });
    pages.attach(&editor);
    app.subscribe([this](const std::string& event, const workspace::Json&) {
      if (event == workspace::kPageStartsEvent) ++sent;
    });
    benchmark::DoNotOptimize(pages.currentStartsJson());
  }
  common::ManualScheduler& clock() { return static_cast<common::ManualScheduler&>(app.scheduler()); }
};

// A character typed and taken back (each its own undo step), and what the loop runs after it.
void keystroke(benchmark::State& state, bool on) {
  Setup s(on);
  for (auto _ : state) {
    s.editor.dispatchCommand(editor::commands::kInsertText, std::string("x"));
    s.clock().runPending();
    state.PauseTiming();
    s.clock().advance(2000);
    s.editor.dispatchCommand(editor::commands::kKeyBackspace, editor::KeyEvent{"Backspace"});
    s.clock().runPending();
    state.ResumeTiming();
  }
  state.counters["events"] = static_cast<double>(s.sent);
}

void BM_PageView_Keystroke200Pages_On(benchmark::State& state) { keystroke(state, true); }
BENCHMARK(BM_PageView_Keystroke200Pages_On)->Unit(benchmark::kMicrosecond);

void BM_PageView_Keystroke200Pages_Off(benchmark::State& state) { keystroke(state, false); }
BENCHMARK(BM_PageView_Keystroke200Pages_Off)->Unit(benchmark::kMicrosecond);

// The read the page makes when the view is switched on: every start, as JSON.
void BM_PageView_Read200Pages(benchmark::State& state) {
  Setup s(true);
  std::size_t starts = 0;
  for (auto _ : state) {
    workspace::Json out = s.pages.currentStartsJson();
    starts = out["starts"].size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["pages"] = static_cast<double>(starts + 1);
}
BENCHMARK(BM_PageView_Read200Pages)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return bench::runBenchmarks(argc, argv); }
