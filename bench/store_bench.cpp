// Local database costs on a warm file in a temporary directory: one generic save (read, merge,
// validate, write, enqueue), 10,000 entity records saved in batches of 20, and compaction of a
// 600-item queue for 20 records. Each per-call figure is reported as p50/p99 in microseconds.

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <type_traits>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_rounds.h"
#include "bench/screenplay_generator.h"
#include "bench/workspace_seed.h"
#include "common/log.h"
#include "common/scheduler.h"
#include "editor/entity_calculator.h"
#include "editor/nodes.h"
#include "editor/stored_form.h"
#include "store/edit_journal.h"
#include "store/content_manager.h"
#include "store/database.h"
#include "store/projects_loader.h"
#include "store/projects_store.h"
#include "store/record_service.h"
#include "store/script_integration.h"
#include "store/script_service.h"
#include "store/script_store.h"
#include "store/sync_queue.h"

namespace {

using namespace penlore;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

struct Store {
  Store() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "penlore-bench-XXXXXX").string();
    dir = mkdtemp(pattern.data());
    db = std::move(store::Database::open(dir, clock)).value();
    queue = std::make_unique<store::SyncQueue>(*db, clock, nullptr);
    records = std::make_unique<store::RecordService>(*db, *queue);
  }
  ~Store() {
    records.reset();
    queue.reset();
    (void)db->close();
    db.reset();
    std::filesystem::remove_all(dir);
  }

  void save(const char* collection, const json& record) {
    bool ok = false;
    records->saveRecord(collection, record, [&](common::Result<json> r) { ok = r.ok(); });
    if (!ok) throw std::runtime_error("save failed");
  }

  std::filesystem::path dir;
  common::ManualScheduler clock;
  std::unique_ptr<store::Database> db;
  std::unique_ptr<store::SyncQueue> queue;
  std::unique_ptr<store::RecordService> records;
};

json scene(int i, int revision) {
  return {{"id", "scene-" + std::to_string(i)},
          {"number", i + 1},
          {"title", "INT. WAREHOUSE - NIGHT " + std::to_string(revision)},
          {"excerpt", "Rain hammers the skylights. MARA counts the crates twice."},
          {"characterIds", json::array({"char-mara", "char-tobias"})},
          {"documentOrder", i},
          {"scriptId", "script-bench"},
          {"syncStatus", "pending"},
          {"localModifiedAt", 1'700'000'000'000 + revision}};
}

json character(int i) {
  return {{"id", "char-" + std::to_string(i)},
          {"name", "CHARACTER " + std::to_string(i)},
          {"description", ""},
          {"scriptId", "script-bench"}};
}

void reportPercentiles(benchmark::State& state, std::vector<double>& micros) {
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  state.counters["p50_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

// One saveRecord of an existing scene among 200 of a warm database.
void BM_SaveRecordWarm(benchmark::State& state) {
  common::LogCapture quiet;
  Store s;
  for (int i = 0; i < 200; ++i) s.save("scenes", scene(i, 0));
  s.clock.advance(100);
  std::vector<double> micros;
  int n = 0;
  for (auto _ : state) {
    json record = scene(n % 200, n);
    auto start = Clock::now();
    s.save("scenes", record);
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    if (++n % 50 == 0) {
      state.PauseTiming();
      s.clock.advance(100);
      state.ResumeTiming();
    }
  }
  reportPercentiles(state, micros);
}
BENCHMARK(BM_SaveRecordWarm)->Unit(benchmark::kMicrosecond)->Iterations(bench::rounds(5000));

// 10,000 entity records saved in batches of 20 with 10 ms (manual clock) between batches.
void BM_EntityRecordsInBatches(benchmark::State& state) {
  common::LogCapture quiet;
  std::vector<double> batchMicros;
  for (auto _ : state) {
    state.PauseTiming();
    auto s = std::make_unique<Store>();
    state.ResumeTiming();
    for (int batch = 0; batch < 500; ++batch) {
      auto start = Clock::now();
      for (int i = 0; i < 20; ++i) s->save("characters", character(batch * 20 + i));
      batchMicros.push_back(
          std::chrono::duration<double, std::micro>(Clock::now() - start).count());
      s->clock.advance(10);
    }
    s->clock.advance(100);
    state.PauseTiming();
    s.reset();
    state.ResumeTiming();
  }
  reportPercentiles(state, batchMicros);
  state.counters["batch_p50_ms"] = state.counters["p50_us"] / 1000.0;
}
BENCHMARK(BM_EntityRecordsInBatches)->Unit(benchmark::kMillisecond)->Iterations(bench::rounds(3));

// Compaction of 600 queue items for 20 records down to 20.
void BM_Compaction600For20(benchmark::State& state) {
  common::LogCapture quiet;
  Store s;
  std::vector<double> micros;
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<json> items;
    for (int i = 0; i < 600; ++i) {
      const int record = i % 20;
      items.push_back({{"id", "q-" + std::to_string(round) + "-" + std::to_string(i)},
                       {"collectionName", "scenes"},
                       {"documentId", "scene-" + std::to_string(record)},
                       {"operation", "update"},
                       {"data", scene(record, i)},
                       {"retryCount", 0},
                       {"createdAt", 1'700'000'000'000 + round * 1000 + i}});
    }
    if (!s.db->bulkInsert("sync_queue", items)) throw std::runtime_error("insert failed");
    ++round;
    state.ResumeTiming();
    auto start = Clock::now();
    auto removed = s.queue->compact();
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    if (!removed) throw std::runtime_error("compaction failed");
    benchmark::DoNotOptimize(*removed);
    state.PauseTiming();
    auto rest = s.queue->items();
    std::vector<std::string> ids;
    for (const auto& item : *rest) ids.push_back(item["id"].get<std::string>());
    (void)s.queue->removeItems(ids);
    state.ResumeTiming();
  }
  reportPercentiles(state, micros);
}
BENCHMARK(BM_Compaction600For20)->Unit(benchmark::kMillisecond)->Iterations(bench::rounds(30));

}  // namespace

// The sync status as the signed-in view reads it every 2 s, with 2,000 script changes waiting
// (each queued item holds its record, 2 KB of content here).
void BM_QueueStatusWith2000Waiting(benchmark::State& state) {
  common::LogCapture quiet;
  Store s;
  for (int i = 0; i < 2000; ++i) {
    s.save("scripts", {{"id", "script-" + std::to_string(100000000000 + i)},
                       {"title", "Script"},
                       {"projectId", "project-100000000000"},
                       {"content", std::string(2000, 'x')}});
  }
  (void)s.queue->flush();
  for (auto _ : state) {
    auto status = s.queue->status();
    if (!status || status->pending != 2000) {
      state.SkipWithError("unexpected queue status");
      return;
    }
  }
}
BENCHMARK(BM_QueueStatusWith2000Waiting)->Unit(benchmark::kMillisecond);

// The components between an extraction and the database, over a Store.
struct EntityStack {
  explicit EntityStack(Store& s) : EntityStack(s, s.clock) {}
  EntityStack(Store& s, common::Scheduler& scheduler)
      : service(scheduler, *s.records, content, scripts, projects),
        calculator(scheduler),
        integration(scheduler, service, scripts, projects, calculator) {}
  store::ContentManager content;
  store::ScriptStore scripts;
  store::ProjectsStore projects;
  store::ScriptService service;
  editor::EntityCalculator calculator;
  store::ScriptIntegration integration;
};

// What extraction writes for a long script: 1,500 scenes and 1,500 locations through the script
// integration (batches of 20, 10 ms on the manual clock between batches), until every run of
// writes has finished.
void BM_ExtractedEntitiesOfALongScript(benchmark::State& state) {
  common::LogCapture quiet;
  editor::EntityLists lists;
  for (int i = 0; i < 1500; ++i) {
    editor::SceneEntry scene;
    scene.id = "scene-" + std::to_string(100000000000 + i);
    scene.number = i + 1;
    scene.title = "INT. ROOM " + std::to_string(i) + " - DAY";
    scene.documentOrder = i * 4;
    lists.scenes.push_back(scene);
    lists.locations.push_back({"location-" + std::to_string(100000000000 + i), "ROOM " + std::to_string(i), "blue", std::nullopt});
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto s = std::make_unique<Store>();
    {
      EntityStack stack(*s);
      store::ScriptIntegration& integration = stack.integration;
      state.ResumeTiming();
      integration.saveEntities("script-100000000000", lists);
      while (integration.writesInFlight() > 0) s->clock.advance(10);
      state.PauseTiming();
    }
    s.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ExtractedEntitiesOfALongScript)->Unit(benchmark::kMillisecond)->Iterations(bench::rounds(3));

// One calculation of a 200-page script (150 scenes, 40 characters, 60 locations) written as the
// one transaction it now is: the time the loop is held. Arg 0: every record new (first open);
// arg 1: one scene retitled (a typical edit: the records that did not change are not written).
void BM_OneCalculationOfATwoHundredPageScript(benchmark::State& state) {
  common::LogCapture quiet;
  auto listsFor = [](int revision) {
    editor::EntityLists lists;
    for (int i = 0; i < 150; ++i) {
      editor::SceneEntry scene;
      scene.id = "scene-" + std::to_string(100000000000 + i);
      scene.number = i + 1;
      scene.title = "INT. ROOM " + std::to_string(i) + " - DAY" + (i == 75 ? " " + std::to_string(revision) : "");
      scene.excerpt = "Rain hammers the skylights. MARA counts the crates twice.";
      scene.documentOrder = i;
      scene.characters = {{"char-100000000001", "MARA", "blue"}, {"char-100000000002", "TOBIAS", "red"}};
      lists.scenes.push_back(scene);
    }
    for (int i = 0; i < 40; ++i)
      lists.characters.push_back({"char-" + std::to_string(100000000000 + i), "CHARACTER " + std::to_string(i), "blue", std::nullopt});
    for (int i = 0; i < 60; ++i)
      lists.locations.push_back({"loc-" + std::to_string(100000000000 + i), "ROOM " + std::to_string(i), "teal", std::nullopt});
    return lists;
  };
  const bool typicalEdit = state.range(0) == 1;
  std::vector<double> micros;
  for (auto _ : state) {
    state.PauseTiming();
    auto s = std::make_unique<Store>();
    {
      EntityStack stack(*s);
      store::ScriptIntegration& integration = stack.integration;
      if (typicalEdit) integration.saveEntities("script-100000000000", listsFor(0));
      editor::EntityLists lists = listsFor(1);
      state.ResumeTiming();
      auto start = Clock::now();
      integration.saveEntities("script-100000000000", lists);
      micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
      state.PauseTiming();
      s->clock.advance(200);
    }
    s.reset();
    state.ResumeTiming();
  }
  reportPercentiles(state, micros);
}
BENCHMARK(BM_OneCalculationOfATwoHundredPageScript)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(bench::rounds(20));

// The journal's share of one key press in a 200-page script (3,000 blocks): finding the changed
// block and handing its entry to the writer thread (the disk write itself runs there).
void BM_JournalOneKeyOfATwoHundredPageScript(benchmark::State& state) {
  common::LogCapture quiet;
  std::string pattern = (std::filesystem::temp_directory_path() / "penlore-bench-XXXXXX").string();
  std::filesystem::path dir = mkdtemp(pattern.data());
  editor::Document doc;
  for (int i = 0; i < 3000; ++i)
    doc.appendBlock(editor::makeScriptParagraph(editor::ElementType::Action,
                                                "Line " + std::to_string(i) + " of a long script, typed at length."));
  {
    store::EditJournal journal(dir);
    journal.open("script-bench", "", doc);
    std::size_t key = 0;
    for (auto _ : state) {
      editor::Block& block = doc.mutableBlock(1500);
      block.children = {editor::makeTextRun(block.text() + static_cast<char>('a' + key++ % 26))};
      journal.record("script-bench", doc);
    }
    journal.sync();
    state.counters["journal_kb"] = benchmark::Counter(
        static_cast<double>(std::filesystem::file_size(journal.fileOf("script-bench"))) / 1024.0);
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_JournalOneKeyOfATwoHundredPageScript)->Unit(benchmark::kMicrosecond)->Iterations(bench::rounds(2000));
// Loading the project tree of a large workspace: 50 projects of 20 scripts with 200 scenes and
// 10 characters each (200,000 scenes), sorted by a tree order that lists every project and script
// in reverse. Reports the median of the runs.
void BM_LoadTree50Projects20Scripts200Scenes(benchmark::State& state) {
  common::LogCapture quiet;
  Store s;
  const json order = bench::seedWorkspace(*s.db, "acct-bench").treeOrder;
  store::ProjectsStore tree;
  tree.setTreeOrderSource([&order] { return order; });
  std::vector<double> millis;
  for (auto _ : state) {
    auto start = Clock::now();
    if (!store::loadProjectsFromDB(tree, *s.records, "acct-bench", false)) throw std::runtime_error("load failed");
    millis.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  if (tree.privateProjects().size() != 50 || tree.privateProjects()[0]["scripts"].size() != 20) {
    throw std::runtime_error("the tree is not whole");
  }
  std::sort(millis.begin(), millis.end());
  state.counters["median_ms"] = millis[millis.size() / 2];
}
BENCHMARK(BM_LoadTree50Projects20Scripts200Scenes)->Unit(benchmark::kMillisecond)->Iterations(bench::rounds(5));

// One autosave and extraction of a 3,000-block script (a 200-page screenplay), step by step:
// each figure is the median (and the max) in milliseconds of one step run on its own. The
// worker's share (compression) is listed apart from the loop's.
// The manual clock, timing each task it runs: one task is one step of the main loop.
class TimedScheduler final : public common::Scheduler {
 public:
  explicit TimedScheduler(common::ManualScheduler& clock) : clock_(clock) {}
  common::Millis now() const override { return clock_.now(); }
  void post(std::function<void()> fn) override { clock_.post(timed(std::move(fn))); }
  common::TimerId after(common::Millis delay, std::function<void()> fn) override {
    return clock_.after(delay, timed(std::move(fn)));
  }
  bool cancel(common::TimerId id) override { return clock_.cancel(id); }
  std::vector<double> taskMillis;

 private:
  std::function<void()> timed(std::function<void()> fn) {
    return [this, fn = std::move(fn)] {
      auto start = Clock::now();
      fn();
      taskMillis.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    };
  }
  common::ManualScheduler& clock_;
};

struct LongScriptSave {
  LongScriptSave() : timed(store.clock), stack(store, timed), journal(store.dir / "journal") {
    doc = bench::generateScreenplay(3000);
    content = editor::writeStoredDocument(doc);
    store.save("projects", {{"id", "project-100000000000"},
                            {"name", "Bench"},
                            {"isPrivate", true},
                            {"userId", "user-100000000000"},
                            {"scriptIds", json::array({kId})}});
    store.save("scripts", {{"id", kId}, {"title", "Long"}, {"projectId", "project-100000000000"}, {"content", ""}});
    stack.projects.setPrivateProjects(json::array(
        {{{"id", "project-100000000000"},
          {"name", "Bench"},
          {"scripts", json::array({{{"id", kId}, {"title", "Long"}, {"isFavorite", false}}})}}}));
    // The open script: the extraction compares with the store's lists, as in the application.
    stack.scripts.setActiveScriptId(std::string(kId));
    journal.open(kId, "", doc);
    // The records of the opened script exist already (its first extraction wrote them all).
    stack.integration.applyCalculatedEntities(kId, content, editor::calculateEntities(content, kId));
    store.clock.advance(1000);
  }
  // A key typed into a dialogue block, so every save writes new content.
  void type(int key) {
    editor::Block& block = doc.mutableBlock(1500);
    block.children = {editor::makeTextRun(block.text() + static_cast<char>('a' + key % 26))};
  }
  static constexpr const char* kId = "script-100000000000";
  Store store;
  TimedScheduler timed;
  EntityStack stack;
  store::EditJournal journal;
  editor::Document doc;
  std::string content;
};

struct StepTimes {
  std::map<std::string, std::vector<double>> millis;
  template <typename F>
  auto time(const std::string& step, F&& f) {
    auto start = Clock::now();
    if constexpr (std::is_void_v<decltype(f())>) {
      f();
      millis[step].push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    } else {
      auto result = f();
      millis[step].push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      return result;
    }
  }
  void report(benchmark::State& state) {
    for (auto& [step, values] : millis) {
      std::sort(values.begin(), values.end());
      state.counters[step + "_p50_ms"] = values[values.size() / 2];
      state.counters[step + "_max_ms"] = values.back();
    }
  }
};

void BM_AutosaveStepsOfALongScript(benchmark::State& state) {
  common::LogCapture quiet;
  LongScriptSave s;
  StepTimes steps;
  int key = 0;
  for (auto _ : state) {
    s.type(key++);
    std::string content = steps.time("serialise", [&] { return editor::writeStoredDocument(s.doc); });
    steps.time("journal_saving", [&] { return s.journal.saving(LongScriptSave::kId, content); });
    auto packed = steps.time("worker_compress", [&] { return store::compressContent(content); });
    auto stored = steps.time("cache_stored",
                             [&] { return s.stack.content.storeCompressed(LongScriptSave::kId, content, packed); });
    json record = steps.time("record_json", [&] {
      return json{{"id", LongScriptSave::kId},
                  {"content", stored.content},
                  {"isCompressed", stored.strategy.isCompressed},
                  {"originalSize", stored.strategy.originalSize},
                  {"compressedSize", stored.strategy.storedSize}};
    });
    steps.time("sqlite_save", [&] { s.store.records->saveScript(record); });
    auto lists = steps.time("extract", [&] { return editor::calculateEntities(content, LongScriptSave::kId); });
    // The stores' update, then (posted) the records' reads and writes of what changed.
    steps.time("extract_apply",
               [&] { s.stack.integration.applyCalculatedEntities(LongScriptSave::kId, content, lists); });
    steps.time("extract_apply_posted", [&] { s.store.clock.runPending(); });
    while (s.stack.integration.writesInFlight() > 0) s.store.clock.advance(10);
    s.store.clock.advance(3000);
  }
  steps.report(state);
  state.counters["stored_kb"] = static_cast<double>(s.content.size()) / 1024.0;
}
BENCHMARK(BM_AutosaveStepsOfALongScript)->Unit(benchmark::kMillisecond)->Iterations(bench::rounds(30));

// The same save as the application runs it: the autosave's hand-on (serialise, journal, the
// integration's save), the worker's compression run apart, then every main-loop step it posts
// until the save and its extraction are written. Each loop step is timed on its own; `longest`
// is the longest of one save.
void BM_MainLoopStepsOfOneSaveOfALongScript(benchmark::State& state) {
  common::LogCapture quiet;
  LongScriptSave s;
  std::vector<std::function<void()>> worker;
  s.stack.service.setCompressionWorker([&](std::function<void()> work) { worker.push_back(std::move(work)); });
  StepTimes steps;
  int key = 0;
  for (auto _ : state) {
    s.type(key++);
    double longest = 0;
    auto loop = [&](const std::string& step, auto&& f) {
      steps.time(step, f);
      longest = std::max(longest, steps.millis[step].back());
    };
    bool saved = false;
    loop("loop_hand_on", [&] {
      std::string content = editor::writeStoredDocument(s.doc);
      std::uint64_t mark = s.journal.saving(LongScriptSave::kId, content);
      s.stack.integration.onEditorContentChange(content, LongScriptSave::kId, false,
                                                [&, mark](common::Status ok) {
                                                  saved = ok.ok();
                                                  s.journal.committed(LongScriptSave::kId, mark);
                                                });
    });
    while (!worker.empty()) {
      auto work = std::move(worker.front());
      worker.erase(worker.begin());
      steps.time("worker", work);
      loop("loop_after_worker", [&] { s.store.clock.runPending(); });
    }
    // The saving indicator's minimum, then the extraction's debounce and its writes: each task
    // the clock runs is one loop step.
    s.timed.taskMillis.clear();
    for (int t = 0; t < 40 && (!saved || s.stack.integration.writesInFlight() > 0 ||
                               s.stack.calculator.pending());
         ++t)
      s.store.clock.advance(50);
    if (!saved) throw std::runtime_error("save did not finish");
    for (double task : s.timed.taskMillis) {
      steps.millis["loop_timer_task"].push_back(task);
      longest = std::max(longest, task);
    }
    steps.millis["longest_loop_step"].push_back(longest);
    s.store.clock.advance(3000);
  }
  steps.report(state);
}
BENCHMARK(BM_MainLoopStepsOfOneSaveOfALongScript)->Unit(benchmark::kMillisecond)->Iterations(bench::rounds(30));

BENCHMARK_MAIN();
