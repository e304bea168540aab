// A scene dragged across a 200-page script (about 3,000 blocks, 200 scenes with act headings
// between them): the reorder in the core — scene and outline lists renumbered in the script
// store, the scene's text moved in one editor update and its patch written — without the save
// that follows it. Also, once, the characters the store events carry while such a script opens,
// with and without the derived lists (scenes, outlines, characters, locations, props) that the
// script store used to mirror. BENCH_SMOKE=1 runs one short round of each.
#include <benchmark/benchmark.h>

#include "bench/bench_rounds.h"
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <unistd.h>

#include "bench/bench_program.h"
#include "bench/screenplay_generator.h"
#include "common/scheduler.h"
#include "editor/editor.h"
#include "editor/editor_patch.h"
#include "editor/nodes.h"
#include "editor/scene_reorder.h"
#include "editor/scene_structure.h"
#include "editor/stored_form.h"
#include "store/script_store.h"
#include "sync/backend_config.h"
#include "workspace/app.h"
#include "workspace/commands.h"
#include "workspace/initializer.h"
#include "workspace/script_session.h"

namespace {

using namespace penlore;
using nlohmann::json;

constexpr std::size_t kPages200 = 3000;

// Set when a benchmark could not do its work, so a smoke run fails.
using bench::broken;

// The generated screenplay with an act heading before every 50th scene.
editor::Document screenplayWithActs(std::size_t blocks) {
  editor::Document doc = bench::generateScreenplay(blocks);
  const std::vector<std::size_t> headings = editor::sceneHeadingIndices(doc);
  for (std::size_t i = headings.size(); i-- > 0;) {
    if (i % 50 == 0) doc.insertBlock(headings[i], editor::makeOutline(1, "# ACT " + std::to_string(i / 50 + 1)));
  }
  return doc;
}

void BM_SceneReorder_200Pages(benchmark::State& state) {
  common::ManualScheduler clock;
  editor::Editor editor(clock);
  const std::string content = editor::writeStoredDocument(screenplayWithActs(kPages200));
  editor.loadContent(content);
  store::ScriptStore scripts;
  editor::EntityLists lists = editor::calculateEntities(content, "script-bench");
  scripts.setScenes(lists.scenes);
  scripts.setOutlines(lists.outlines);
  editor::SceneReorderPlugin::Hooks hooks;
  hooks.scenes = [&]() -> const std::vector<editor::SceneEntry>& { return scripts.scenes(); };
  hooks.outlines = [&]() -> const std::vector<editor::OutlineEntry>& { return scripts.outlines(); };
  hooks.reorderScenes = [&](std::vector<editor::SceneEntry> s) { scripts.reorderScenes(std::move(s)); };
  hooks.setOutlines = [&](std::vector<editor::OutlineEntry> o) { scripts.setOutlines(std::move(o)); };
  hooks.saveReorderedScenes = [](const std::vector<editor::SceneEntry>&) {};
  hooks.clearRequest = [&] { scripts.setPendingSceneReorder(nullptr); };
  editor::SceneReorderPlugin plugin(editor, std::move(hooks));
  (void)editor.takePatch();
  const std::size_t last = scripts.scenes().size() - 1;
  std::size_t patchBytes = 0;
  bool forward = true;
  for (auto _ : state) {
    // The first scene to the end and back, so every round moves the same text.
    auto outcome = forward ? plugin.run(0, last) : plugin.run(last, 0);
    if (outcome != editor::SceneReorderPlugin::Outcome::Moved) {
      broken(state, "the reorder did not move the scene");
      break;
    }
    std::string patch = editor::writePatchJson(editor.takePatch());
    patchBytes = patch.size();
    forward = !forward;
  }
  state.counters["blocks"] = static_cast<double>(editor.document().size());
  state.counters["scenes"] = static_cast<double>(scripts.scenes().size());
  state.counters["patch_bytes"] = static_cast<double>(patchBytes);
}
BENCHMARK(BM_SceneReorder_200Pages)->Unit(benchmark::kMillisecond);

// The program with its open script made a 200-page one (saved and extracted, so its records
// are there to be loaded).
struct BenchProgram : bench::BenchProgram {
  BenchProgram() : bench::BenchProgram("scene", editor::writeStoredDocument(screenplayWithActs(kPages200))) {
    clock().advance(5000);
  }
};

// scenes.reorder as the sidebar sends it, with the sidebar watching, until its answer: the lists,
// the document change, the content saved at once and the first batch of scene records (the loop
// turn the reorder holds).
void BM_SceneReorderThroughTheProgram_200Pages(benchmark::State& state) {
  BenchProgram program;
  (void)program.invoke("scenes.watchSidebar", {{"watching", true}});
  bool forward = true;
  for (auto _ : state) {
    const auto& scenes = program.session().scripts().scenes();
    const std::string dragged = forward ? scenes.front().id : scenes.back().id;
    const std::string over = forward ? scenes.back().id : scenes.front().id;
    auto moved = program.invoke("scenes.reorder", {{"sceneId", dragged}, {"overId", over}});
    if (!moved.ok() || !moved.value()["moved"].get<bool>()) {
      broken(state, "the reorder did not move the scene");
      break;
    }
    forward = !forward;
    // The remaining scene records are written in later turns, outside the measured one.
    state.PauseTiming();
    program.clock().advance(1000);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SceneReorderThroughTheProgram_200Pages)->Unit(benchmark::kMillisecond);

// The store events sent while a 200-page script opens, in characters of JSON.
void BM_OpeningStoreEventCharacters(benchmark::State& state) {
  BenchProgram program;
  workspace::ScriptSession& session = program.session();
  workspace::App& app = program.app;
  const std::string scriptId = session.activeScriptId();
  double sent = 0, scriptStoreSent = 0, scriptStoreWithLists = 0;
  for (auto _ : state) {
    session.closeActiveScript();
    program.clock().runPending();
    sent = scriptStoreSent = scriptStoreWithLists = 0;
    auto subscription = app.subscribe([&](const std::string& event, const json& data) {
      if (event != "store") return;
      const double size = static_cast<double>(data.dump().size());
      sent += size;
      if (data["store"] == "ScriptStore") scriptStoreSent += size;
    });
    // What the forwarder sent before: every mirrored field, the derived lists included.
    auto observer = session.scripts().observe([&](const store::Observable::Fields& fields) {
      static const std::set<std::string> documentFields = {"editorContent", "importContent", "cursorPosition"};
      std::vector<std::string> mirrored;
      for (const auto& f : fields)
        if (!documentFields.count(f)) mirrored.push_back(f);
      if (mirrored.empty()) return;
      json event = {{"store", "ScriptStore"}, {"changes", session.scripts().snapshot(mirrored)}};
      scriptStoreWithLists += static_cast<double>(event.dump().size());
    });
    auto opened = program.invoke("script.loadAndActivate", {{"scriptId", scriptId}});
    program.clock().advance(1000);
    app.unsubscribe(subscription);
    session.scripts().unobserve(observer);
    if (!opened.ok()) {
      broken(state, "the script did not open");
      break;
    }
  }
  state.counters["store_event_chars"] = sent;
  state.counters["before_store_event_chars"] = sent - scriptStoreSent + scriptStoreWithLists;
}
BENCHMARK(BM_OpeningStoreEventCharacters)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::runBenchmarks(argc, argv); }
