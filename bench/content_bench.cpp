// Content work on long scripts: LZ-String compression of stored documents (100 KB and 1 MB),
// entity extraction and plain-text conversion of a 200-page screenplay (3000 blocks).
// With PENLORE_LZ_DOC_DIR set, the documents are also written there so bench/lz_string.sh can
// time the reference package on exactly the same input.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "bench/screenplay_generator.h"
#include "common/log.h"
#include "common/utf8.h"
#include "editor/entity_calculator.h"
#include "editor/stored_form.h"
#include "editor/text_to_document.h"
#include "store/content_manager.h"
#include "store/lz_string.h"

namespace {

using namespace penlore;

// A stored document of about `bytes` bytes.
const std::string& storedDocument(std::size_t bytes) {
  // Keyed by the requested size, so each document is generated once. References into a std::map
  // survive later insertions, which lets callers hold one document while another is added.
  static std::map<std::size_t, std::string> cache;
  auto& doc = cache[bytes];
  if (doc.empty()) {
    // A first guess of 150 bytes a block: 100 KB (102400 bytes) starts at 682 blocks.
    std::size_t blocks = bytes / 150;
    while (true) {
      doc = editor::writeStoredDocument(bench::generateScreenplay(blocks));
      if (doc.size() >= bytes) break;
      // Grows by a tenth and tries again, for example 682, then 751. The extra 1 keeps the loop
      // moving when blocks / 10 is 0. The result is therefore at least the requested size, not
      // exactly it.
      blocks += blocks / 10 + 1;
    }
  }
  return doc;
}

const std::string& screenplay200Pages() {
  static const std::string doc = editor::writeStoredDocument(bench::generateScreenplay(3000));
  return doc;
}

// The same screenplay as Fountain text.
const std::string& fountain200Pages() {
  // The lambda runs on the first call only; later calls return the same text.
  static const std::string text = [] {
    editor::Document doc = bench::generateScreenplay(3000);
    std::string out;
    for (std::size_t i = 0; i < doc.size(); ++i) {
      const editor::Block& b = doc.block(i);
      // A block without a script type is written as action.
      const std::string type = b.scriptType.value_or("action");
      bool speech = type == "dialogue" || type == "parenthetical";
      bool nextSpeech = i + 1 < doc.size() &&
                        (doc.block(i + 1).scriptType == "dialogue" ||
                         doc.block(i + 1).scriptType == "parenthetical");
      out += b.text();
      out += "\n";
      // A blank line ends each element except where the next one belongs to it. A character cue is
      // followed directly by its speech, and a parenthetical directly by its dialogue; the last
      // part of the speech then gets the blank line. A blank after the cue would cut the name off
      // from its words.
      if (!(type == "character" || (speech && nextSpeech))) out += "\n";
    }
    return out;
  }();
  return text;
}

void BM_CompressToUTF16(benchmark::State& state) {
  const std::string& doc = storedDocument(static_cast<std::size_t>(state.range(0)));
  // Converted before the loop, so only the compression is timed.
  std::u16string units = common::utf8ToUtf16(doc);
  std::size_t packed = 0;
  for (auto _ : state) {
    std::u16string out = store::compressToUTF16(units);
    packed = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  // Both sizes are counted in UTF-16 units of two bytes, so 0.5 means half the units. The
  // throughput below is based on the UTF-8 length of the document instead.
  state.counters["ratio"] = static_cast<double>(packed * 2) / static_cast<double>(units.size() * 2);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_CompressToUTF16)->Arg(100 * 1024)->Arg(1024 * 1024)->Unit(benchmark::kMillisecond);

void BM_DecompressFromUTF16(benchmark::State& state) {
  const std::string& doc = storedDocument(static_cast<std::size_t>(state.range(0)));
  // Packed once outside the loop; the timing covers unpacking alone.
  std::u16string packed = store::compressToUTF16(common::utf8ToUtf16(doc));
  for (auto _ : state) {
    auto out = store::decompressFromUTF16(packed);
    benchmark::DoNotOptimize(out->data());
  }
}
BENCHMARK(BM_DecompressFromUTF16)->Arg(100 * 1024)->Arg(1024 * 1024)->Unit(benchmark::kMillisecond);

// The whole save path of the content: UTF-8 in, stored text and sizes out.
void BM_StoreContent(benchmark::State& state) {
  common::LogCapture quiet;
  const std::string& doc = storedDocument(static_cast<std::size_t>(state.range(0)));
  store::ContentManager manager;
  for (auto _ : state) {
    auto stored = manager.storeContent("script", doc);
    benchmark::DoNotOptimize(stored.content.data());
  }
}
BENCHMARK(BM_StoreContent)->Arg(1024 * 1024)->Unit(benchmark::kMillisecond);

void BM_CalculateEntities200Pages(benchmark::State& state) {
  common::LogCapture quiet;
  const std::string& doc = screenplay200Pages();
  for (auto _ : state) {
    auto lists = editor::calculateEntities(doc, "script-1b9d6bcd-bbf");
    benchmark::DoNotOptimize(lists.scenes.data());
  }
  state.counters["KB"] = static_cast<double>(doc.size()) / 1024.0;
}
BENCHMARK(BM_CalculateEntities200Pages)->Unit(benchmark::kMillisecond);

void BM_TextToDocument200Pages(benchmark::State& state) {
  const std::string& text = fountain200Pages();
  std::size_t blocks = 0;
  for (auto _ : state) {
    std::string stored = editor::textToDocument(text);
    benchmark::DoNotOptimize(stored.data());
    // Despite its name, this holds the byte length of the text, which the KB counter divides by
    // 1024.
    blocks = text.size();
  }
  state.counters["KB"] = static_cast<double>(blocks) / 1024.0;
}
BENCHMARK(BM_TextToDocument200Pages)->Unit(benchmark::kMillisecond);

}  // namespace

// Written out instead of using BENCHMARK_MAIN because the documents have to be exported before any
// benchmark runs.
int main(int argc, char** argv) {
  if (const char* dir = std::getenv("PENLORE_LZ_DOC_DIR")) {
    std::filesystem::create_directories(dir);
    for (std::size_t size : {std::size_t{100 * 1024}, std::size_t{1024 * 1024}}) {
      // The names carry the requested size, doc_102400.json and doc_1048576.json, not the actual
      // length. The stream is a temporary, so each file is flushed and closed at the end of the
      // statement. The cache in storedDocument then hands the same text to the benchmarks.
      std::ofstream(std::filesystem::path(dir) / ("doc_" + std::to_string(size) + ".json"),
                    std::ios::binary)
          << storedDocument(size);
    }
  }
  benchmark::Initialize(&argc, argv);
  // Initialize has removed the flags it knows; anything left over stops the run with exit code 1,
  // after the export has been done.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
