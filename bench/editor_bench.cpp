// Time from an editing operation to its patch (the JSON the front end redraws from) in the
// middle of a generated screenplay: typing a character, Enter and Tab. Run at 300, 3,000 and
// 30,000 blocks to show that neither the time nor the patch grows with the document.
#include <benchmark/benchmark.h>

#include "bench/screenplay_generator.h"
#include "common/scheduler.h"
#include "editor/block_text.h"
#include "editor/editor.h"
#include "editor/editor_patch.h"
#include "editor/stored_form.h"

namespace {

using namespace penlore;

struct Setup {
  common::ManualScheduler clock;
  editor::Editor editor{clock};
  explicit Setup(std::size_t blocks) {
    editor.loadContent(editor::writeStoredDocument(bench::generateScreenplay(blocks)));
    std::size_t middle = blocks / 2;
    // A dialogue block in the middle, caret at its end.
    while (editor::getScriptType(editor.document().block(middle)) != editor::ElementType::Dialogue) ++middle;
    std::size_t end = editor::blockLength(editor.document().block(middle));
    editor.update([&](editor::Transaction& tx) { tx.setCaret(middle, end); });
    (void)editor.takePatch();
  }
  std::size_t patch() {
    std::string json = editor::writePatchJson(editor.takePatch());
    benchmark::DoNotOptimize(json);
    return json.size();
  }
};

template <typename Op, typename Reset>
void measure(benchmark::State& state, Op op, Reset reset) {
  Setup s(static_cast<std::size_t>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    op(s.editor);
    bytes = s.patch();
    state.PauseTiming();
    reset(s.editor, s.clock);
    (void)s.editor.takePatch();
    state.ResumeTiming();
  }
  state.counters["patch_bytes"] = static_cast<double>(bytes);
  state.counters["blocks"] = static_cast<double>(state.range(0));
}

void BM_Editor_InsertCharacter(benchmark::State& state) {
  measure(
      state, [](editor::Editor& e) { e.dispatchCommand(editor::commands::kInsertText, std::string("x")); },
      [](editor::Editor& e, common::ManualScheduler& clock) {
        clock.advance(2000);  // each character its own undo step, as in slow typing
        e.dispatchCommand(editor::commands::kKeyBackspace, editor::KeyEvent{"Backspace"});
      });
}
BENCHMARK(BM_Editor_InsertCharacter)->Arg(300)->Arg(3000)->Arg(30000)->Unit(benchmark::kMicrosecond);

void BM_Editor_Enter(benchmark::State& state) {
  measure(
      state, [](editor::Editor& e) { e.dispatchCommand(editor::commands::kKeyEnter, editor::KeyEvent{"Enter"}); },
      [](editor::Editor& e, common::ManualScheduler&) { e.undo(); });
}
BENCHMARK(BM_Editor_Enter)->Arg(300)->Arg(3000)->Arg(30000)->Unit(benchmark::kMicrosecond);

void BM_Editor_Tab(benchmark::State& state) {
  measure(
      state, [](editor::Editor& e) { e.dispatchCommand(editor::commands::kKeyTab, editor::KeyEvent{"Tab"}); },
      [](editor::Editor&, common::ManualScheduler&) {});
}
BENCHMARK(BM_Editor_Tab)->Arg(300)->Arg(3000)->Arg(30000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
