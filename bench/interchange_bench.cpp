// Interchange measurements: the FDX reader on a file of almost 10 MB, statistics and page starts
// on a 200-page script, PDF drawing of a 120-page script, and the Fountain and FDX exports of a
// 200-page script's stored text with the import checks of its Fountain file (these run on the
// interface thread, so they are measured against a frame).
#include <benchmark/benchmark.h>

#include <string>

#include "common/log.h"
#include "editor/document.h"
#include "editor/nodes.h"
#include "editor/page_metrics.h"
#include "editor/stored_form.h"
#include "interchange/fdx_reader.h"
#include "interchange/fdx_writer.h"
#include "interchange/fountain_writer.h"
#include "interchange/import_check.h"
#include "interchange/pdf_writer.h"
#include "interchange/script_statistics.h"

namespace {

using namespace penlore;

// Both word tables are indexed modulo std::size, so words can be added or removed without touching
// sentence(). Doing so changes the generated text, though, and figures taken before and after no
// longer compare.
const char* kWords[] = {"the", "rain", "keeps", "falling", "on", "old", "roofs", "while", "Anna", "waits",
                        "for", "a", "train", "that", "never", "comes", "tonight", "again"};

// Words of scripts that need shaping or other faces: every line holding one is laid out by Pango.
const char* kOtherScriptWords[] = {"the", "rain", "雨", "火车", "שלום", "רכבת", "مطر", "قطار", "waits", "again"};

// Draws one generator step per word and leaves the advanced seed with the caller, so successive
// sentences differ while a whole script comes out the same in every run. Zero words would give
// just the full stop.
std::string sentence(unsigned& seed, int words, bool otherScripts = false) {
  std::string out;
  for (int i = 0; i < words; ++i) {
    // Unsigned arithmetic wraps by definition, which this generator relies on. Seed 7 becomes
    // 3429651764.
    seed = seed * 1103515245u + 12345u;
    if (i) out += ' ';
    // The low bits of such a generator repeat after short cycles, so the word is picked from the
    // upper half. 3429651764 >> 16 is 52332, and 52332 % 18 is 6, which makes "roofs" the first
    // word of the first action block.
    out += otherScripts ? kOtherScriptWords[(seed >> 16) % std::size(kOtherScriptWords)]
                        : kWords[(seed >> 16) % std::size(kWords)];
  }
  return out + ".";
}

// About 250 words and 15 blocks a page: scenes of a heading, action and a few speeches. With
// `otherScripts` the speeches mix Chinese, Hebrew and Arabic words into the English.
editor::Document screenplay(int pages, bool otherScripts = false) {
  editor::Document doc;
  // The fixed start makes two calls with the same arguments build the same script, so benchmarks
  // that each build their own still measure the same text.
  unsigned seed = 7;
  const char* names[] = {"ANNA", "BO", "CY", "DEE"};
  for (int p = 0; p < pages; ++p) {
    // Only 40 headings exist: page 40 is STATION 0 again, and a 200-page script uses each heading
    // five times.
    doc.appendBlock(editor::makeScriptParagraph(editor::ElementType::Heading,
                                                "INT. STATION " + std::to_string(p % 40) + " - NIGHT"));
    doc.appendBlock(editor::makeScriptParagraph(editor::ElementType::Action, sentence(seed, 45)));
    for (int s = 0; s < 4; ++s) {
      // The page number shifts who speaks first: page 0 opens with ANNA, page 1 with BO, and all
      // four speak once on each page.
      doc.appendBlock(editor::makeScriptParagraph(editor::ElementType::Character, names[(p + s) % 4]));
      if (s == 1) doc.appendBlock(editor::makeScriptParagraph(editor::ElementType::Parenthetical, "(quietly)"));
      // The flag reaches dialogue alone. Action blocks stay English, so a script with other
      // scripts still holds plain text between its speeches.
      doc.appendBlock(editor::makeScriptParagraph(editor::ElementType::Dialogue, sentence(seed, 28, otherScripts)));
    }
    doc.appendBlock(editor::makeScriptParagraph(editor::ElementType::Action, sentence(seed, 40)));
    doc.appendBlock(editor::makeScriptParagraph(editor::ElementType::Transition, "CUT TO:"));
  }
  return doc;
}

// Ignores the document and lists by hand what screenplay() writes: the 40 headings, the 40
// stations in them and the four names. A change to the names or the 40 there has to be repeated
// here, or the lists stop matching the text.
interchange::StatisticsInputs entitiesOf(const editor::Document&) {
  interchange::StatisticsInputs in;
  for (int i = 0; i < 40; ++i) in.scenes.push_back({"INT. STATION " + std::to_string(i) + " - NIGHT"});
  for (const char* n : {"ANNA", "BO", "CY", "DEE"}) in.characters.push_back({n, n, ""});
  for (int i = 0; i < 40; ++i) in.locations.push_back({"l", "STATION " + std::to_string(i), ""});
  return in;
}

void BM_FdxRead10MB(benchmark::State& state) {
  common::LogCapture quiet;
  // Grow to just under the 10 MB limit.
  const editor::Document chunk = screenplay(20);
  const std::size_t chunkBytes = interchange::documentToFdx(&chunk, nullptr).size();
  // A chunk exported alone carries its own file wrapper, so its size slightly overstates what it
  // adds to the big file. Together with the 200,000 bytes held back and the division rounding
  // down, this keeps the result under the reader's limit.
  const std::size_t chunks = (interchange::kMaxFdxFileSize - 200000) / chunkBytes;
  editor::Document big;
  for (std::size_t i = 0; i < chunks; ++i) {
    for (const auto& b : chunk.blocks()) {
      editor::Block copy = *b;
      // The same blocks are copied once per chunk, so the key is cleared to keep one key from
      // entering the document many times over.
      copy.key = 0;
      big.appendBlock(std::move(copy));
    }
  }
  const std::string fdx = interchange::documentToFdx(&big, nullptr);
  for (auto _ : state) {
    auto result = interchange::importFdx("big.fdx", fdx);
    benchmark::DoNotOptimize(result.content.data());
    if (!result.success) state.SkipWithError("import failed");
  }
  // Counted in units of 1,048,576 bytes: a file of 10,000,000 bytes shows as 9.54.
  state.counters["MB"] = static_cast<double>(fdx.size()) / 1048576.0;
}
BENCHMARK(BM_FdxRead10MB)->Unit(benchmark::kMillisecond);

void BM_Statistics200PagesDocument(benchmark::State& state) {
  editor::Document doc = screenplay(200);
  auto entities = entitiesOf(doc);
  for (auto _ : state) benchmark::DoNotOptimize(interchange::computeStatistics(&doc, entities).totalWords);
  state.counters["blocks"] = static_cast<double>(doc.size());
}
BENCHMARK(BM_Statistics200PagesDocument)->Unit(benchmark::kMillisecond);

// Same script and entities as the benchmark above, but starting from the stored text. The
// difference between the two times is the cost of working from text rather than from a document at
// hand.
void BM_Statistics200PagesStoredText(benchmark::State& state) {
  editor::Document doc = screenplay(200);
  const std::string content = editor::writeStoredDocument(doc);
  auto entities = entitiesOf(doc);
  for (auto _ : state)
    benchmark::DoNotOptimize(
        interchange::computeStatistics(std::optional<std::string_view>(content), entities).totalWords);
  state.counters["KB"] = static_cast<double>(content.size()) / 1024.0;
}
BENCHMARK(BM_Statistics200PagesStoredText)->Unit(benchmark::kMillisecond);

void BM_PageStarts200Pages(benchmark::State& state) {
  editor::Document doc = screenplay(200);
  for (auto _ : state) benchmark::DoNotOptimize(editor::calculatePageStarts(doc).size());
}
BENCHMARK(BM_PageStarts200Pages)->Unit(benchmark::kMillisecond);

// Passes a title page, while the benchmark with other scripts passes none, so their times differ
// by that as well as by the wording of the speeches.
void BM_Pdf120Pages(benchmark::State& state) {
  editor::Document doc = screenplay(120);
  interchange::TitlePage page;
  page.title = "Bench";
  for (auto _ : state) {
    auto pdf = interchange::renderScreenplayPdf(doc, &page);
    if (!pdf) state.SkipWithError("pdf failed");
    benchmark::DoNotOptimize(pdf->data());
  }
}
BENCHMARK(BM_Pdf120Pages)->Unit(benchmark::kMillisecond);

// Six of the ten words in the mixed table are not Latin, so a 28-word speech holds about 17 of
// them and practically every speech needs Pango.
void BM_Pdf120PagesWithOtherScripts(benchmark::State& state) {
  editor::Document doc = screenplay(120, true);
  for (auto _ : state) {
    auto pdf = interchange::renderScreenplayPdf(doc, nullptr);
    if (!pdf) state.SkipWithError("pdf failed");
    benchmark::DoNotOptimize(pdf->data());
  }
}
BENCHMARK(BM_Pdf120PagesWithOtherScripts)->Unit(benchmark::kMillisecond);

void BM_FountainExport200PagesStoredText(benchmark::State& state) {
  // The document is a temporary that is gone after this statement. The loop has only the stored
  // text to work from, so the export's time includes reading it.
  const std::string content = editor::writeStoredDocument(screenplay(200));
  for (auto _ : state) {
    auto text = interchange::fountainTextOfContent(content, nullptr);
    if (!text) state.SkipWithError("export failed");
    benchmark::DoNotOptimize(text->size());
  }
}
BENCHMARK(BM_FountainExport200PagesStoredText)->Unit(benchmark::kMillisecond);

void BM_FdxExport200PagesStoredText(benchmark::State& state) {
  const std::string content = editor::writeStoredDocument(screenplay(200));
  for (auto _ : state) {
    auto text = interchange::fdxTextOfContent(content, nullptr);
    if (!text) state.SkipWithError("export failed");
    benchmark::DoNotOptimize(text->size());
  }
}
BENCHMARK(BM_FdxExport200PagesStoredText)->Unit(benchmark::kMillisecond);

// The Fountain text is exported once before the loop, which leaves only the check in the measured
// time.
void BM_ImportCheck200PagesFountain(benchmark::State& state) {
  const std::string content = editor::writeStoredDocument(screenplay(200));
  const std::string fountain = interchange::fountainTextOfContent(content, nullptr).value();
  for (auto _ : state) benchmark::DoNotOptimize(interchange::refuseImportBytes(fountain).has_value());
  state.counters["KB"] = static_cast<double>(fountain.size()) / 1024.0;
}
BENCHMARK(BM_ImportCheck200PagesFountain)->Unit(benchmark::kMicrosecond);

}  // namespace

// The library's own main, not bench::runBenchmarks: BENCH_SMOKE is not read here, so short rounds
// have to come from the command line, and a benchmark that gave up shows in the output but not in
// the exit status.
BENCHMARK_MAIN();
