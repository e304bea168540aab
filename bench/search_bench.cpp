// Search across 100 scripts of 120 pages each, stored compressed as the script store keeps them,
// beside a plain substring scan of the same stored texts (decompressed, folded to lower case,
// searched) in the same run. The rare phrase stands only at the end of the last script, so its
// first page of results needs every script read; the common word fills a page from the first
// scripts. The plain search is the first one on a cold index (texts prepared in parallel batches);
// "Indexed" is every search after the start-up warm-up (and every later one): the scripts' texts
// kept between searches, read again only when a script changes.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <memory>
#include <unistd.h>

#include "bench/bench_rounds.h"
#include "bench/screenplay_generator.h"
#include "bench/workspace_seed.h"
#include "common/scheduler.h"
#include "common/search_text.h"
#include "editor/nodes.h"
#include "editor/stored_form.h"
#include "store/content_manager.h"
#include "store/database.h"
#include "store/search_index.h"
#include "store/search_service.h"
#include "workspace/search_warm_up.h"
#include "workspace/worker_threads.h"

namespace {

using namespace penlore;
using nlohmann::json;
using bench::broken;

constexpr std::size_t kBlocks120Pages = 1800;
constexpr int kScripts = 100;
constexpr const char* kUser = "user-bench";
constexpr const char* kRarePhrase = "amber lighthouse";
constexpr const char* kCommonWord = "harbour";

struct SearchWorkspace {
  SearchWorkspace() {
    dir = std::filesystem::temp_directory_path() / ("penlore-search-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    auto opened = store::Database::open(dir, clock);
    if (!opened) throw std::runtime_error(opened.errorMessage());
    db = std::move(opened.value());
    bench::seedWorkspace(*db, kUser, {1, kScripts, 0, 0});
    auto scripts = db->find("scripts");
    if (!scripts) throw std::runtime_error(scripts.errorMessage());
    int n = 0;
    for (json script : scripts.value()) {
      editor::Document doc = bench::generateScreenplay(kBlocks120Pages);
      const bool last = ++n == kScripts;
      doc.appendBlock(editor::makeScriptParagraph(editor::ElementType::Action,
                                                  last ? std::string("The ") + kRarePhrase + " goes dark."
                                                       : "Script " + std::to_string(n) + " ends here."));
      store::CompressedContent packed = store::compressContent(editor::writeStoredDocument(doc));
      script["content"] = packed.content;
      script["isCompressed"] = packed.isCompressed;
      if (!db->upsert("scripts", script)) throw std::runtime_error("seeding the contents failed");
    }
  }
  ~SearchWorkspace() {
    db.reset();
    std::filesystem::remove_all(dir);
  }

  common::ManualScheduler clock;
  std::filesystem::path dir;
  std::unique_ptr<store::Database> db;
};

SearchWorkspace& workspace() {
  static SearchWorkspace shared;
  return shared;
}

store::SearchOptions dialogOptions() {
  store::SearchOptions options;
  options.limit = 30;
  return options;
}

void searchOnce(benchmark::State& state, store::SearchIndex* index, const char* query, std::size_t expected) {
  auto results = store::searchScripts(*workspace().db, index, query, kUser, dialogOptions());
  if (results.size() != expected) broken(state, "unexpected number of hits: " + std::to_string(results.size()));
  benchmark::DoNotOptimize(results);
}

void BM_SearchRarePhrase(benchmark::State& state) {
  workspace();
  for (auto _ : state) searchOnce(state, nullptr, kRarePhrase, 1);
}
BENCHMARK(BM_SearchRarePhrase)->Unit(benchmark::kMillisecond)->Iterations(bench::rounds(10));

void BM_SearchRarePhraseIndexed(benchmark::State& state) {
  workspace();
  store::SearchIndex index(*workspace().db);
  searchOnce(state, &index, kRarePhrase, 1);  // fills the index
  for (auto _ : state) searchOnce(state, &index, kRarePhrase, 1);
}
BENCHMARK(BM_SearchRarePhraseIndexed)->Unit(benchmark::kMillisecond)->Iterations(bench::rounds(10));

// The loop's share of one warm-up step: eight scripts' stored contents read (their
// decompression and numbering run on a worker thread).
void BM_WarmUpStepReadsOnTheLoop(benchmark::State& state) {
  auto& db = *workspace().db;
  const auto ids = store::searchableScriptIds(db, kUser);
  if (ids.size() != static_cast<std::size_t>(kScripts)) return broken(state, "the scripts are not all searchable");
  std::size_t next = 0;
  for (auto _ : state) {
    for (int i = 0; i < 8; ++i) {
      if (!store::readStoredScriptContent(db, ids[next++ % ids.size()])) broken(state, "a content was not read");
    }
  }
}
BENCHMARK(BM_WarmUpStepReadsOnTheLoop)->Unit(benchmark::kMillisecond)->Iterations(bench::rounds(25));

// Runs posted work on the manual clock and times each piece (the loop's share of the warm-up).
class TimedLoop final : public common::Scheduler {
 public:
  explicit TimedLoop(common::ManualScheduler& clock) : clock_(clock) {}
  common::Millis now() const override { return clock_.now(); }
  void post(std::function<void()> fn) override {
    clock_.post([this, fn = std::move(fn)] {
      const auto begin = std::chrono::steady_clock::now();
      fn();
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
      totalMs += ms;
      longestMs = std::max(longestMs, ms);
    });
  }
  common::TimerId after(common::Millis delay, std::function<void()> fn) override {
    return clock_.after(delay, std::move(fn));
  }
  bool cancel(common::TimerId id) override { return clock_.cancel(id); }
  double totalMs = 0;
  double longestMs = 0;

 private:
  common::ManualScheduler& clock_;
};

// The whole start-up warm-up of the 100 scripts with its worker thread, from its first step to
// the last text in the index (wall time); "loop_ms" is the part spent in the loop's steps and
// "longest_step_ms" the longest of them (the budget is a 16 ms frame).
void BM_StartUpWarmUp(benchmark::State& state) {
  auto& ws = workspace();
  TimedLoop loop(ws.clock);
  for (auto _ : state) {
    store::SearchIndex index(*ws.db);
    workspace::WorkerThreads threads;
    workspace::SearchWarmUp warm(loop, *ws.db, index,
                                 [&threads](std::function<void()> work) { threads.run(std::move(work)); });
    warm.start(kUser);
    ws.clock.advance(workspace::kSearchWarmDelayMs);
    while (warm.running()) {
      ws.clock.runPending();
      std::this_thread::yield();
    }
    if (index.size() != static_cast<std::size_t>(kScripts)) broken(state, "not every script was prepared");
  }
  state.counters["loop_ms"] = benchmark::Counter(loop.totalMs / static_cast<double>(state.iterations()));
  state.counters["longest_step_ms"] = loop.longestMs;
}
BENCHMARK(BM_StartUpWarmUp)->Unit(benchmark::kMillisecond)->Iterations(bench::rounds(5))->UseRealTime();

void BM_SearchCommonWord(benchmark::State& state) {
  workspace();
  for (auto _ : state) searchOnce(state, nullptr, kCommonWord, 30);
}
BENCHMARK(BM_SearchCommonWord)->Unit(benchmark::kMillisecond)->Iterations(bench::rounds(10));

// The reference: every stored text of the user's scripts read, decompressed, folded and searched
// for the phrase, with no document reading, numbering or results.
void BM_PlainSubstringScan(benchmark::State& state) {
  auto& db = *workspace().db;
  const std::string needle = common::searchLowerCase(kRarePhrase);
  for (auto _ : state) {
    std::size_t found = 0;
    auto scripts = db.find("scripts");
    if (!scripts) return broken(state, scripts.errorMessage());
    for (const json& script : scripts.value()) {
      const std::string stored = script.value("content", "");
      std::string plain;
      if (script.value("isCompressed", false)) {
        auto unpacked = store::decompressContent(stored);
        if (!unpacked) return broken(state, "a stored text did not decompress");
        plain = std::move(unpacked->content);
      } else {
        plain = stored;
      }
      if (common::searchLowerCase(plain).find(needle) != std::string::npos) ++found;
    }
    if (found != 1) broken(state, "the phrase was not found once");
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_PlainSubstringScan)->Unit(benchmark::kMillisecond)->Iterations(bench::rounds(10));

}  // namespace

int main(int argc, char** argv) { return penlore::bench::runBenchmarks(argc, argv); }
