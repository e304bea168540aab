/*
 * Checks the screenplay PDF export from the outside: documents built in memory are rendered,
 * written to a temporary folder, and read back with the command line tools pdftotext, pdffonts and
 * pdfinfo. Small helpers turn the tools' output into words with boxes, page counts and font flags,
 * which the tests compare with positions in points measured from the top left of the page. Tests
 * that need other fonts build a private fontconfig setup and hand it to the renderer. The last two
 * tests drive the background job, where work finishes first and its callbacks arrive only once the
 * test runs the scheduler.
 */
#include "interchange/pdf_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "common/log.h"
#include "editor/stored_form.h"
#include "interchange/script_export.h"
#include "interchange/tests/test_documents.h"

namespace penlore::interchange {
namespace {

using testing::docOf;
using testing::El;
namespace fs = std::filesystem;

// Returns what the command prints on standard output. The exit status is dropped and a pipe that
// can't be opened gives an empty string, so a failing tool shows up as a failed comparison in the
// test and not as an error here.
std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  ::pclose(pipe);
  return out;
}

// One word and its box in points, with y growing down the page. Pages count from 1.
struct Word {
  int page;
  double xMin, yMin, xMax, yMax;
  std::string text;
};

// Reads every word back with its box, as poppler sees the file.
std::vector<Word> wordsOf(const fs::path& pdf) {
  std::string html = run("pdftotext -bbox '" + pdf.string() + "' - 2>/dev/null");
  std::vector<Word> words;
  // Goes to 1 at the first page tag, before any word is read, which leaves 0 free to mean "any
  // page" in find().
  int page = 0;
  std::regex wordRe(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
  std::size_t pos = 0;
  while (true) {
    std::size_t nextPage = html.find("<page ", pos);
    std::size_t nextWord = html.find("<word ", pos);
    if (nextWord == std::string::npos) break;
    // Whichever tag comes first decides the step. A page tag ahead of the next word only raises
    // the counter, so a page without words is still counted and the words after it keep their
    // right page number.
    if (nextPage != std::string::npos && nextPage < nextWord) {
      ++page;
      pos = nextPage + 1;
      continue;
    }
    std::size_t end = html.find("</word>", nextWord);
    std::smatch m;
    std::string chunk = html.substr(nextWord, end + 7 - nextWord);
    // A word whose tag doesn't fit the pattern, such as one with a negative coordinate, is skipped
    // without a message.
    if (std::regex_match(chunk, m, wordRe))
      words.push_back({page, std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4]), m[5]});
    pos = end;
  }
  return words;
}

// JetBrains Mono's box reaches 1.02 em above the baseline and 0.3 em below it.
double baselineOf(const Word& w) { return w.yMax - 0.3 * (w.yMax - w.yMin) / 1.32; }

// Gives -1 when pdfinfo prints no page count, for example because the file was never written. The
// caller's comparison then fails instead of std::stoi throwing on an empty match.
int pageCount(const fs::path& pdf) {
  std::smatch m;
  std::string info = run("pdfinfo '" + pdf.string() + "' 2>/dev/null");
  return std::regex_search(info, m, std::regex(R"(Pages:\s+(\d+))")) ? std::stoi(m[1]) : -1;
}

// Returns the first exact match in pdftotext's order, or null. The pointer leads into `words`, so
// the vector must outlive it and stay unchanged.
const Word* find(const std::vector<Word>& words, const std::string& text, int page = 0) {
  for (const auto& w : words)
    if (w.text == text && (page == 0 || w.page == page)) return &w;
  return nullptr;
}

// pdftotext wraps right-to-left runs in embedding marks (U+202A to U+202E); the words are what count.
std::string withoutBidiControls(std::string text) {
  static const std::regex controls("\xE2\x80[\xAA-\xAE]");
  return std::regex_replace(text, controls, "");
}

// The emb column of every font pdffonts lists.
std::vector<std::string> embeddedColumn(const std::string& pdffonts) {
  std::vector<std::string> flags;
  // Matches the end of a row: the three yes/no columns emb, sub and uni, then the object number
  // and generation. The header and the dashed rule don't end that way and drop out by themselves.
  std::regex row(R"((yes|no)\s+(yes|no)\s+(yes|no)\s+\d+\s+\d+\s*$)");
  std::istringstream lines(pdffonts);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_search(line, m, row)) flags.push_back(m[1]);
  }
  return flags;
}

// The word holding `letter` whose box spans the baseline y.
const Word* wordWith(const std::vector<Word>& words, const std::string& letter, double y) {
  for (const auto& w : words)
    if (w.text.find(letter) != std::string::npos && w.yMin < y && y < w.yMax) return &w;
  return nullptr;
}

// The smallest xMin among the words whose box spans y. With no word there it stays 1e9, far from
// any expected edge, so an empty line fails the check.
double leftEdgeOfLine(const std::vector<Word>& words, double y) {
  double left = 1e9;
  for (const auto& w : words)
    if (w.yMin < y && y < w.yMax) left = std::min(left, w.xMin);
  return left;
}

// Gives each test a folder of its own, named after the test, so that tests running side by side
// don't touch each other's files.
class PdfExport : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("penlore-pdf-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what an aborted run may have left behind. Old files would change the numbered names
    // and break the check that the folder is empty.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path writePdf(const editor::Document& doc, const TitlePage* page, const std::string& name) {
    auto pdf = renderScreenplayPdf(doc, page);
    EXPECT_TRUE(pdf.ok()) << (pdf.ok() ? "" : pdf.errorMessage());
    auto path = dir_ / name;
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // an outside tool opens it. After a failed render the path is returned all the same, but no
    // file exists there.
    if (pdf.ok()) std::ofstream(path, std::ios::binary) << *pdf;
    return path;
  }
  fs::path dir_;
};

TEST_F(PdfExport, ElementsStandAtTheirIndentAndBaseline) {
  using namespace editor::format_bits;
  auto doc = docOf({{"heading", "INT. HOUSE"}, {"action", "Rain falls."}, {"character", "ANNA"},
                    {"parenthetical", "(softly)"}, {"dialogue", "Stay."}, {"transition", "CUT TO:"},
                    {"action", "Bold", kBold}, {"action", "Slanted", kItalic | kUnderline},
                    {"action", "Both", kBold | kItalic}});
  auto path = writePdf(doc, nullptr, "layout.pdf");
  auto words = wordsOf(path);
  // Blocks stand 18 points apart, while a parenthetical or dialogue follows only 12 below the line
  // before it: ANNA at 108, (softly) at 120, Stay. at 132. The transition is indented and not
  // flushed right: CUT TO: has 7 characters of 7.2 points, so ending at 540 it would start at
  // 489.6 instead of 396.
  struct Expect {
    const char* word;
    double x, baseline;
  } expected[] = {{"INT.", 108, 72},     {"Rain", 108, 90},   {"ANNA", 252, 108}, {"(softly)", 216, 120},
                  {"Stay.", 180, 132},   {"CUT", 396, 150},   {"Bold", 108, 168}, {"Slanted", 108, 186},
                  {"Both", 108, 204}};
  for (const auto& e : expected) {
    const Word* w = find(words, e.word);
    ASSERT_NE(w, nullptr) << e.word;
    EXPECT_NEAR(w->xMin, e.x, 1.0) << e.word;
    EXPECT_NEAR(baselineOf(*w), e.baseline, 1.0) << e.word;
  }
  // All four faces are embedded as subsets.
  std::string fonts = run("pdffonts '" + path.string() + "'");
  // The trailing space matters. Without it, JetBrainsMono-BoldItalic would satisfy the search for
  // JetBrainsMono-Bold and a missing bold face would go unnoticed.
  for (const char* face : {"JetBrainsMono-Regular ", "JetBrainsMono-Bold ", "JetBrainsMono-Italic ", "JetBrainsMono-BoldItalic "})
    EXPECT_NE(fonts.find(face), std::string::npos) << face << "\n" << fonts;
  std::regex embedded(R"(JetBrainsMono-\S+\s+TrueType\S*\s+\S+\s+yes\s+yes)");
  EXPECT_TRUE(std::regex_search(fonts, embedded)) << fonts;
  // The pattern above is satisfied by a single font. This covers the rest: a "no" in the emb, sub
  // or uni column of any row fails the test.
  EXPECT_EQ(fonts.find(" no "), std::string::npos) << fonts;
}

TEST_F(PdfExport, OtherScriptsReadBackAndRunInTheirOwnDirection) {
  const std::string chinese = "他们在雨中等待火车。";
  const std::string hebrew = "שלום חבר";  // first letter ש, last ר
  const std::string arabic = "مرحبا بك";  // first letter م, last ك
  // A Latin line that holds one Hebrew word is laid out whole; its Latin letters keep the grid.
  const std::string mixed = "Rain falls on the old roofs of the station again " + hebrew;
  auto doc = docOf({{"action", "Rain falls."}, {"action", chinese}, {"dialogue", hebrew}, {"action", arabic},
                    {"action", mixed}});
  auto path = writePdf(doc, nullptr, "scripts.pdf");

  const std::string text = withoutBidiControls(run("pdftotext '" + path.string() + "' -"));
  for (const auto& line : {std::string("Rain falls."), chinese, hebrew, arabic, mixed})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;

  // Baselines 72, 90, 102 (dialogue, indented to 180), 120 and 138: the grid of Latin text.
  const auto words = wordsOf(path);
  // Other scripts keep the left edge of their element. The Hebrew dialogue still begins at 180 and
  // the Arabic action at 108, although their words run from right to left within the line.
  EXPECT_NEAR(leftEdgeOfLine(words, 90), 108, 1.5);
  EXPECT_NEAR(leftEdgeOfLine(words, 102), 180, 1.5);
  EXPECT_NEAR(leftEdgeOfLine(words, 120), 108, 1.5);
  const Word* again = wordWith(words, "again", 138);
  ASSERT_NE(again, nullptr);
  // The text before "again" is ASCII, so its byte offset is also its column: 43, giving 108 + 7.2
  // * 43 = 417.6. The tolerance is tight because an error of only 0.003 points per letter would
  // add up to more than 0.1 by then.
  EXPECT_NEAR(again->xMin, 108 + 7.2 * static_cast<double>(mixed.find("again")), 0.1);
  struct Rtl {
    const char *first, *last;
    double y;
  } rtl[] = {{"ש", "ר", 102}, {"م", "ك", 120}};
  // Each pair of letters lies in the first and the last word of its line, so comparing the two
  // boxes shows the reading direction. The y value is needed because the Hebrew words occur again
  // in the mixed line at 138.
  for (const auto& line : rtl) {
    const Word* first = wordWith(words, line.first, line.y);
    const Word* last = wordWith(words, line.last, line.y);
    ASSERT_TRUE(first && last) << line.first;
    EXPECT_GT(first->xMin, last->xMin) << line.first << " should stand right of " << line.last;
  }

  const std::string fonts = run("pdffonts '" + path.string() + "'");
  const auto embedded = embeddedColumn(fonts);
  EXPECT_FALSE(embedded.empty()) << fonts;
  for (const auto& emb : embedded) EXPECT_EQ(emb, "yes") << fonts;

  // JetBrains Mono has none of these letters: each script is drawn in a face of its own.
  for (const auto& line : {chinese, hebrew, arabic}) {
    const std::string alone = run("pdffonts '" + writePdf(docOf({{"action", line}}), nullptr, "alone.pdf").string() + "'");
    // Subset fonts are listed with a tag of six capitals and a plus sign before the name. The
    // lookahead passes over JetBrains Mono, so a match proves that another face was used. Each
    // script gets a document of its own, so that one script's face can't stand in for another's.
    std::regex otherFace(R"(\n[A-Z]{6}\+(?!JetBrainsMono)\S+)");
    EXPECT_TRUE(std::regex_search(alone, otherFace)) << line << "\n" << alone;
  }
}

TEST_F(PdfExport, TitlePageAndPageNumbers) {
  // Three screenplay pages after the title page: four PDF pages, numbers "2." and "3." on the
  // third and fourth, none on the first screenplay page.
  std::vector<El> els;
  // At 18 points a line, 100 lines need 1800 points, more than two whole pages of 792 could hold,
  // which makes the third page certain.
  for (int i = 0; i < 100; ++i) els.push_back({"action", "Line " + std::to_string(i)});
  // The values fill TitlePage by position, so a new or moved field there changes what this test
  // sets.
  TitlePage page{"the long night", "Jo Writer", "Written by", "a true story", "June 2026", "(c) 2026 Jo",
                 "jo@example.com\n555 0100"};
  auto path = writePdf(docOf(els), &page, "titled.pdf");
  EXPECT_EQ(pageCount(path), 4);
  EXPECT_NE(run("pdfinfo '" + path.string() + "'").find("612 x 792 pts"), std::string::npos);

  auto words = wordsOf(path);
  // The title was given in lower case and is searched in capitals, so this also checks that the
  // title page prints it in upper case. The expected baseline, 277.2, is 35 percent of the page
  // height of 792.
  const Word* title = find(words, "LONG", 1);
  ASSERT_NE(title, nullptr);
  EXPECT_NEAR(baselineOf(*title), 277.2, 1.5);
  const Word* contact = find(words, "jo@example.com", 1);
  ASSERT_NE(contact, nullptr);
  EXPECT_NEAR(contact->xMin, 108, 1);
  const Word* date = find(words, "2026", 1);  // "June 2026", right-aligned to 540
  ASSERT_NE(date, nullptr);
  EXPECT_NEAR(date->xMax, 540, 1);
  EXPECT_EQ(find(words, "1.", 2), nullptr);
  // Guards against counting the title page: the first screenplay page is the second PDF page and
  // must not be numbered by its place in the file.
  EXPECT_EQ(find(words, "2.", 2), nullptr);
  for (int p : {3, 4}) {
    const Word* number = find(words, std::to_string(p - 1) + ".", p);
    ASSERT_NE(number, nullptr) << p;
    EXPECT_NEAR(number->xMax, 540, 1);
    EXPECT_NEAR(baselineOf(*number), 48, 1);
  }
  // Without a title the title page is left out.
  TitlePage untitled = page;
  // The other fields stay filled, which shows that the title alone decides. One page fewer
  // remains, 3 instead of 4.
  untitled.title.clear();
  auto bare = writePdf(docOf(els), &untitled, "bare.pdf");
  EXPECT_EQ(pageCount(bare), 3);
}

TEST_F(PdfExport, ExportingTwiceInOneRunEmbedsTheFontsBothTimes) {
  const std::string content = editor::writeStoredDocument(docOf({{"action", "Once."}}));
  TitlePage page;
  page.title = "Twice";
  common::LogCapture log;
  auto first = exportPdf(content, "Twice", &page, dir_);
  // The name already ends in .pdf, and the extension is not added twice. Since Twice.pdf exists
  // from the first export, the second gets a number instead of overwriting it.
  auto second = exportPdf(content, "Twice.pdf", &page, dir_);
  ASSERT_TRUE(first.success && second.success);
  EXPECT_EQ(first.path.filename(), "Twice.pdf");
  EXPECT_EQ(second.path.filename(), "Twice (1).pdf");
  for (const auto& p : {first.path, second.path}) {
    std::string fonts = run("pdffonts '" + p.string() + "'");
    EXPECT_NE(fonts.find("JetBrainsMono-Regular"), std::string::npos) << fonts;
    EXPECT_NE(run("pdftotext '" + p.string() + "' -").find("Once."), std::string::npos);
  }
  EXPECT_TRUE(log.contains("[ScriptExport] Successfully exported PDF file: Twice (1).pdf"));
}

TEST_F(PdfExport, NothingToExport) {
  common::LogCapture log;
  // Four ways of having nothing to print: no text, broken JSON, JSON without a document, and a
  // document with just an outline heading and a page break. They all end in the same message.
  for (std::string content : {std::string(), std::string("{oops"), std::string("{}"),
                              editor::writeStoredDocument(docOf({{"outline", "# Act"}, {"page-break", ""}}))}) {
    auto result = exportPdf(content, "x", nullptr, dir_);
    EXPECT_FALSE(result.success) << content;
    EXPECT_EQ(result.error.message, "No content to export") << content;
  }
  // The failures have to come before any file is created, so not even an empty PDF is left in the
  // folder.
  EXPECT_TRUE(fs::is_empty(dir_));
}

// A fontconfig setup of its own: the given font folders and the system's matching rules (the
// "monospace" alias and the like), without the system's font folders.
fs::path fontConfig(const fs::path& dir, const std::vector<fs::path>& fontDirs) {
  const fs::path file = dir / "fonts.conf";
  std::ofstream out(file);
  out << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n";
  for (const auto& d : fontDirs) out << "<dir>" << d.string() << "</dir>\n";
  // The font cache goes into the test's folder too, so the run neither depends on the user's cache
  // nor writes to it, and TearDown removes it with the rest.
  out << "<cachedir>" << (dir / "cache").string() << "</cachedir>\n";
  out << "<include ignore_missing=\"yes\">/etc/fonts/conf.d</include>\n</fontconfig>\n";
  // The stream is closed when the function returns, so the file is fully written before the caller
  // loads it.
  return file;
}

TEST_F(PdfExport, JetBrainsMonoIsFoundThroughFontconfig) {
  // The faces come from wherever fontconfig knows them, here a private folder.
  const fs::path fonts = dir_ / "fonts";
  fs::create_directories(fonts);
  for (const char* face : {"Regular", "Bold", "Italic", "BoldItalic"}) {
    const std::string name = std::string("JetBrainsMono-") + face + ".ttf";
    // copy_file throws when a face isn't at this path, so the test needs JetBrains Mono installed
    // there and fails without it.
    fs::copy_file(fs::path("/usr/share/fonts/truetype/jetbrains-mono") / name, fonts / name);
  }
  auto source = PdfFontSource::fromConfigFile(fontConfig(dir_, {fonts}));
  ASSERT_TRUE(source.ok()) << source.errorMessage();
  common::LogCapture log;
  using namespace editor::format_bits;
  auto pdf = renderScreenplayPdf(docOf({{"action", "Plain"}, {"action", "Thick", kBold}}), nullptr, *source);
  ASSERT_TRUE(pdf.ok()) << pdf.errorMessage();
  std::ofstream(dir_ / "private.pdf", std::ios::binary) << *pdf;
  const std::string used = run("pdffonts '" + (dir_ / "private.pdf").string() + "'");
  EXPECT_NE(used.find("JetBrainsMono-Regular"), std::string::npos) << used;
  EXPECT_NE(used.find("JetBrainsMono-Bold"), std::string::npos) << used;
  EXPECT_FALSE(log.contains("is not installed")) << log.lines().size();
}

TEST_F(PdfExport, WithoutJetBrainsMonoTheSystemMonospaceStandsIn) {
  auto source = PdfFontSource::fromConfigFile(fontConfig(dir_, {"/usr/share/fonts/truetype/dejavu"}));
  ASSERT_TRUE(source.ok()) << source.errorMessage();
  common::LogCapture log;
  auto pdf = renderScreenplayPdf(docOf({{"action", "Still printed."}}), nullptr, *source);
  ASSERT_TRUE(pdf.ok()) << pdf.errorMessage();
  EXPECT_TRUE(log.contains("[ScriptExport] JetBrains Mono is not installed; the PDF is drawn in DejaVu Sans Mono instead"))
      << (log.lines().empty() ? "" : log.lines().front());
  const fs::path path = dir_ / "fallback.pdf";
  std::ofstream(path, std::ios::binary) << *pdf;
  EXPECT_NE(run("pdftotext '" + path.string() + "' -").find("Still printed."), std::string::npos);
  EXPECT_NE(run("pdffonts '" + path.string() + "'").find("DejaVuSansMono"), std::string::npos);
}

TEST_F(PdfExport, NoFontAtAllFailsTheExport) {
  fs::create_directories(dir_ / "empty");
  // An empty font folder is no error at this point. The source loads, and the lack of fonts shows
  // only when something is drawn. A missing configuration file, tested below, fails right at
  // loading.
  auto source = PdfFontSource::fromConfigFile(fontConfig(dir_, {dir_ / "empty"}));
  ASSERT_TRUE(source.ok()) << source.errorMessage();
  auto pdf = renderScreenplayPdf(docOf({{"action", "x"}}), nullptr, *source);
  ASSERT_FALSE(pdf.ok());
  EXPECT_EQ(pdf.errorMessage(), "No font is installed to draw the PDF with");

  auto missing = PdfFontSource::fromConfigFile(dir_ / "no-such.conf");
  EXPECT_FALSE(missing.ok());
}

TEST_F(PdfExport, ExportsOnSeveralThreadsDrawTheirOwnText) {
  // Each export has its own Pango font map; fontconfig's configuration is shared.
  const std::vector<std::string> texts = {"First script.", "第二个剧本。", "התסריט השלישי", "Fourth script."};
  // Sized before the threads start, so each thread writes just its own element and no lock is
  // needed. A failed export leaves its string empty, which the comparison after the join reports.
  std::vector<std::string> pdfs(texts.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < texts.size(); ++i)
    threads.emplace_back([&, i] {
      std::vector<El> els;
      for (int n = 0; n < 60; ++n) els.push_back({"action", texts[i]});
      auto pdf = renderScreenplayPdf(docOf(els), nullptr);
      if (pdf.ok()) pdfs[i] = *pdf;
    });
  for (auto& t : threads) t.join();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const fs::path path = dir_ / ("thread" + std::to_string(i) + ".pdf");
    std::ofstream(path, std::ios::binary) << pdfs[i];
    const std::string text = withoutBidiControls(run("pdftotext '" + path.string() + "' -"));
    EXPECT_NE(text.find(texts[i]), std::string::npos) << texts[i];
    // Looks for text that crossed over from another export, which would point to drawing state
    // shared between the threads.
    for (std::size_t j = 0; j < texts.size(); ++j) {
      if (j == i) continue;
      EXPECT_EQ(text.find(texts[j]), std::string::npos) << texts[j];
    }
  }
}

}  // namespace
}  // namespace penlore::interchange

#include "common/scheduler.h"
#include "interchange/pdf_export_job.h"

namespace penlore::interchange {
namespace {

TEST_F(PdfExport, BackgroundJobCompletesOnTheSchedulerThread) {
  common::ManualScheduler scheduler;
  const std::string content = editor::writeStoredDocument(docOf({{"action", "Later."}}));
  // Declared outside the block below because the callbacks write here after the jobs are gone.
  std::optional<common::Result<ExportResult>> got, failed;
  const auto mainThread = std::this_thread::get_id();
  std::thread::id ranOn;
  {
    PdfExportJob ok(scheduler, content, "Bg", std::nullopt, dir_, [&](common::Result<ExportResult> r) {
      ranOn = std::this_thread::get_id();
      got.emplace(std::move(r));
    });
    PdfExportJob empty(scheduler, "{}", "Empty", std::nullopt, dir_,
                       [&](common::Result<ExportResult> r) { failed.emplace(std::move(r)); });
    ok.wait();
    empty.wait();
    EXPECT_FALSE(got);  // nothing runs until the scheduler does
  }
  // Both jobs are already destroyed at this point, so the results waiting in the scheduler must
  // not depend on them. The callbacks run on the thread that calls runPending(), here the main
  // one.
  scheduler.runPending();
  ASSERT_TRUE(got && got->ok());
  EXPECT_EQ(ranOn, mainThread);
  EXPECT_EQ((*got)->path, dir_ / "Bg.pdf");
  EXPECT_EQ(pageCount((*got)->path), 1);
  ASSERT_TRUE(failed);
  // An export that ends without success reaches the callback as a failed Result carrying the
  // export's message, not as an ok Result with success set to false.
  ASSERT_FALSE(failed->ok());
  EXPECT_EQ(failed->errorMessage(), "No content to export");
}

}  // namespace
}  // namespace penlore::interchange

namespace penlore::interchange {
namespace {

TEST_F(PdfExport, AJobTellsItsProgressOnTheSchedulerThreadAndDeliversTheBytes) {
  // Three screenplay pages and the title page: four pages told, the last when all are drawn.
  std::vector<El> els;
  for (int i = 0; i < 100; ++i) els.push_back({"action", "Line " + std::to_string(i)});
  TitlePage page;
  page.title = "Progress";
  common::ManualScheduler scheduler;
  std::vector<std::pair<int, int>> told;
  std::optional<common::Result<ExportResult>> got;
  const auto mainThread = std::this_thread::get_id();
  bool toldElsewhere = false;
  std::string delivered;
  {
    PdfExportJob job(
        scheduler, editor::writeStoredDocument(docOf(els)), page,
        [&](std::string pdf) {
          delivered = pdf;
          ExportResult held;
          held.success = true;
          held.path = "Progress.pdf";
          return held;
        },
        [&](int pages, int total) {
          // Latches: one report from another thread keeps the flag set, whatever the later ones
          // do.
          toldElsewhere |= std::this_thread::get_id() != mainThread;
          told.emplace_back(pages, total);
        },
        [&](common::Result<ExportResult> r) { got.emplace(std::move(r)); });
    job.wait();
    EXPECT_TRUE(told.empty());  // nothing runs until the scheduler does
  }
  scheduler.runPending();
  EXPECT_FALSE(toldElsewhere);
  ASSERT_EQ(told.size(), 4u);
  // The pages are told one by one and in order, (1, 4) to (4, 4), even though the whole job was
  // finished before the first report could run.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(told[i], std::make_pair(i + 1, 4));
  ASSERT_TRUE(got && got->ok());
  // Every PDF file begins with this marker, so the bytes handed over are a PDF from its very
  // start.
  EXPECT_EQ(delivered.substr(0, 5), "%PDF-");
}

}  // namespace
}  // namespace penlore::interchange
