#include "host/desktop/file_chooser_plan.h"

#include <gtest/gtest.h>

#include <fstream>

namespace penlore::host {
namespace {

namespace fs = std::filesystem;

TEST(FileChooserPlan, TheImportChooserMatchesThePagesExtensionsInAnyCase) {
  EXPECT_EQ(anyCasePattern(".fdx"), "*.[fF][dD][xX]");
  EXPECT_EQ(anyCasePattern(".a1[*]"), "*.[aA]1[[][*][]]");
  EXPECT_EQ(acceptPatterns({".fountain", ".fdx"}),
            (std::vector<std::string>{"*.[fF][oO][uU][nN][tT][aA][iI][nN]", "*.[fF][dD][xX]"}));
  // MIME types and stray entries are left to GTK's own matching.
  EXPECT_TRUE(acceptPatterns({"application/pdf", ".", ""}).empty());
}

TEST(FileChooserPlan, TheSaveDialogSuggestsTheNameInTheDownloadsWithOneFileType) {
  const fs::path root =
      fs::temp_directory_path() / ("penlore-chooser-" + std::to_string(::getpid()));
  fs::remove_all(root);
  const SaveDialogPlan missing =
      planSaveDialog("Pilot.pdf", "PDF Document", "application/pdf", ".pdf", root / "Downloads");
  EXPECT_EQ(missing.currentName, "Pilot.pdf");
  EXPECT_TRUE(missing.folder.empty());  // GTK's own choice then
  EXPECT_EQ(missing.filterName, "PDF Document");
  EXPECT_EQ(missing.mimeType, "application/pdf");
  EXPECT_EQ(missing.pattern, "*.[pP][dD][fF]");
  fs::create_directories(root / "Downloads");
  EXPECT_EQ(
      planSaveDialog("Pilot.pdf", "PDF Document", "application/pdf", ".pdf", root / "Downloads")
          .folder,
      root / "Downloads");

  // A name typed without the extension gets it, unless that would replace a file not asked about.
  EXPECT_EQ(withChosenExtension(root / "Draft.PDF", ".pdf"), root / "Draft.PDF");
  EXPECT_EQ(withChosenExtension(root / "Draft", ".pdf"), root / "Draft.pdf");
  { std::ofstream(root / "Kept.pdf") << "x"; }
  EXPECT_EQ(withChosenExtension(root / "Kept", ".pdf"), root / "Kept");
  fs::remove_all(root);
}

}  // namespace
}  // namespace penlore::host
