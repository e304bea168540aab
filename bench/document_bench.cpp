// Loading and writing the stored form of a 200-page screenplay (about 3,000 blocks), against a
// plain parse-and-dump of the same text by the general JSON library.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "bench/screenplay_generator.h"
#include "editor/stored_form.h"

namespace {

using namespace penlore;

// Generated on the first call and kept, so every benchmark here works on the same text.
const std::string& content() {
  static const std::string text = editor::writeStoredDocument(bench::generateScreenplay(3000));
  return text;
}

void BM_StoredForm_Read(benchmark::State& state) {
  for (auto _ : state) {
    // The document is local to the loop body, so freeing it is part of the measured time.
    auto doc = editor::readStoredDocument(content());
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * content().size()));
}
BENCHMARK(BM_StoredForm_Read)->Unit(benchmark::kMillisecond);

void BM_StoredForm_Write(benchmark::State& state) {
  // Read once before the loop, which leaves only the writing to be timed.
  auto doc = editor::readStoredDocument(content());
  for (auto _ : state) {
    std::string out = editor::writeStoredDocument(*doc);
    benchmark::DoNotOptimize(out);
  }
  // Counts the length of the source text, as the read benchmark does, so the two rates share one
  // base.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * content().size()));
}
BENCHMARK(BM_StoredForm_Write)->Unit(benchmark::kMillisecond);

// The full round trip, to be set against the separate read and write times.
void BM_StoredForm_ReadAndWrite(benchmark::State& state) {
  for (auto _ : state) {
    auto doc = editor::readStoredDocument(content());
    std::string out = editor::writeStoredDocument(*doc);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_StoredForm_ReadAndWrite)->Unit(benchmark::kMillisecond);

void BM_GenericJson_Parse(benchmark::State& state) {
  for (auto _ : state) {
    auto value = nlohmann::json::parse(content());
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_GenericJson_Parse)->Unit(benchmark::kMillisecond);

void BM_GenericJson_Dump(benchmark::State& state) {
  // ordered_json keeps object keys in the order of the text, whereas plain json would sort them,
  // so the dump writes the keys in the order of the stored form.
  auto value = nlohmann::ordered_json::parse(content());
  for (auto _ : state) {
    std::string out = value.dump();
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_GenericJson_Dump)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
