// Local database costs on a warm file in a temporary directory: one generic save (read, merge,
// validate, write, enqueue), 10,000 entity records saved in batches of 20, and compaction of a
// 600-item queue for 20 records. Each per-call figure is reported as p50/p99 in microseconds.

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/log.h"
#include "common/scheduler.h"
#include "editor/entity_calculator.h"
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
BENCHMARK(BM_SaveRecordWarm)->Unit(benchmark::kMicrosecond)->Iterations(5000);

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
BENCHMARK(BM_EntityRecordsInBatches)->Unit(benchmark::kMillisecond)->Iterations(3);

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
BENCHMARK(BM_Compaction600For20)->Unit(benchmark::kMillisecond)->Iterations(30);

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
      store::ContentManager content;
      store::ScriptStore scripts;
      store::ProjectsStore projects;
      store::ScriptService service(s->clock, *s->records, content, scripts, projects);
      editor::EntityCalculator calculator(s->clock);
      store::ScriptIntegration integration(s->clock, service, scripts, projects, calculator);
      state.ResumeTiming();
      integration.saveEntities("script-100000000000", lists);
      while (integration.writesInFlight() > 0) s->clock.advance(10);
      state.PauseTiming();
    }
    s.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ExtractedEntitiesOfALongScript)->Unit(benchmark::kMillisecond)->Iterations(3);

// Loading the project tree of a large workspace: 50 projects of 20 scripts with 200 scenes and
// 10 characters each (200,000 scenes), sorted by a tree order that lists every project and script
// in reverse. Reports the median of the runs.
void BM_LoadTree50Projects20Scripts200Scenes(benchmark::State& state) {
  common::LogCapture quiet;
  Store s;
  json order = {{"privateProjects", json::array()}, {"publicProjects", json::array()}, {"scripts", json::object()}};
  for (int p = 0; p < 50; ++p) {
    const std::string projectId = "project-" + std::to_string(100000000 + p);
    std::vector<json> scripts, scenes, characters;
    json scriptOrder = json::array();
    for (int k = 0; k < 20; ++k) {
      const std::string scriptId = "script-" + std::to_string(100000000 + p * 20 + k);
      scripts.push_back({{"id", scriptId}, {"title", "Draft " + std::to_string(k)}, {"projectId", projectId},
                         {"syncStatus", "synced"}, {"localModifiedAt", 1'700'000'000'000}});
      scriptOrder.insert(scriptOrder.begin(), scriptId);
      for (int c = 0; c < 10; ++c) {
        json ch = character(c);
        ch["id"] = "char-" + scriptId + "-" + std::to_string(c);
        ch["scriptId"] = scriptId;
        ch["color"] = "red";
        ch["syncStatus"] = "synced";
        ch["localModifiedAt"] = 1'700'000'000'000;
        characters.push_back(std::move(ch));
      }
      for (int i = 0; i < 200; ++i) {
        json sc = scene(i, 0);
        sc["id"] = "scene-" + scriptId + "-" + std::to_string(i);
        sc["scriptId"] = scriptId;
        sc["characterIds"] = json::array({"char-" + scriptId + "-0", "char-" + scriptId + "-1"});
        scenes.push_back(std::move(sc));
      }
    }
    order["privateProjects"].insert(order["privateProjects"].begin(), projectId);
    order["scripts"][projectId] = scriptOrder;
    if (!s.db->bulkInsert("scripts", scripts).ok() || !s.db->bulkInsert("scenes", scenes).ok() ||
        !s.db->bulkInsert("characters", characters).ok()) {
      throw std::runtime_error("seeding failed");
    }
    s.save("projects", {{"id", projectId}, {"name", "Project " + std::to_string(p)}, {"isPrivate", true},
                        {"userId", "acct-bench"}});
  }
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
BENCHMARK(BM_LoadTree50Projects20Scripts200Scenes)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
