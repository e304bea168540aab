// What app.definitions tells the interface, checked against the program that enforces it: the
// settings tabs are the ones ui.setSettingsTab takes, the views the ones ui.navigateTo takes, the
// bounds the ones the setters keep to, the defaults the UI store's initial values.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

#include "common/log.h"
#include "common/scheduler.h"
#include "sync/backend_config.h"
#include "workspace/app.h"
#include "workspace/commands.h"
#include "workspace/initializer.h"
#include "workspace/tests/program_run.h"
#include "workspace/script_session.h"
#include "store/script_store.h"
#include "workspace/ui_store.h"

namespace penlore::workspace {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Runs the whole program on a temporary directory and compares what app.definitions announces with
// what the commands accept. Each test fetches the definitions, then feeds the announced values
// back through invoke, along with a few values that are not announced and must be refused or
// limited. The ui helper reads a field from app.stores, so a check sees the store's value and not
// the setter's reply. The program is started for each test and closed before its directory is
// removed.
class AppDefinitionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's directory;
    // the removal below clears what an earlier run with the same id may have left.
    root = fs::temp_directory_path() / ("penlore-definitions-" + std::to_string(::getpid()));
    fs::remove_all(root);
    program = std::make_unique<testing::ProgramRun>(root);
    program->start();
  }
  void TearDown() override {
    program->close();
    program.reset();
    fs::remove_all(root);
  }
  common::Result<json> invoke(const std::string& method, const json& params = json::object()) {
    return program->invoke(method, params);
  }
  json ui(const std::string& field) { return invoke("app.stores").value()["UIStore"][field]; }

  common::LogCapture logs;
  fs::path root;
  std::unique_ptr<testing::ProgramRun> program;
};

TEST_F(AppDefinitionsTest, TheListsAreTheOnesTheCoreAccepts) {
  const json definitions = invoke("app.definitions").value();
  // Four plain strings make a JSON array, so the comparison covers the order of the tabs as well
  // as their names.
  EXPECT_EQ(definitions["settingsTabs"], json({"editor", "backup", "shortcuts", "profile"}));
  for (const auto& tab : definitions["settingsTabs"]) {
    EXPECT_TRUE(invoke("ui.setSettingsTab", {{"tab", tab}}).ok()) << tab;
    // An accepted call is not enough: the store must also hold the tab that was asked for.
    EXPECT_EQ(ui("settingsTab"), tab);
  }
  // A tab that is not listed must be refused, otherwise the loop above would also pass with a
  // setter that takes anything.
  EXPECT_FALSE(invoke("ui.setSettingsTab", {{"tab", "appearance"}}).ok());

  std::vector<std::string> views;
  for (const auto& row : definitions["views"]) views.push_back(row["id"]);
  // Pins the order too, which the index checks below rely on: row 0 is script and row 1 is trash.
  EXPECT_EQ(views, (std::vector<std::string>{"script", "trash", "settings", "favorites", "scenes", "characters",
                                             "locations", "project"}));
  // Objects compare by their members, so the order of the keys in this text does not matter.
  EXPECT_EQ(definitions["views"][0], json::parse(R"({"id":"script","secondary":"sceneSidebar","right":"history",
    "secondaryByDefault":true,"followsSceneSidebarSwitch":true})"));
  EXPECT_EQ(definitions["views"][1]["secondary"], "trashList");
  EXPECT_EQ(definitions["views"][1]["followsSceneSidebarSwitch"], false);
  for (const auto& view : views) EXPECT_TRUE(invoke("ui.navigateTo", {{"view", view}}).ok()) << view;
  EXPECT_FALSE(invoke("ui.navigateTo", {{"view", "outline"}}).ok());

  std::vector<std::string> codes;
  for (const auto& language : definitions["languages"]) codes.push_back(language["code"]);
  EXPECT_EQ(codes, (std::vector<std::string>{"en", "ru", "es", "fr", "zh", "tr", "de", "pt"}));
  EXPECT_EQ(definitions["languages"][4], json({{"code", "zh"}, {"name", "中文"}, {"flag", "🇨🇳"}, {"locale", "zh-CN"}}));
  // The codes come from the definitions themselves, so a language added to the list without
  // support in locale.set fails here.
  for (const auto& code : codes) EXPECT_TRUE(invoke("locale.set", {{"code", code}}).ok()) << code;
  EXPECT_EQ(definitions["themes"], json({"light", "dark", "system"}));
  EXPECT_EQ(definitions["defaultTheme"], "system");
  EXPECT_EQ(definitions["shortcutActions"].size(), 28u);
  EXPECT_EQ(definitions["shortcutActions"][0]["labelKey"], "settings.shortcuts.actions.createProject.label");
}

TEST_F(AppDefinitionsTest, TheBoundsAreTheOnesTheSettersKeepToAndTheDefaultsTheInitialValues) {
  const json definitions = invoke("app.definitions").value();
  const json& bounds = definitions["uiBounds"];
  EXPECT_EQ(bounds["editorFontSize"], json({{"min", 12}, {"max", 24}}));
  EXPECT_EQ(bounds["mainSidebarWidth"], json({{"min", 8}, {"max", 20}}));
  EXPECT_EQ(bounds["sceneSidebarWidth"], json({{"min", 8}, {"max", 25}}));
  // Ties each announced bound to the command that has to keep to it; the key is also the field's
  // name in the UI store.
  const std::map<std::string, std::string> setters = {{"editorFontSize", "ui.setEditorFontSize"},
                                                      {"mainSidebarWidth", "ui.setMainSidebarWidth"},
                                                      {"sceneSidebarWidth", "ui.setSceneSidebarWidth"}};
  for (const auto& [field, method] : setters) {
    const double min = bounds[field]["min"], max = bounds[field]["max"];
    // For the font size, with bounds 12 and 24, the pairs ask 12, 11, 24 and 25 and expect 12, 12,
    // 24 and 24. The calls must succeed in each case: a value out of range is moved to the nearest
    // bound, not refused. The first pair is spelled out because it gives the list its element
    // type.
    for (auto [asked, kept] : {std::pair{min, min}, {min - 1, min}, {max, max}, {max + 1, max}}) {
      ASSERT_TRUE(invoke(method, {{"value", asked}}).ok());
      EXPECT_EQ(ui(field), kept) << field << " " << asked;
    }
  }

  const json& defaults = definitions["uiDefaults"];
  // Compares the whole object, so a field added on one side only is noticed; the lines below pin
  // three of the values themselves.
  EXPECT_EQ(defaults, UIStore::initialValues());
  EXPECT_EQ(defaults["editorFontSize"], 16);
  EXPECT_EQ(defaults["mainSidebarWidth"], 13);
  EXPECT_EQ(defaults["settingsTab"], "editor");
  // Reset to Defaults in the editor tab ends on the announced defaults.
  ASSERT_TRUE(invoke("ui.toggleFocusMode").ok());
  // There is something to undo: the loop above left the font size at its maximum of 24, and the
  // focus mode has just been toggled. The reset must bring the size back to 16.
  ASSERT_TRUE(invoke("ui.resetEditorSettings").ok());
  for (const char* field : {"editorFontSize", "focusModeEnabled", "lockScriptToolbar", "scrollSyncEnabled"}) {
    EXPECT_EQ(ui(field), defaults[field]) << field;
  }
}

// The picker's colours are the names scenes.setColor takes, in picker order.
TEST_F(AppDefinitionsTest, SceneColoursAreThePickersNamesInOrderAndTheOnlyOnesAColourWriteTakes) {
  const json colors = invoke("app.definitions").value()["sceneColors"];
  // Stops the test on a wrong count, since the positions read next must exist.
  ASSERT_EQ(colors.size(), 17u);
  EXPECT_EQ(colors.front(), json({{"name", "neutral"}, {"display", "hsl(0 0% 45%)"}}));
  EXPECT_EQ(colors[4], json({{"name", "yellow"}, {"display", "hsl(48 96% 53%)"}}));
  EXPECT_EQ(colors.back(), json({{"name", "rose"}, {"display", "hsl(350 89% 60%)"}}));
  // The open sample's first scene takes every listed name and refuses another.
  ScriptSession& session = *program->initializer->session();
  // Calling front() on an empty list is undefined, so the test ends here if the sample has no
  // scenes.
  ASSERT_FALSE(session.scripts().scenes().empty());
  // A copy of the id, which stays valid whatever the colour writes do to the scene list.
  const std::string scene = session.scripts().scenes().front().id;
  for (const json& color : colors) {
    EXPECT_TRUE(invoke("scenes.setColor", {{"kind", "scene"}, {"id", scene}, {"color", color["name"]}}).ok()) << color;
  }
  // The grey of the picker goes by "neutral", so this plausible name is not in the list and must
  // be refused.
  EXPECT_FALSE(invoke("scenes.setColor", {{"kind", "scene"}, {"id", scene}, {"color", "gray"}}).ok());
}

}  // namespace
}  // namespace penlore::workspace
