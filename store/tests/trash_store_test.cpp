// The trash as the Trash view sees it: what loading lists, what restoring and deleting leave,
// emptying it, and what a failing delete keeps.

#include "store/trash_store.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "common/log.h"
#include "editor/text_to_document.h"
#include "store/content_manager.h"
#include "store/tests/project_helpers.h"

namespace penlore::store {
namespace {

using nlohmann::json;
using testing::saveOk;

std::vector<std::string> ids(const json& list) {
  std::vector<std::string> out;
  for (const json& item : list) out.push_back(item["id"]);
  return out;
}

struct TrashStoreTest : ::testing::Test, testing::ProjectWorld {
  TrashStoreTest() : trash(projectRecords, hooks()) {}

  TrashStore::Hooks hooks() {
    TrashStore::Hooks h;
    h.currentUserId = [this] { return userId; };
    h.anonymousUser = [this] { return anonymous; };
    h.reloadProjects = [this] { ++treeReloads; };
    h.activeScriptId = [this] { return openScript; };
    h.closeActiveScript = [this] { openScript.reset(); };
    return h;
  }

  void SetUp() override {
    // A trashed project, a trashed script of a live project, one whose project is gone, and
    // someone else's trashed project.
    project("project-heist000001", "Heist");
    script("script-alpha000001", "project-heist000001", "Alpha");
    script("script-beta0000001", "project-heist000001", "Beta");
    project("project-live000001", "Live");
    script("script-gamma000001", "project-live000001", "Gamma");
    script("script-delta000001", "project-live000001", "Delta");
    script("script-orphan00001", "project-gone000001", "Orphan");
    project("project-theirs00001", "Theirs", "acct-2");
    script("script-theirs00001", "project-theirs00001", "Theirs");
    for (const char* id : {"project-heist000001", "project-theirs00001"})
      ASSERT_TRUE(projectRecords.softDeleteProject(id).ok());
    for (const char* id : {"script-gamma000001", "script-orphan00001"})
      ASSERT_TRUE(projectRecords.softDeleteScript(id).ok());
    ASSERT_TRUE(trash.loadTrash());
  }

  std::string userId = "acct-1";
  bool anonymous = false;
  int treeReloads = 0;
  std::optional<std::string> openScript;
  common::LogCapture logs;
  TrashStore trash;
};

TEST_F(TrashStoreTest, LoadingListsTheUsersTrashedProjectsAndTheScriptsThatStandAlone) {
  ASSERT_EQ(ids(trash.trashedProjects()), std::vector<std::string>{"project-heist000001"});
  const json& heist = trash.trashedProjects()[0];
  EXPECT_EQ(heist["name"], "Heist");
  EXPECT_EQ(heist["isPrivate"], true);
  EXPECT_EQ(heist["deletedAt"], clock.now());
  EXPECT_EQ(ids(heist["scripts"]), (std::vector<std::string>{"script-alpha000001", "script-beta0000001"}));
  // A script whose project is in the trash is listed with it, not alone; another account's
  // trashed scripts are not listed at all.
  EXPECT_EQ(ids(trash.trashedScripts()), (std::vector<std::string>{"script-gamma000001", "script-orphan00001"}));
  EXPECT_EQ(trash.trashedScripts()[0]["projectName"], "Live");
  EXPECT_EQ(trash.trashedScripts()[1]["projectName"], kDeletedProjectName);
  EXPECT_FALSE(trash.isLoadingTrash());
  EXPECT_TRUE(logs.contains("loadTrash/complete"));

  anonymous = true;  // this machine's anonymous user sees every local project, trashed ones too
  ASSERT_TRUE(trash.loadTrash());
  EXPECT_EQ(trash.trashedProjects().size(), 2u);
}

TEST_F(TrashStoreTest, RestoringAScriptOfATrashedProjectBringsTheProjectOutAndLeavesItsOtherScript) {
  openScript = "script-alpha000001";
  trash.setSelectedTrashItem("script-alpha000001", "script");
  ASSERT_TRUE(trash.restoreScript("script-alpha000001").ok());

  EXPECT_TRUE(trash.trashedProjects().empty());
  // Beta is still in the trash, now on its own: its project is back in the tree.
  EXPECT_EQ(ids(trash.trashedScripts()),
            (std::vector<std::string>{"script-beta0000001", "script-gamma000001", "script-orphan00001"}));
  EXPECT_EQ(trash.trashedScripts()[0]["projectName"], "Heist");
  EXPECT_FALSE(trash.selectedTrashItemId());
  EXPECT_FALSE(openScript);  // the restored script was open: it is closed
  EXPECT_EQ(treeReloads, 1);
}

TEST_F(TrashStoreTest, RestoringAndDeletingChangeTheListsOnlyWhenTheRecordOperationSucceeded) {
  ASSERT_TRUE(trash.restoreProject("project-heist000001").ok());
  EXPECT_TRUE(trash.trashedProjects().empty());
  EXPECT_EQ(treeReloads, 1);
  ASSERT_TRUE(trash.permanentlyDeleteScript("script-gamma000001").ok());
  EXPECT_EQ(ids(trash.trashedScripts()), std::vector<std::string>{"script-orphan00001"});

  db->setFaultInjector([](std::string_view operation, std::string_view) -> std::optional<common::Error> {
    if (operation == "remove") return common::Error{"disk I/O error", kStorageError};
    return std::nullopt;
  });
  EXPECT_FALSE(trash.permanentlyDeleteScript("script-orphan00001").ok());
  EXPECT_FALSE(trash.restoreScript("script-none0000001").ok());
  EXPECT_EQ(ids(trash.trashedScripts()), std::vector<std::string>{"script-orphan00001"});
  db->setFaultInjector({});
}

TEST_F(TrashStoreTest, EmptyingTheTrashDeletesTrashedProjectsAndStandaloneScriptsAndNothingElse) {
  trash.setSelectedTrashItem("script-orphan00001", "script");
  ASSERT_TRUE(trash.emptyTrash().ok());

  EXPECT_TRUE(trash.trashedProjects().empty());
  EXPECT_TRUE(trash.trashedScripts().empty());
  EXPECT_FALSE(trash.selectedTrashItemId());
  EXPECT_TRUE(stored("projects", "project-heist000001").is_null());
  for (const char* gone : {"script-alpha000001", "script-beta0000001", "script-gamma000001", "script-orphan00001"})
    EXPECT_TRUE(stored("scripts", gone).is_null()) << gone;
  // The live project of the standalone script stays, with its other script.
  EXPECT_FALSE(stored("projects", "project-live000001").is_null());
  EXPECT_FALSE(stored("scripts", "script-delta000001").is_null());
  // Someone else's trash is not this user's to empty.
  EXPECT_FALSE(stored("projects", "project-theirs00001").is_null());
  EXPECT_FALSE(stored("scripts", "script-theirs00001").is_null());
}

TEST_F(TrashStoreTest, EmptyingTheTrashWhenADeleteFailsReportsFailureAndKeepsWhatIsStillThere) {
  db->setFaultInjector([](std::string_view operation, std::string_view collection) -> std::optional<common::Error> {
    if (operation == "remove" && collection == "projects") return common::Error{"disk I/O error", kStorageError};
    return std::nullopt;
  });
  EXPECT_FALSE(trash.emptyTrash().ok());
  db->setFaultInjector({});
  // The project could not go: it is still listed (its scripts went), and the scripts are gone.
  EXPECT_EQ(ids(trash.trashedProjects()), std::vector<std::string>{"project-heist000001"});
  EXPECT_TRUE(trash.trashedProjects()[0]["scripts"].empty());
  EXPECT_TRUE(trash.trashedScripts().empty());
}

TEST_F(TrashStoreTest, ThePreviewShowsOnlyTrashedScripts) {
  saveOk(*records, "scripts", {{"id", "script-gamma000001"}, {"content", "{\"root\":{}}"}});
  EXPECT_TRUE(trash.loadTrashedScriptContent("script-gamma000001"));
  EXPECT_EQ(trash.trashedScriptContent(), "{\"root\":{}}");
  EXPECT_EQ(trash.trashedScriptTitle(), "Gamma");
  EXPECT_FALSE(trash.loadTrashedScriptContent("script-delta000001"));
  EXPECT_FALSE(trash.trashedScriptContent());
  EXPECT_EQ(trash.toJson({"isLoadingTrashedContent"})["isLoadingTrashedContent"], false);
}

TEST_F(TrashStoreTest, TheRowsAreNewestFirstAndCountedWhateverListHoldsThem) {
  // Heist's scripts were trashed with it (one time for both), Gamma and Orphan later, one by one.
  saveOk(*records, "scripts", {{"id", "script-gamma000001"}, {"deletedAt", clock.now() + 1000}});
  saveOk(*records, "scripts", {{"id", "script-orphan00001"}, {"deletedAt", clock.now() + 2000}});
  ASSERT_TRUE(trash.loadTrash());
  const json rows = trash.toJson({"trashRows"})["trashRows"];
  std::vector<std::string> order;
  for (const json& row : rows) order.push_back(row["title"].get<std::string>() + "/" + row["projectName"].get<std::string>());
  EXPECT_EQ(order, (std::vector<std::string>{"Orphan/Deleted Project", "Gamma/Live", "Alpha/Heist", "Beta/Heist"}));
  EXPECT_EQ(trash.toJson({"trashCount"})["trashCount"], 4);

  // A script without its own time sorts by its project's.
  const json fromProjects = json::array({json{{"id", "p"}, {"name", "P"}, {"deletedAt", 50},
                                              {"scripts", json::array({json{{"id", "a"}, {"title", "A"}, {"deletedAt", 0}},
                                                                       json{{"id", "b"}, {"title", "B"}, {"deletedAt", 70}}})}}});
  const json alone = json::array({json{{"id", "c"}, {"title", "C"}, {"projectName", ""}, {"deletedAt", 60}}});
  EXPECT_EQ(ids(trashRows(fromProjects, alone)), (std::vector<std::string>{"b", "c", "a"}));

  ASSERT_TRUE(trash.permanentlyDeleteScript("script-gamma000001").ok());
  EXPECT_EQ(trash.toJson({"trashCount"})["trashCount"], 3);
  ASSERT_TRUE(trash.emptyTrash().ok());
  EXPECT_EQ(trash.toJson({"trashRows", "trashCount"}), (json{{"trashRows", json::array()}, {"trashCount", 0}}));
}

// The preview reads the stored document, plain or compressed, and keeps the document itself in
// the core.
TEST_F(TrashStoreTest, ThePreviewListsTheStoredDocumentsTextBlocks) {
  std::string text = "INT. HALL - DAY\n\nAnna waits.\n\nANNA\nHello?\n";
  for (int i = 0; i < 120; ++i) text += "\nThe clock ticks, and ticks again, and nobody comes through the door.\n";
  const std::string document = editor::textToDocument(text);
  const CompressedContent compressed = compressContent(document);
  ASSERT_TRUE(compressed.isCompressed);
  struct Case {
    const char* name;
    json stored;
  };
  const Case cases[] = {
      {"plain", {{"id", "script-gamma000001"}, {"content", document}, {"isCompressed", false}}},
      {"compressed", {{"id", "script-gamma000001"}, {"content", compressed.content}, {"isCompressed", true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    saveOk(*records, "scripts", c.stored);
    ASSERT_TRUE(trash.previewScript("script-gamma000001"));
    EXPECT_EQ(trash.selectedTrashItemId(), "script-gamma000001");
    const json preview = trash.toJson()["trashedScriptPreview"];
    ASSERT_EQ(preview.size(), 124u);
    EXPECT_EQ(preview[0], (json{{"type", "heading"}, {"text", "INT. HALL - DAY"}}));
    EXPECT_EQ(preview[2], (json{{"type", "character"}, {"text", "ANNA"}}));
    EXPECT_EQ(preview[3], (json{{"type", "dialogue"}, {"text", "Hello?"}}));
    EXPECT_FALSE(trash.toJson().contains("trashedScriptContent"));
    EXPECT_EQ(trash.trashedScriptContent(), document);
  }

  // No text, and a document that cannot be read, give the empty preview.
  for (const char* content : {"", "{\"root\":{\"children\":[]}}", "not a document"}) {
    saveOk(*records, "scripts", {{"id", "script-gamma000001"}, {"content", content}, {"isCompressed", false}});
    ASSERT_TRUE(trash.previewScript("script-gamma000001"));
    EXPECT_EQ(trash.toJson()["trashedScriptPreview"], json::array()) << content;
  }
  trash.closePreview();
  EXPECT_FALSE(trash.selectedTrashItemId());
  EXPECT_FALSE(trash.trashedScriptContent());
}

}  // namespace
}  // namespace penlore::store
