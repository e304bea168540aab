// A 2 MB paste in the core, in the parts editor.apply runs: converting word-processor HTML into
// blocks (on a worker thread), pasting the blocks or the plain text into a 300-block script (the
// step left on the main loop), and writing the patch the page redraws from (on a worker thread).
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <optional>

#include "bench/screenplay_generator.h"
#include "common/scheduler.h"
#include "editor/editor.h"
#include "editor/editor_patch.h"
#include "editor/editor_protocol.h"
#include "editor/html_paste.h"
#include "editor/stored_form.h"

namespace {

using namespace penlore;
using nlohmann::json;

constexpr std::size_t kPasteBytes = 2 * 1024 * 1024;

std::string line(std::size_t i) {
  return i % 6 == 0 ? "INT. ROOM " + std::to_string(i) + " - DAY"
                    : "She waits by the window for news, line " + std::to_string(i) + ", while the rain keeps falling.";
}
const std::string& pastedText() {
  static const std::string text = [] {
    std::string out;
    for (std::size_t i = 0; out.size() < kPasteBytes; ++i) out += line(i) + "\n";
    return out;
  }();
  return text;
}
const std::string& pastedHtml() {
  static const std::string html = [] {
    std::string out = "<html><head><style>p.MsoNormal{margin:0}</style></head><body><!--StartFragment-->";
    for (std::size_t i = 0, text = 0; text < kPasteBytes; ++i) {
      std::string l = line(i);
      text += l.size() + 1;
      out += "<p class=MsoNormal><span style='font-family:\"Courier New\"'>" + l + "<o:p></o:p></span></p>\n";
    }
    return out + "<!--EndFragment--></body></html>";
  }();
  return html;
}

void BM_Paste_ConvertHtmlOffTheLoop(benchmark::State& state) {
  for (auto _ : state) {
    auto blocks = editor::convertPastedHtml(pastedHtml());
    benchmark::DoNotOptimize(blocks);
  }
  state.counters["html_bytes"] = static_cast<double>(pastedHtml().size());
}
BENCHMARK(BM_Paste_ConvertHtmlOffTheLoop)->Unit(benchmark::kMillisecond);

// The main loop's step: the request applied (with the HTML converted beforehand); with `write`,
// the patch written as well (the step as it was before the writing moved off the loop).
void measureLoopStep(benchmark::State& state, bool html, bool write = false) {
  auto converted = editor::convertPastedHtml(pastedHtml());
  json op = html ? json{{"op", "paste"}, {"html", ""}} : json{{"op", "paste"}, {"text", pastedText()}};
  json params = {{"ops", json::array({{{"op", "selectAll"}}, op})}};
  std::string script = editor::writeStoredDocument(bench::generateScreenplay(300));
  std::size_t bytes = 0;
  common::ManualScheduler clock;
  std::optional<editor::Editor> e;
  std::optional<editor::PreparedPastes> prepared;
  for (auto _ : state) {
    // A fresh script each time; the last one is taken down outside the measured step.
    state.PauseTiming();
    e.reset();
    e.emplace(clock);
    e->loadContent(script);
    (void)e->takePatch();
    prepared.emplace();
    if (html) prepared->emplace(1, converted);
    state.ResumeTiming();
    auto patch = editor::applyEditorRequestPatch(*e, params, {}, html ? &*prepared : nullptr);
    if (write) bytes = editor::writePatchJson(*patch).size();
    benchmark::DoNotOptimize(patch);
  }
  if (write) state.counters["patch_bytes"] = static_cast<double>(bytes);
}
void BM_Paste_LoopStepHtml(benchmark::State& state) { measureLoopStep(state, true); }
void BM_Paste_LoopStepText(benchmark::State& state) { measureLoopStep(state, false); }
void BM_Paste_LoopStepTextWritingPatch(benchmark::State& state) { measureLoopStep(state, false, true); }
BENCHMARK(BM_Paste_LoopStepHtml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Paste_LoopStepText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Paste_LoopStepTextWritingPatch)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
