// The sync engine: a full sync of 2,000 queued records against penlore-devserver over a real
// PostgreSQL (goal: under 3 s), with the 500 ms pauses of the throttled push and without them,
// and the cost of one enqueue on the typing path (goal: under 0.1 ms).

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>

#include "bench/bench_rounds.h"
#include "common/http.h"
#include "common/ids.h"
#include "common/key_value_store.h"
#include "common/real_time.h"
#include "store/database.h"
#include "store/record_service.h"
#include "store/sync_queue.h"
#include "sync/backend_client.h"
#include "sync/connection_health.h"
#include "sync/sync_engine.h"
#include "sync/testing/dev_backend.h"

namespace {

using namespace penlore;
using common::Json;

std::filesystem::path freshDirectory(const char* name) {
  auto dir = std::filesystem::temp_directory_path() /
             (std::string(name) + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// The manual clock kept in step with real time, so timers (the throttle pauses) last as long
// as they would in the application.
struct RealTimePump {
  common::ManualScheduler clock{common::wallClockMillis()};
  template <typename T>
  void until(const std::optional<T>& done) {
    common::runInRealTime(clock, [&] { return done.has_value(); }, std::chrono::hours(1));
  }
};

struct Machine {
  sync::testing::DevBackend server;
  RealTimePump pump;
  std::unique_ptr<common::Http> http;
  std::filesystem::path dir = freshDirectory("penlore-sync-engine-bench");
  std::unique_ptr<common::KeyValueStore> keyValues;
  std::unique_ptr<sync::BackendClient> client;
  std::unique_ptr<store::Database> db;
  std::unique_ptr<store::SyncQueue> queue;
  std::unique_ptr<store::RecordService> records;
  std::unique_ptr<sync::ConnectionHealth> health;
  std::string userId;
  std::string error;

  bool start() {
    // The devserver of the build tree this benchmark belongs to.
    std::string self = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    if (!server.start(sync::testing::DevBackend::binaryIn(self + "/.."), error)) return false;
    http = std::make_unique<common::Http>(pump.clock);
    keyValues = std::make_unique<common::KeyValueStore>(dir / "kv.json");
    client = std::make_unique<sync::BackendClient>(pump.clock, *http, *keyValues,
                                                   sync::BackendConfig{server.url, server.key});
    std::optional<common::Result<sync::AuthResponse>> signedUp;
    client->signUp("bench-" + common::uuidV4().substr(0, 8) + "@example.com", "bench password",
                   std::nullopt, "", [&](auto r) { signedUp = std::move(r); });
    pump.until(signedUp);
    if (!signedUp->ok()) {
      error = signedUp->errorMessage();
      return false;
    }
    userId = signedUp->value().user.id;
    db = std::move(store::Database::open(dir / "db", pump.clock).value());
    queue = std::make_unique<store::SyncQueue>(*db, pump.clock, keyValues.get());
    records = std::make_unique<store::RecordService>(*db, *queue);
    health = std::make_unique<sync::ConnectionHealth>(
        pump.clock, true, [this](common::Completion<void> done) { client->probeAuthService(done); });
    return true;
  }

  // 1,000 projects with one script each, every one a queued change (100 of each in a smoke run:
  // two pushes, one throttle delay between them).
  static std::size_t projectCount() { return bench::smokeRun() ? 100 : 1000; }
  void queueRecords(int round) {
    for (std::size_t i = 0; i < projectCount(); ++i) {
      const std::string project = "project-" + std::to_string(i);
      records->saveProject({{"id", project},
                            {"name", "Project " + std::to_string(i) + " " + std::to_string(round)},
                            {"isPrivate", true},
                            {"userId", userId}});
      records->saveScript({{"id", "script-" + std::to_string(i)},
                           {"title", "Script " + std::to_string(i)},
                           {"projectId", project},
                           {"content", std::string(2000, 'x')}});
    }
    (void)queue->flush();
  }
};

// Shared by the benchmarks; destroyed at exit, which stops the server.
Machine& machine() {
  static Machine shared;
  static const bool started = shared.start();
  (void)started;
  return shared;
}

void BM_FullSync2000Records(benchmark::State& state) {
  Machine& m = machine();
  if (!m.error.empty()) {
    state.SkipWithError(m.error.c_str());
    return;
  }
  sync::SyncEngineOptions options;
  options.throttleDelayMs = state.range(0);
  sync::SyncEngine engine(*m.db, *m.queue, m.pump.clock, m.client.get(), true, *m.health,
                          [&](common::Completion<std::optional<std::string>> done) {
                            done(std::optional<std::string>(m.userId));
                          },
                          nullptr, options);
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    m.queueRecords(++round);
    state.ResumeTiming();
    std::optional<common::Result<sync::FullSyncResult>> done;
    engine.fullSync(m.userId, [&](auto r) { done = std::move(r); });
    m.pump.until(done);
    if (!done->ok() || done->value().push.synced != 2 * Machine::projectCount()) {
      state.SkipWithError(done->ok() ? "not every record was synced" : done->errorMessage().c_str());
      return;
    }
  }
}
BENCHMARK(BM_FullSync2000Records)
    ->ArgName("throttleDelayMs")
    ->Arg(500)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(bench::rounds(1))
    ->Repetitions(bench::rounds(3))
    ->ReportAggregatesOnly(true);

// One autosave's enqueue of a script of about 20 KB; with withFlush, every 50th enqueue also
// writes the buffer to the queue as it does in the application.
void BM_EnqueueOnTypingPath(benchmark::State& state) {
  auto dir = freshDirectory("penlore-sync-enqueue-bench");
  common::ManualScheduler clock;
  common::KeyValueStore keyValues(dir / "kv.json");
  auto db = std::move(store::Database::open(dir, clock).value());
  store::SyncQueue queue(*db, clock, &keyValues);
  Json script = {{"id", "script-typing"},     {"title", "Draft"},
                 {"projectId", "project-1"}, {"content", std::string(20000, 'a')},
                 {"syncStatus", "pending"},  {"localModifiedAt", clock.now()}};
  const bool withFlush = state.range(0) != 0;
  std::size_t n = 0;
  for (auto _ : state) {
    (void)queue.enqueue("scripts", "script-typing", "update", &script);
    if (!withFlush && ++n % 49 == 0) {
      state.PauseTiming();
      (void)queue.flush();
      state.ResumeTiming();
    }
  }
  (void)queue.flush();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_EnqueueOnTypingPath)
    ->ArgName("withFlush")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(bench::rounds(5))
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
