// The scene sidebar's methods on the real program: the list it is sent while it watches, the drop
// rule and the reorder it starts (saved at once, no extraction, surviving a restart), navigation,
// the active scene, colours and the editor's scene decorations.

#include "workspace/scene_sidebar.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/log.h"
#include "editor/editor.h"
#include "editor/scene_structure.h"
#include "editor/stored_form.h"
#include "editor/nodes.h"
#include "store/database.h"
#include "store/database_provider.h"
#include "store/script_store.h"
#include "workspace/script_session.h"
#include "workspace/tests/program_run.h"

namespace penlore::workspace {
namespace {

using nlohmann::json;

// Four scenes with an act heading between the second and the third.
std::string script() {
  using editor::ElementType;
  editor::Document doc;
  const std::pair<const char*, const char*> scenes[] = {
      {"INT. ONE - DAY", "Alpha acts."}, {"EXT. TWO - NIGHT (RAIN)", "Beta acts."},
      {"INT. THREE", "Gamma acts."}, {"INT. FOUR - DAWN", "Delta acts."}};
  for (const auto& [heading, action] : scenes) {
    // The act heading goes in just before INT. THREE, so the nine blocks are: ONE 0-1, TWO 2-3, "#
    // ACT TWO" 4, THREE 5-6, FOUR 7-8. Tests that address blocks or sidebar items by position rely
    // on this layout.
    if (std::string(heading) == "INT. THREE") doc.appendBlock(editor::makeOutline(1, "# ACT TWO"));
    doc.appendBlock(editor::makeScriptParagraph(ElementType::Heading, heading));
    doc.appendBlock(editor::makeScriptParagraph(ElementType::Action, action));
  }
  return editor::writeStoredDocument(doc);
}

// Adds to the shared program run a record of the events sent and short ways to reach the open
// script. The accessors read live state on each call and dereference without checking, so they are
// for use after start().
struct Program : testing::ProgramRun {
  explicit Program(const std::filesystem::path& root) : ProgramRun(root) {
    // Subscribed in the constructor, before start(), so events from the start-up are recorded too.
    // A test that counts events for one action clears the vector first. The lambda holds this, so
    // a Program has to stay where it was built.
    app.subscribe([this](const std::string& event, const json& data) { events.emplace_back(event, data); });
  }
  ScriptSession& session() { return *initializer->session(); }
  editor::Editor& editor() { return *session().editor(); }
  // Returns a copy taken at the time of the call: a json kept in a variable does not follow later
  // changes, which is why tests ask again after each step.
  json sidebar() { return call("app.stores")["SceneSidebarStore"]; }
  // The open script's text replaced (an import), saved and extracted.
  void setScript(const std::string& content) {
    // A failed ASSERT in a helper leaves only the helper; the test that called it goes on, with
    // the failure recorded.
    ASSERT_TRUE(editor().replaceContent(content).ok());
    // Long enough for both delays in a row: the autosave has run by 2100 ms and the extraction
    // follows 500 ms later, so about 2600 ms of the 3000 are needed before the scene lists are
    // filled.
    clock().advance(3000);
  }
  std::vector<std::string> headings() {
    std::vector<std::string> out;
    // Read from the document's blocks rather than from the scene list, so a test can compare the
    // two as separate sources.
    for (std::size_t i : editor::sceneHeadingIndices(editor().document())) out.push_back(editor().document().block(i).text());
    return out;
  }
  store::Database& db() { return *initializer->database().get().value(); }
  std::string storedContent() {
    // Reads the database record, not the editor, so it shows what has really been saved; a record
    // without content gives an empty string.
    return db().findById("scripts", session().activeScriptId()).value()->value("content", "");
  }
  // The script's scene records by documentOrder: "number title [color]".
  std::vector<std::string> sceneRecords() {
    store::Query query = store::Query::where("scriptId", session().activeScriptId());
    query.orderBy = "documentOrder";
    std::vector<std::string> out;
    auto found = db().find("scenes", query);
    // A failed query gives an empty list, so the comparison in the test fails rather than the
    // helper.
    if (!found.ok()) return out;
    const std::vector<json> records = found.value();
    for (const json& r : records) {
      // Records only marked as deleted are still in the table and would otherwise be listed among
      // the live scenes.
      if (r.value("isDeleted", false)) continue;
      // For example "1 INT. ONE - DAY teal", or "1 INT. ONE - DAY" when there is no colour. The
      // colour is taken as a string whenever the key is present, so a stored null would throw:
      // clearing a colour has to remove the key.
      out.push_back(std::to_string(r.value("number", 0)) + " " + r.value("title", "") +
                    (r.contains("color") ? " " + r["color"].get<std::string>() : ""));
    }
    return out;
  }
  // Position counts from zero in the current scene order. After a reorder the same position names
  // another scene, so tests keep the id of a scene they intend to follow. A position past the end
  // throws.
  std::string sceneId(std::size_t position) { return session().scripts().scenes().at(position).id; }
  std::size_t count(const std::string& event) {
    return static_cast<std::size_t>(std::count_if(events.begin(), events.end(), [&](const auto& e) { return e.first == event; }));
  }
  std::vector<std::pair<std::string, json>> events;
};

class SceneSidebarTest : public testing::ProgramTest {};

TEST_F(SceneSidebarTest, ItemsAreSentOnlyWhileAViewWatchesAndFollowTheFlags) {
  Program program(root);
  program.start();
  program.setScript(script());
  json store = program.sidebar();
  EXPECT_EQ(store["state"], "items");
  EXPECT_EQ(store["sceneCount"], 4);
  EXPECT_EQ(store["items"], json::array());
  // The derived lists stay in the core.
  EXPECT_FALSE(program.call("app.stores")["ScriptStore"].contains("scenes"));

  program.call("scenes.watchSidebar", {{"watching", true}});
  json items = program.sidebar()["items"];
  // Four scenes and the act heading, in document order: ONE, TWO, ACT TWO, THREE, FOUR at 0 to 4.
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[1]["kind"], "scene");
  EXPECT_EQ(items[1]["location"], "TWO");
  // The heading "EXT. TWO - NIGHT (RAIN)" is taken apart: the place becomes the location, and the
  // prefix, the time and the bracketed note become badges in that order.
  EXPECT_EQ(items[1]["badges"], json::array({"EXT", "NIGHT", "RAIN"}));
  EXPECT_EQ(items[1]["excerpt"], "Beta acts.");
  // The id is copied from the item itself, since it is not known beforehand. Comparing the whole
  // object still shows that the item has these five keys and no others, and that a missing colour
  // is sent as null.
  EXPECT_EQ(items[2], (json{{"kind", "outline"}, {"id", items[2]["id"]}, {"level", 1}, {"title", "ACT TWO"}, {"color", nullptr}}));

  program.call("ui.toggleShowOutlinesInSidebar");
  EXPECT_EQ(program.sidebar()["items"].size(), 4u);
  program.call("ui.toggleShowOutlinesInSidebar");
  program.call("scenes.watchSidebar", {{"watching", false}});
  EXPECT_EQ(program.sidebar()["items"], json::array());
  program.close();
}

TEST_F(SceneSidebarTest, AScriptOpenedWhileWatchedSendsItsItemsOnceItIsLoaded) {
  Program program(root);
  program.start();
  program.setScript(script());
  const std::string first = program.session().activeScriptId();
  program.call("scenes.watchSidebar", {{"watching", true}});
  const std::string projectId = program.call("app.stores")["ProjectsStore"]["privateProjects"][0]["id"];
  program.call("projects.createScript", {{"title", "Second"}, {"projectId", projectId}});
  program.clock().runPending();
  ASSERT_NE(program.session().activeScriptId(), first);
  // The new script has no scenes, so the state differs from "items" even though a view is still
  // watching.
  EXPECT_EQ(program.sidebar()["state"], "empty");

  program.events.clear();
  program.call("script.open", {{"scriptId", first}});
  program.clock().runPending();
  json store = program.sidebar();
  EXPECT_EQ(store["state"], "items");
  ASSERT_EQ(store["items"].size(), 5u);
  EXPECT_EQ(store["items"][3]["excerpt"], "Gamma acts.");
  // The list goes over the bridge once, with the loaded script's scenes.
  std::size_t sent = 0;
  for (const auto& [event, data] : program.events) {
    // Counting any change that carries items, whatever its size, also catches an empty list sent
    // before the scenes are loaded: it would fail the size check and raise the count to two.
    if (event == "store" && data["store"] == "SceneSidebarStore" && data["changes"].contains("items")) {
      ++sent;
      EXPECT_EQ(data["changes"]["items"].size(), 5u);
    }
  }
  EXPECT_EQ(sent, 1u);
  program.close();
}

TEST_F(SceneSidebarTest, AReorderIsSavedAtOnceWithoutExtractionAndSurvivesARestart) {
  {
    Program program(root);
    program.start();
    program.setScript(script());
    program.call("scenes.watchSidebar", {{"watching", true}});
    // An edit waiting for the autosave is taken along by the reorder's own save.
    json snapshot = program.call("editor.snapshot");
    // Block 1 is ONE's action line, so typing at offset 0 turns "Alpha acts." into "Now Alpha
    // acts.".
    json point = {{"key", snapshot["blocks"][1]["key"]}, {"offset", 0}};
    program.call("editor.apply", {{"version", snapshot["version"]},
                                  {"ops", json::array({{{"op", "setSelection"}, {"anchor", point}, {"focus", point}},
                                                       {{"op", "insertText"}, {"text", "Now "}}})}});
    logs.clear();
    const std::string two = program.sceneId(1);
    json targets = program.call("scenes.dropTargets", {{"sceneId", two}});
    EXPECT_EQ(targets.size(), 4u);
    json moved = program.call("scenes.reorder", {{"sceneId", two}, {"overId", program.sceneId(3)}});
    // The indices count scenes only: TWO is 1 and FOUR is 3, although FOUR stands at 4 among the
    // sidebar items because of the act heading.
    EXPECT_EQ(moved, (json{{"moved", true}, {"fromIndex", 1}, {"toIndex", 3}}));
    EXPECT_EQ(program.headings(), (std::vector<std::string>{"INT. ONE - DAY", "INT. THREE", "INT. FOUR - DAWN",
                                                            "EXT. TWO - NIGHT (RAIN)"}));
    // Stored at once, the typing included; the scene records are renumbered in the same turn.
    EXPECT_EQ(program.storedContent(), editor::writeStoredDocument(program.editor().document()));
    EXPECT_NE(program.storedContent().find("Now Alpha acts."), std::string::npos);
    EXPECT_EQ(program.sceneRecords(), (std::vector<std::string>{"1 INT. ONE - DAY", "2 INT. THREE", "3 INT. FOUR - DAWN",
                                                                "4 EXT. TWO - NIGHT (RAIN)"}));
    // The act heading went with scene two, in the document and in the sidebar's order.
    json items = program.sidebar()["items"];
    // The sidebar order is now ONE, THREE, FOUR, TWO, ACT TWO, so scene TWO is item 3 and the
    // heading item 4.
    EXPECT_EQ(items.back()["kind"], "outline");
    EXPECT_EQ(items[3]["id"], two);
    const editor::Document& doc = program.editor().document();
    EXPECT_EQ(doc.block(doc.size() - 1).text(), "# ACT TWO");
    // Well past the autosave delay. If the earlier typing still had its own save waiting, it would
    // run in this time and the log count below would be two.
    program.clock().advance(5000);
    EXPECT_EQ(logs.count("[Script Integration] onEditorContentChange called for script:"), 1u);
    EXPECT_TRUE(logs.contains("(skipping entity calc)"));
    EXPECT_FALSE(logs.contains("[Entity Calculator] Starting calculation"));
    // The events are not cleared in this test, so this is the count for the whole run since the
    // program was built.
    EXPECT_EQ(program.count("editor.focus"), 1u);

    // Moving only past the act heading changes nothing.
    logs.clear();
    // The order is now ONE, THREE, FOUR, TWO, so position 2 holds FOUR.
    const std::string four = program.sceneId(2);
    // Item 4 is the act heading that follows TWO. TWO is already the last scene, so dropping it
    // there leaves its scene index at 3.
    json same = program.call("scenes.reorder", {{"sceneId", two}, {"overId", items[4]["id"]}});
    EXPECT_EQ(same["moved"], false);
    EXPECT_EQ(same["fromIndex"], same["toIndex"]);
    // Over nothing valid: refused without a move.
    EXPECT_EQ(program.call("scenes.reorder", {{"sceneId", four}, {"overId", "outline-missing"}})["moved"], false);
    program.clock().advance(3000);
    // Neither refused move may have started a save, not even a delayed one.
    EXPECT_FALSE(logs.contains("onEditorContentChange"));
    program.close();
  }
  // The first program ended with its block, so this one can open the same root and has only what
  // was stored there to go by.
  Program again(root);
  again.start();
  again.clock().advance(1000);
  EXPECT_EQ(again.headings(), (std::vector<std::string>{"INT. ONE - DAY", "INT. THREE", "INT. FOUR - DAWN",
                                                         "EXT. TWO - NIGHT (RAIN)"}));
  EXPECT_EQ(again.sceneRecords(), (std::vector<std::string>{"1 INT. ONE - DAY", "2 INT. THREE", "3 INT. FOUR - DAWN",
                                                             "4 EXT. TWO - NIGHT (RAIN)"}));
  again.close();
}

// An extraction requested by the autosave just before the drag used to finish after it, with the
// content from before the move: the lists went back to the old order while the text stayed moved.
TEST_F(SceneSidebarTest, AnExtractionWaitingWhenTheReorderRunsCannotBringTheOldOrderBack) {
  Program program(root);
  program.start();
  program.setScript(script());
  json snapshot = program.call("editor.snapshot");
  json point = {{"key", snapshot["blocks"][1]["key"]}, {"offset", 0}};
  program.call("editor.apply", {{"version", snapshot["version"]},
                                {"ops", json::array({{{"op", "setSelection"}, {"anchor", point}, {"focus", point}},
                                                     {{"op", "insertText"}, {"text", "Now "}}})}});
  program.clock().advance(2100);  // saved; its extraction waits 500 ms
  // Moves the first scene to the end inside the 500 ms wait, when the pending extraction still
  // belongs to the order before the move.
  json moved = program.call("scenes.reorder", {{"sceneId", program.sceneId(0)}, {"overId", program.sceneId(3)}});
  ASSERT_EQ(moved["moved"], true);
  program.clock().advance(3000);
  std::vector<std::string> listed;
  for (const auto& s : program.session().scripts().scenes()) listed.push_back(s.title);
  // The scene list in memory and the stored records are each held against the document, because a
  // late extraction could put either of them back.
  EXPECT_EQ(listed, program.headings());
  std::vector<std::string> stored;
  // Cuts off the number, so "1 INT. THREE" becomes "INT. THREE" and can be compared with a
  // heading. No colours are set here, so nothing trails the title.
  for (const auto& r : program.sceneRecords()) stored.push_back(r.substr(r.find(' ') + 1));
  EXPECT_EQ(stored, program.headings());
  program.close();
}

// Every scene of a long script is renumbered when the first goes to the end: the records are
// written twenty at a time, 10 ms apart, and the sidebar is busy until the last are.
TEST_F(SceneSidebarTest, AReordersSceneRecordsAreWrittenInBatches) {
  Program program(root);
  program.start();
  editor::Document doc;
  for (int i = 1; i <= 45; ++i) doc.appendBlock(editor::makeScriptParagraph(editor::ElementType::Heading, "INT. ROOM " + std::to_string(i)));
  program.setScript(editor::writeStoredDocument(doc));
  ASSERT_EQ(program.session().scripts().scenes().size(), 45u);
  program.call("scenes.reorder", {{"sceneId", program.sceneId(0)}, {"overId", program.sceneId(44)}});
  EXPECT_EQ(program.sidebar()["busy"], true);
  // Taken before the clock moves, when 20 of the 45 records are written. The next 20 follow after
  // 10 ms and the last 5 after 20 ms, hence the two steps below.
  const std::vector<std::string> first = program.sceneRecords();
  program.clock().advance(10);
  program.clock().advance(10);
  EXPECT_EQ(program.sidebar()["busy"], false);
  const std::vector<std::string> all = program.sceneRecords();
  ASSERT_EQ(all.size(), 45u);
  // ROOM 1 went from first to last, so the others moved up by one: ROOM 2 has number 1 and ROOM 1
  // has 45.
  EXPECT_EQ(all.front(), "1 INT. ROOM 2");
  EXPECT_EQ(all.back(), "45 INT. ROOM 1");
  EXPECT_NE(first, all);  // only the first batch was written in the reorder's own turn
  program.close();
}

TEST_F(SceneSidebarTest, NavigationMovesTheCaretAndTheActiveSceneFollowsIt) {
  Program program(root);
  program.start();
  program.setScript(script());
  const std::string three = program.sceneId(2);
  program.events.clear();
  json answer = program.call("scenes.navigate", {{"sceneId", three}, {"scriptId", program.session().activeScriptId()}});
  const auto heading = editor::sceneHeadingIndices(program.editor().document())[2];
  EXPECT_EQ(answer, (json{{"key", program.editor().document().block(heading).key}}));
  EXPECT_EQ(program.editor().selection(), editor::Selection::caret(heading, 0));
  program.clock().runPending();
  // Navigation reaches the view as one patch, even after all pending work has run.
  EXPECT_EQ(program.count("editor.patch"), 1u);
  EXPECT_EQ(program.sidebar()["activeSceneId"], three);
  EXPECT_TRUE(program.session().scripts().targetSceneIdToScroll() == std::nullopt);
  // The same scene again: the caret moves, the active scene is not sent again.
  program.events.clear();
  program.call("scenes.navigate", {{"sceneId", three}});
  for (const auto& [event, data] : program.events) {
    if (event == "store") {
      // The store may still send other changes; only the unchanged active scene must be left out.
      EXPECT_FALSE(data["changes"].contains("activeSceneId")) << data.dump();
    }
  }

  EXPECT_TRUE(program.call("scenes.navigate", {{"sceneId", "scene-gone"}}).is_null());
  EXPECT_TRUE(logs.contains("NavigationPlugin: Scene not found scene-gone"));

  // Scroll sync off: no active scene, and caret moves set none.
  program.call("ui.toggleScrollSync");
  EXPECT_TRUE(program.sidebar()["activeSceneId"].is_null());
  program.call("scenes.navigate", {{"sceneId", program.sceneId(0)}});
  EXPECT_TRUE(program.sidebar()["activeSceneId"].is_null());
  program.call("ui.toggleScrollSync");
  // The active scene is worked out from where the caret is now. It moved to ONE while sync was
  // off, so ONE is active, not THREE, which was active before the toggle.
  EXPECT_EQ(program.sidebar()["activeSceneId"], program.sceneId(0));
  program.close();
}

TEST_F(SceneSidebarTest, NavigationToAnotherScriptOpensItFirstAndTheActiveSceneIsSetAfterTheStart) {
  Program program(root);
  program.start();
  program.setScript(script());
  const std::string first = program.session().activeScriptId();
  // Taken while the first script is open, because sceneId() looks only in the active script's
  // scenes.
  const std::string two = program.sceneId(1);
  const std::string projectId = program.call("app.stores")["ProjectsStore"]["privateProjects"][0]["id"];
  program.call("projects.createScript", {{"title", "Second"}, {"projectId", projectId}});
  program.clock().runPending();
  ASSERT_NE(program.session().activeScriptId(), first);
  EXPECT_TRUE(program.sidebar()["activeSceneId"].is_null());

  json answer = program.call("scenes.navigate", {{"sceneId", two}, {"scriptId", first}});
  // The clock has not been advanced since the call: the script is already open when navigation
  // answers, so the key returned belongs to the document just loaded. An ASSERT, because the lines
  // below index into that document.
  ASSERT_EQ(program.session().activeScriptId(), first);
  const auto heading = editor::sceneHeadingIndices(program.editor().document())[1];
  EXPECT_EQ(answer, (json{{"key", program.editor().document().block(heading).key}}));
  EXPECT_EQ(program.sidebar()["activeSceneId"], two);

  // Opened again: the active scene is found 10 ms after the editor starts.
  program.session().closeActiveScript();
  program.call("script.loadAndActivate", {{"scriptId", first}});
  EXPECT_TRUE(program.sidebar()["activeSceneId"].is_null());
  program.clock().advance(10);
  EXPECT_FALSE(program.sidebar()["activeSceneId"].is_null());
  program.close();
}

TEST_F(SceneSidebarTest, ColoursAreWrittenAtOnceAndShownInSidebarAndEditor) {
  Program program(root);
  program.start();
  program.setScript(script());
  program.call("scenes.watchSidebar", {{"watching", true}});
  const std::string one = program.sceneId(0);
  const std::string act = program.session().scripts().outlines().at(0).id;
  program.call("scenes.setColor", {{"kind", "scene"}, {"id", one}, {"color", "teal"}});
  EXPECT_EQ(program.sidebar()["items"][0]["color"], "teal");
  // Read with no clock step after the call, so the record must have been written within the
  // command itself.
  EXPECT_EQ(program.sceneRecords()[0], "1 INT. ONE - DAY teal");
  auto record = program.db().findById("scenes", one).value();
  EXPECT_EQ(record->value("syncStatus", ""), "pending");

  program.events.clear();
  program.call("scenes.setColor", {{"kind", "outline"}, {"id", act}, {"color", "rose"}});
  json decorations = program.call("editor.sceneDecorations");
  // Only the act heading's colour is listed here, as a pair with the colour second; the scene's
  // teal is not among the outline colours.
  ASSERT_EQ(decorations["outlineColors"].size(), 1u);
  EXPECT_EQ(decorations["outlineColors"][0][1], "rose");
  EXPECT_EQ(decorations["headingNumbers"].size(), 4u);
  EXPECT_EQ(program.count("editor.sceneDecorations"), 1u);  // the outline list changed

  program.call("scenes.setColor", {{"kind", "scene"}, {"id", one}, {"color", nullptr}});
  EXPECT_TRUE(program.sidebar()["items"][0]["color"].is_null());
  // No colour at the end means the key is gone from the record, as sceneRecords() would throw on a
  // null.
  EXPECT_EQ(program.sceneRecords()[0], "1 INT. ONE - DAY");
  // A colour name outside the list is refused when set, while one already stored is shown as
  // yellow, as the items test below checks.
  EXPECT_FALSE(program.invoke("scenes.setColor", {{"kind", "scene"}, {"id", one}, {"color", "mauve"}}).ok());

  // A record that cannot be written: logged, and the store keeps the colour.
  program.session().scripts().setScenes({editor::SceneEntry{"scene-unsaved", 1, "INT. NOWHERE"}});
  // This scene was put only into the list in memory, so there is no database record for the write
  // to change.
  program.call("scenes.setColor", {{"kind", "scene"}, {"id", "scene-unsaved"}, {"color", "red"}});
  EXPECT_TRUE(logs.contains("Failed to save scene color:"));
  EXPECT_EQ(program.session().scripts().getSceneById("scene-unsaved")->color, "red");
  program.close();
}

TEST_F(SceneSidebarTest, DecorationsFollowTheDocument300msAfterTheLastChange) {
  Program program(root);
  program.start();
  program.setScript(script());
  program.events.clear();
  json snapshot = program.call("editor.snapshot");
  json point = {{"key", snapshot["blocks"][0]["key"]}, {"offset", 0}};
  program.call("editor.apply", {{"version", snapshot["version"]},
                                {"ops", json::array({{{"op", "setSelection"}, {"anchor", point}, {"focus", point}},
                                                     {{"op", "insertParagraph"}}})}});
  // One millisecond short of the 300, so this step and the next pin the delay exactly.
  program.clock().advance(299);
  EXPECT_EQ(program.count("editor.sceneDecorations"), 0u);
  program.clock().advance(1);
  ASSERT_EQ(program.count("editor.sceneDecorations"), 1u);
  // The split heading left a blank heading above: it is numbered too.
  const json& sent = std::find_if(program.events.begin(), program.events.end(),
                                  [](const auto& e) { return e.first == "editor.sceneDecorations"; })->second;
  EXPECT_EQ(sent["headingNumbers"].size(), 5u);
  program.close();
}

}  // namespace
}  // namespace penlore::workspace

namespace penlore::workspace {
namespace {

// Calls the function that builds the items directly, without a program, so it can be given stored
// values that the commands would refuse.
TEST(SceneSidebarItems, NotesAndColoursAreResolvedAndOutlinesFollowTheFlag) {
  std::vector<editor::SceneEntry> scenes = {
      {"s1", 1, "INT. HALL - DAY", "An excerpt.", {{"char-a", "ANNA", "teal"}}, 1, "chartreuse"},
      {"s2", 2, "hall", std::nullopt, {}, 2, std::nullopt}};
  std::vector<editor::OutlineEntry> outlines = {{"o1", 1, "ACT ONE", 0, "violet"}};
  // Three cases of note colour: a listed name stays, while an unlisted one (n2) and a missing one
  // (n3) both become yellow.
  json notes = json::array({{{"id", "n1"}, {"sceneId", "s1"}, {"content", "Fix this"}, {"color", "blue"}},
                            {{"id", "n2"}, {"sceneId", "s1"}, {"content", "Odd"}, {"color", "mauve"}},
                            {{"id", "n3"}, {"sceneId", "s2"}, {"content", "Later"}}});
  json items = sceneSidebarItems(scenes, outlines, notes, true, true);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0], (json{{"kind", "outline"}, {"id", "o1"}, {"level", 1}, {"title", "ACT ONE"}, {"color", "violet"}}));
  EXPECT_EQ(items[1]["color"], "yellow");  // a stored name outside the list
  EXPECT_EQ(items[1]["badges"], json::array({"INT", "DAY"}));
  EXPECT_EQ(items[1]["characters"], json::array({{{"id", "char-a"}, {"name", "ANNA"}, {"color", "teal"}}}));
  EXPECT_EQ(items[1]["notes"], json::array({{{"id", "n1"}, {"content", "Fix this"}, {"color", "blue"}},
                                           {{"id", "n2"}, {"content", "Odd"}, {"color", "yellow"}}}));
  // With no prefix and no time to split off, the whole title is the location and the badges are an
  // empty array.
  EXPECT_EQ(items[2]["location"], "hall");
  EXPECT_EQ(items[2]["badges"], json::array());
  EXPECT_TRUE(items[2]["excerpt"].is_null());
  // A scene without a colour stays null; yellow replaces only a name that is stored but not
  // listed. Notes differ, since theirs turns yellow in both cases.
  EXPECT_TRUE(items[2]["color"].is_null());
  EXPECT_EQ(items[2]["notes"], json::array({{{"id", "n3"}, {"content", "Later"}, {"color", "yellow"}}}));

  json plain = sceneSidebarItems(scenes, outlines, notes, false, false);
  ASSERT_EQ(plain.size(), 2u);
  // With both flags off the outline is gone, leaving the two scenes, and notes is still sent as an
  // empty array although s1 has two.
  EXPECT_EQ(plain[0]["notes"], json::array());
}

}  // namespace
}  // namespace penlore::workspace
