#include "interchange/pdf_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include "common/log.h"
#include "editor/stored_form.h"
#include "interchange/script_export.h"
#include "interchange/tests/test_documents.h"

namespace penlore::interchange {
namespace {

using testing::docOf;
using testing::El;
namespace fs = std::filesystem;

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

struct Word {
  int page;
  double xMin, yMin, xMax, yMax;
  std::string text;
};

// Reads every word back with its box, as poppler sees the file.
std::vector<Word> wordsOf(const fs::path& pdf) {
  std::string html = run("pdftotext -bbox '" + pdf.string() + "' - 2>/dev/null");
  std::vector<Word> words;
  int page = 0;
  std::regex wordRe(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
  std::size_t pos = 0;
  while (true) {
    std::size_t nextPage = html.find("<page ", pos);
    std::size_t nextWord = html.find("<word ", pos);
    if (nextWord == std::string::npos) break;
    if (nextPage != std::string::npos && nextPage < nextWord) {
      ++page;
      pos = nextPage + 1;
      continue;
    }
    std::size_t end = html.find("</word>", nextWord);
    std::smatch m;
    std::string chunk = html.substr(nextWord, end + 7 - nextWord);
    if (std::regex_match(chunk, m, wordRe))
      words.push_back({page, std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4]), m[5]});
    pos = end;
  }
  return words;
}

// JetBrains Mono's box reaches 1.02 em above the baseline and 0.3 em below it.
double baselineOf(const Word& w) { return w.yMax - 0.3 * (w.yMax - w.yMin) / 1.32; }

int pageCount(const fs::path& pdf) {
  std::smatch m;
  std::string info = run("pdfinfo '" + pdf.string() + "' 2>/dev/null");
  return std::regex_search(info, m, std::regex(R"(Pages:\s+(\d+))")) ? std::stoi(m[1]) : -1;
}

const Word* find(const std::vector<Word>& words, const std::string& text, int page = 0) {
  for (const auto& w : words)
    if (w.text == text && (page == 0 || w.page == page)) return &w;
  return nullptr;
}

class PdfExport : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("penlore-pdf-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path writePdf(const editor::Document& doc, const TitlePage* page, const std::string& name) {
    auto pdf = renderScreenplayPdf(doc, page);
    EXPECT_TRUE(pdf.ok()) << (pdf.ok() ? "" : pdf.errorMessage());
    auto path = dir_ / name;
    if (pdf.ok()) std::ofstream(path, std::ios::binary) << *pdf;
    return path;
  }
  fs::path dir_;
};

TEST_F(PdfExport, ElementsStandAtTheirIndentAndBaseline) {
  using namespace editor::format_bits;
  auto doc = docOf({{"heading", "INT. HOUSE"}, {"action", "Rain falls."}, {"character", "ANNA"},
                    {"parenthetical", "(softly)"}, {"dialogue", "Stay."}, {"transition", "CUT TO:"},
                    {"action", "Bold", kBold}, {"action", "Slanted", kItalic | kUnderline}});
  auto path = writePdf(doc, nullptr, "layout.pdf");
  auto words = wordsOf(path);
  struct Expect {
    const char* word;
    double x, baseline;
  } expected[] = {{"INT.", 108, 72},     {"Rain", 108, 90},   {"ANNA", 252, 108}, {"(softly)", 216, 120},
                  {"Stay.", 180, 132},   {"CUT", 396, 150},   {"Bold", 108, 168}, {"Slanted", 108, 186}};
  for (const auto& e : expected) {
    const Word* w = find(words, e.word);
    ASSERT_NE(w, nullptr) << e.word;
    EXPECT_NEAR(w->xMin, e.x, 1.0) << e.word;
    EXPECT_NEAR(baselineOf(*w), e.baseline, 1.0) << e.word;
  }
  // All four faces are embedded as subsets.
  std::string fonts = run("pdffonts '" + path.string() + "'");
  for (const char* face : {"JetBrainsMono-Regular", "JetBrainsMono-Bold ", "JetBrainsMono-Italic"})
    EXPECT_NE(fonts.find(face), std::string::npos) << face << "\n" << fonts;
  std::regex embedded(R"(JetBrainsMono-\S+\s+TrueType\S*\s+\S+\s+yes\s+yes)");
  EXPECT_TRUE(std::regex_search(fonts, embedded)) << fonts;
  EXPECT_EQ(fonts.find(" no "), std::string::npos) << fonts;
}

TEST_F(PdfExport, TitlePageAndPageNumbers) {
  // Three screenplay pages after the title page: four PDF pages, numbers "2." and "3." on the
  // third and fourth, none on the first screenplay page.
  std::vector<El> els;
  for (int i = 0; i < 100; ++i) els.push_back({"action", "Line " + std::to_string(i)});
  TitlePage page{"the long night", "Jo Writer", "Written by", "a true story", "June 2026", "(c) 2026 Jo",
                 "jo@example.com\n555 0100"};
  auto path = writePdf(docOf(els), &page, "titled.pdf");
  EXPECT_EQ(pageCount(path), 4);
  EXPECT_NE(run("pdfinfo '" + path.string() + "'").find("612 x 792 pts"), std::string::npos);

  auto words = wordsOf(path);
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
  EXPECT_EQ(find(words, "2.", 2), nullptr);
  for (int p : {3, 4}) {
    const Word* number = find(words, std::to_string(p - 1) + ".", p);
    ASSERT_NE(number, nullptr) << p;
    EXPECT_NEAR(number->xMax, 540, 1);
    EXPECT_NEAR(baselineOf(*number), 48, 1);
  }
  // Without a title the title page is left out.
  TitlePage untitled = page;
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
  for (std::string content : {std::string(), std::string("{oops"), std::string("{}"),
                              editor::writeStoredDocument(docOf({{"outline", "# Act"}, {"page-break", ""}}))}) {
    auto result = exportPdf(content, "x", nullptr, dir_);
    EXPECT_FALSE(result.success) << content;
    EXPECT_EQ(result.error.message, "No content to export") << content;
  }
  EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(PdfExport, UnreadableFontFails) {
  ::setenv("PENLORE_FONT_DIR", dir_.c_str(), 1);
  auto pdf = renderScreenplayPdf(docOf({{"action", "x"}}), nullptr);
  ::unsetenv("PENLORE_FONT_DIR");
  ASSERT_FALSE(pdf.ok());
  EXPECT_NE(pdf.errorMessage().find("JetBrainsMono-Regular.ttf"), std::string::npos) << pdf.errorMessage();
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
  scheduler.runPending();
  ASSERT_TRUE(got && got->ok());
  EXPECT_EQ(ranOn, mainThread);
  EXPECT_EQ((*got)->path, dir_ / "Bg.pdf");
  EXPECT_EQ(pageCount((*got)->path), 1);
  ASSERT_TRUE(failed);
  ASSERT_FALSE(failed->ok());
  EXPECT_EQ(failed->errorMessage(), "No content to export");
}

}  // namespace
}  // namespace penlore::interchange
