// The statistics dialog's recalculation in the core on a 200-page script (3,000 blocks): the
// figures computed from the stored document text and the extracted lists, as the dialog gets
// them after a change (JSON included), beside the computation on an already read document. The
// goal is a recalculation under 5 ms.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/bench_rounds.h"
#include "bench/screenplay_generator.h"
#include "editor/entity_calculator.h"
#include "editor/stored_form.h"
#include "interchange/script_statistics.h"

namespace {

using namespace penlore;

constexpr std::size_t kBlocksOf200Pages = 3000;

struct Setup {
  editor::Document document = bench::generateScreenplay(kBlocksOf200Pages);
  std::string content = editor::writeStoredDocument(document);
  interchange::StatisticsInputs inputs;

  Setup() {
    editor::EntityLists entities = editor::calculateEntities(content, "bench-script");
    for (const auto& scene : entities.scenes) inputs.scenes.push_back({scene.title});
    for (const auto& c : entities.characters) inputs.characters.push_back({c.id, c.name, c.color});
    for (const auto& l : entities.locations) inputs.locations.push_back({l.id, l.name, l.color});
  }
};

// What the feed does after a change: read the text, compute, write the answer.
void BM_Statistics_Recompute200Pages(benchmark::State& state) {
  Setup s;
  std::size_t pages = 0;
  for (auto _ : state) {
    auto stats = interchange::computeStatistics(std::optional<std::string_view>(s.content), s.inputs);
    std::string json = interchange::statisticsToJson(stats);
    pages = stats.pages;
    benchmark::DoNotOptimize(json);
  }
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["scenes"] = static_cast<double>(s.inputs.scenes.size());
}
BENCHMARK(BM_Statistics_Recompute200Pages)->Unit(benchmark::kMicrosecond);

// The gathering alone, on a document already in memory.
void BM_Statistics_Gather200Pages(benchmark::State& state) {
  Setup s;
  for (auto _ : state) {
    auto stats = interchange::computeStatistics(&s.document, s.inputs);
    benchmark::DoNotOptimize(stats);
  }
}
BENCHMARK(BM_Statistics_Gather200Pages)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return bench::runBenchmarks(argc, argv); }
