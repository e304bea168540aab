/*
 * Checks how names are made fit for the file system, how files are saved next to existing ones,
 * and how the exports use both. The pure name functions are tested on their own; the rest runs in
 * a temporary folder that the fixture clears before and after each test.
 */
#include "interchange/export_saver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "common/key_value_store.h"
#include "common/log.h"
#include "editor/stored_form.h"
#include "interchange/script_export.h"
#include "interchange/tests/test_documents.h"

namespace penlore::interchange {
namespace {

namespace fs = std::filesystem;

TEST(ExportSaver, SafeFileNames) {
  // In the second case the slashes become hyphens first and then the leading dots go, so
  // "..-..-etc-passwd" ends as "-..-etc-passwd". A name with nothing left falls back to "script".
  std::pair<std::string, std::string> cases[] = {
      {"My Script", "My Script"},
      {"../../etc/passwd", "-..-etc-passwd"},
      {"a/b\\c", "a-b-c"},
      {"...hidden", "hidden"},
      {" . . ", "script"},
      {"", "script"},
      {std::string("tab\there\x01\x7f"), "tabhere"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {std::string(300, 'x'), std::string(200, 'x')},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(safeFileName(in), out) << in;
  EXPECT_EQ(withExtension("Draft", ".pdf"), "Draft.pdf");
  EXPECT_EQ(withExtension("Draft.PDF", ".pdf"), "Draft.PDF");
  // Only the wanted extension, in any case, is recognised; another one stays as part of the name.
  EXPECT_EQ(withExtension("Draft.fdx", ".fountain"), "Draft.fdx.fountain");
}

class SaverDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // Named after the running test so that tests do not share files. The folder is only removed
    // here, not created, so saving has to create it.
    dir_ = fs::temp_directory_path() / ("penlore-save-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(SaverDir, TitleOfDotsOrSpacesKeepsTheExtension) {
  // The title part is made safe on its own, so the extension never becomes the whole name.
  std::pair<std::string, std::string> cases[] = {
      {"....pdf", "script.pdf"}, {"   .pdf", "script (1).pdf"}, {"..pdf", "script (2).pdf"},
      {"My.Script.fdx", "My.Script.fdx"}, {"a/.fountain", "a-.fountain"}};
  for (const auto& [in, out] : cases) {
    auto written = saveNewFile(dir_, in, "x");
    ASSERT_TRUE(written.ok()) << in;
    EXPECT_EQ(written->filename().string(), out) << in;
  }
}

TEST_F(SaverDir, NeverOverwritesAnExistingFile) {
  auto first = saveNewFile(dir_, "Title.pdf", "one");
  auto second = saveNewFile(dir_, "Title.pdf", "two");
  auto third = saveNewFile(dir_, "Title.pdf", "three");
  ASSERT_TRUE(first.ok() && second.ok() && third.ok());
  EXPECT_EQ(first->filename(), "Title.pdf");
  EXPECT_EQ(second->filename(), "Title (1).pdf");
  EXPECT_EQ(third->filename(), "Title (2).pdf");
  EXPECT_EQ(*common::readFile(*first), "one");
  EXPECT_EQ(*common::readFile(*third), "three");
  // Nothing but the three files is left behind, and a hostile name stays inside the folder.
  auto escaped = saveNewFile(dir_, "../outside.pdf", "x");
  ASSERT_TRUE(escaped.ok());
  EXPECT_EQ(escaped->parent_path(), dir_);
  // Three titles and the renamed "outside" file make four; a leftover temporary file would raise
  // the count.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 4);
}

TEST_F(SaverDir, ExportsGoToTheDownloadDirectory) {
  ::setenv("XDG_DOWNLOAD_DIR", dir_.c_str(), 1);
  TitlePage page;
  page.title = "T";
  const std::string content = editor::writeStoredDocument(testing::docOf({{"action", "Go."}}));
  common::LogCapture log;
  auto fountain = exportFountain(content, "My Film", &page);
  // The name already ends in ".fdx", so the extension is not added twice.
  auto fdx = exportFdx(content, "My Film.fdx", nullptr);
  auto unnamed = exportFountain(content, "", nullptr);
  ::unsetenv("XDG_DOWNLOAD_DIR");
  // Asserted only after the variable is unset, since a fatal failure returns at once and would
  // leave it set for later tests.
  ASSERT_TRUE(fountain.success && fdx.success && unnamed.success);
  EXPECT_EQ(fountain.path, dir_ / "My Film.fountain");
  EXPECT_EQ(*common::readFile(fountain.path), "Title: T\n\nGo.");
  EXPECT_EQ(fdx.path, dir_ / "My Film.fdx");
  EXPECT_EQ(unnamed.path, dir_ / "script.fountain");
  EXPECT_TRUE(log.contains("[ScriptExport] Successfully exported Fountain file: My Film"));

  // The variable is gone by now, so the folder is passed explicitly.
  auto bad = exportFountain("{", "x", nullptr, dir_);
  EXPECT_FALSE(bad.success);
  EXPECT_EQ(bad.error.message, "Failed to convert script to Fountain format");
  EXPECT_TRUE(log.contains("[ScriptExport] Error exporting Fountain file: Failed to convert script to Fountain format"));
  EXPECT_FALSE(fs::exists(dir_ / "x.fountain"));
}

}  // namespace
}  // namespace penlore::interchange
