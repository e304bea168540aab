// Bulk push and pull against penlore-devserver over a real PostgreSQL (goals: 1,000 records
// pushed in under 1 s, 10,000 rows pulled in under 2 s), and the record mapping on its own.

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "bench/bench_rounds.h"
#include "common/http.h"
#include "common/ids.h"
#include "common/key_value_store.h"
#include "sync/backend_client.h"
#include "sync/bulk_sync.h"
#include "sync/remote_mapping.h"
#include "sync/testing/dev_backend.h"

namespace {

using penlore::common::Json;
using namespace penlore;

// The server and everything needed to talk to it from one thread. start() fills the pointers in
// order. If a step fails, the clients not yet made stay null and error holds the reason, which the
// benchmarks test before they use a client.
struct Backend {
  sync::testing::DevBackend server;
  common::ManualScheduler clock;
  std::unique_ptr<common::Http> http;
  std::unique_ptr<common::KeyValueStore> storage;
  std::unique_ptr<sync::BackendClient> client;
  std::string userId;
  // A second account whose rows only the pull benchmark writes.
  std::unique_ptr<common::KeyValueStore> pullerStorage;
  std::unique_ptr<sync::BackendClient> puller;
  std::string pullerId;
  std::string error;
  std::filesystem::path dir;

  // Turns a callback call into a blocking one by running the manual clock's pending work on this
  // thread until the completion arrives. An empty optional means that 120 seconds passed without
  // an answer, which is different from a Result holding an error. Callers must name T, because it
  // cannot be deduced from a lambda passed as std::function.
  template <typename T>
  std::optional<common::Result<T>> await(const std::function<void(common::Completion<T>)>& start) {
    std::optional<common::Result<T>> got;
    start([&](common::Result<T> r) { got.emplace(std::move(r)); });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!got && std::chrono::steady_clock::now() < deadline) {
      clock.runPending();
      // The short sleep avoids spinning a core while the server works; it can add about 200
      // microseconds to a measured round.
      if (!got) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return got;
  }

  std::unique_ptr<sync::BackendClient> signUp(common::KeyValueStore& kv, std::string& id) {
    auto made = std::make_unique<sync::BackendClient>(clock, *http, kv,
                                                      sync::BackendConfig{server.url, server.key});
    auto r = await<sync::AuthResponse>([&](auto done) {
      made->signUp("bench-" + common::uuidV4().substr(0, 8) + "@example.com", "bench password",
                   std::nullopt, "", done);
    });
    // Three cases fail here: no answer in time, an error result, and a success without a session.
    // Only the error result has a message of its own; the other two share the fixed text.
    if (!r || !r->ok() || !r->value().session) {
      error = r && !r->ok() ? r->errorMessage() : "sign-up failed";
      return nullptr;
    }
    id = r->value().user.id;
    return made;
  }

  // The server must come first, since its url and key go into each client, and http must exist
  // before signUp dereferences it.
  bool start() {
    // Resolving the running executable's own path makes the server lookup independent of the
    // working directory.
    std::string self = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    if (!server.start(sync::testing::DevBackend::binaryIn(self + "/.."), error)) return false;
    dir = std::filesystem::temp_directory_path() / ("penlore-sync-bench-" + std::to_string(getpid()));
    storage = std::make_unique<common::KeyValueStore>(dir / "storage.json");
    http = std::make_unique<common::Http>(clock);
    pullerStorage = std::make_unique<common::KeyValueStore>(dir / "puller.json");
    client = signUp(*storage, userId);
    // Skipped when the first sign-up failed, so error keeps that first reason.
    if (client) puller = signUp(*pullerStorage, pullerId);
    return client && puller;
  }

  // The clients are released before the Http they were built with, and all of them before clock
  // and server, which as members outlive this body. The error_code overload keeps a failed removal
  // from throwing out of a destructor.
  ~Backend() {
    client.reset();
    puller.reset();
    http.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
};

// Started on first use; destroyed at exit, which stops the server.
Backend& backend() {
  static Backend instance;
  // A static initialiser runs once, so a failed start is not retried and later benchmarks see the
  // same null clients and error.
  static const bool started = instance.start();
  (void)started;
  return instance;
}

// `count` records across the tables: per script one title page, 20 scenes, 10 outlines and
// 10 characters; one project holds the scripts.
std::vector<sync::PushOperation> workspace(const std::string& userId, const std::string& tag,
                                           std::size_t count, common::Millis modifiedAt) {
  std::vector<sync::PushOperation> ops;
  const std::string projectId = "project-" + tag;
  ops.push_back(sync::PushOperation::upsert(
      "projects", "update",
      {{"id", projectId}, {"name", "Bench"}, {"isPrivate", true}, {"userId", userId},
       {"localModifiedAt", modifiedAt}, {"syncStatus", "pending"}}));
  // A full script adds 42 records. For a count of 1,000, the project and 23 full scripts make 967,
  // and the 24th script stops after its first character.
  for (int s = 0; ops.size() < count; ++s) {
    const std::string scriptId = "script-" + tag + "-" + std::to_string(s);
    ops.push_back(sync::PushOperation::upsert(
        "scripts", "update",
        {{"id", scriptId}, {"title", "Script " + std::to_string(s)}, {"projectId", projectId},
         {"content", std::string(4000, 'x')}, {"isCompressed", false}, {"originalSize", 4000},
         {"compressedSize", 4000}, {"localModifiedAt", modifiedAt}, {"syncStatus", "pending"}}));
    ops.push_back(sync::PushOperation::upsert(
        "script_metadata", "update",
        {{"id", "metadata-" + scriptId}, {"scriptId", scriptId}, {"title", "T"},
         {"author", "A"}, {"writtenBy", "W"}, {"localModifiedAt", modifiedAt}}));
    for (int i = 0; i < 20 && ops.size() < count; ++i) {
      ops.push_back(sync::PushOperation::upsert(
          "scenes", "update",
          {{"id", "scene-" + scriptId + "-" + std::to_string(i)}, {"number", i + 1},
           {"title", "INT. ROOM " + std::to_string(i) + " - DAY"}, {"excerpt", "Someone waits."},
           {"documentOrder", i}, {"scriptId", scriptId}, {"characterIds", {"char-a", "char-b"}},
           {"localModifiedAt", modifiedAt}}));
    }
    for (int i = 0; i < 10 && ops.size() < count; ++i) {
      ops.push_back(sync::PushOperation::upsert(
          "outlines", "update",
          {{"id", "outline-" + scriptId + "-" + std::to_string(i)}, {"level", 1 + i % 3},
           {"title", "Beat"}, {"documentOrder", i}, {"scriptId", scriptId},
           {"localModifiedAt", modifiedAt}}));
    }
    for (int i = 0; i < 10 && ops.size() < count; ++i) {
      ops.push_back(sync::PushOperation::upsert(
          "characters", "update",
          {{"id", "char-" + scriptId + "-" + std::to_string(i)}, {"name", "NAME " + std::to_string(i)},
           {"description", ""}, {"scriptId", scriptId}, {"localModifiedAt", modifiedAt}}));
    }
  }
  // The script and its metadata are added without a size check, so the list can be one too long:
  // with a count of 44 it reaches 45 and is cut back here.
  ops.resize(count);
  return ops;
}

void BM_BulkPush1000Records(benchmark::State& state) {
  Backend& b = backend();
  if (!b.client) {
    state.SkipWithError(b.error.c_str());
    return;
  }
  // Later than every earlier run's copy, so that each push is written rather than refused.
  static common::Millis modifiedAt = 1766000000000;
  std::size_t pushed = 0;
  for (auto _ : state) {
    // The tag is the same each round, so the ids repeat and later rounds push the same records
    // again. Building the list falls inside the timed loop.
    auto ops = workspace(b.userId, "push", 1000, ++modifiedAt);
    auto r = b.await<sync::SyncResult>(
        [&](auto done) { sync::bulkPush(*b.client, std::move(ops), done); });
    if (!r || !r->ok() || r->value().synced != 1000) {
      state.SkipWithError("push did not sync every record");
      return;
    }
    pushed += r->value().synced;
  }
  state.SetItemsProcessed(static_cast<int64_t>(pushed));
}
// Wall time is used because much of the work happens in the server process, which this process's
// CPU time would not show.
BENCHMARK(BM_BulkPush1000Records)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::rounds(5));

void BM_Pull10000Rows(benchmark::State& state) {
  Backend& b = backend();
  if (!b.puller) {
    state.SkipWithError(b.error.c_str());
    return;
  }
  // Static because the library may call this function more than once; it is set only after a
  // successful push, so the rows are seeded once, outside the timed loop.
  static bool seeded = false;
  if (!seeded) {
    auto r = b.await<sync::SyncResult>([&](auto done) {
      sync::bulkPush(*b.puller, workspace(b.pullerId, "pull", 10000, 1766000000000), done);
    });
    if (!r || !r->ok() || !r->value().success) {
      state.SkipWithError("seeding failed");
      return;
    }
    seeded = true;
  }
  std::size_t rows = 0;
  for (auto _ : state) {
    auto r = b.await<Json>(
        [&](auto done) { sync::pullChanges(*b.puller, b.pullerId, std::nullopt, done); });
    if (!r || !r->ok()) {
      state.SkipWithError("pull failed");
      return;
    }
    std::size_t n = 0;
    // Only array members count as rows; any other value in the reply is passed over.
    for (auto it = r->value().begin(); it != r->value().end(); ++it) {
      if (it->is_array()) n += it->size();
    }
    rows += n;
  }
  state.SetItemsProcessed(static_cast<int64_t>(rows));
  // The average per pull, so a pull that returned fewer rows than were seeded shows up in the
  // report.
  state.counters["rows"] = static_cast<double>(rows) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Pull10000Rows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::rounds(5));

// Needs no server: the operations are built once before timing, and DoNotOptimize keeps the unused
// mapping results from being optimised away.
void BM_MapRecordToRow(benchmark::State& state) {
  auto ops = workspace("user-1", "map", 1000, 1766000000000);
  for (auto _ : state) {
    for (const auto& op : ops) benchmark::DoNotOptimize(sync::mapRecordToRow(op.record()));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * ops.size()));
}
// One iteration maps all 1,000 records, so a time in microseconds reads as nanoseconds per record.
BENCHMARK(BM_MapRecordToRow)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
