// Inline comments through the real program: the comment box's methods, the records and queued
// updates they write, and the marks they leave in the open script.
#include "workspace/comments.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>

#include "store/database.h"
#include "store/record_service.h"
#include "store/script_store.h"
#include "store/sync_queue.h"
#include "workspace/script_session.h"
#include "workspace/tests/program_run.h"

namespace penlore::workspace {
namespace {

using nlohmann::json;
using testing::ProgramRun;

// Drives the comment box through the program's own methods and checks the same comment in up to
// four places: the box's state, the loaded notes, the stored record with its queued updates, and
// the marks in the open script. Each test starts from the same three blocks, opens the box by
// hover button, mark or Quick Note, then saves, recolours or deletes. Block keys and document
// versions are read from a fresh snapshot whenever they are needed. Box positions are computed
// from the window size given here.
const json kWindow = {{"width", 1200}, {"height", 900}};

// Holds one started program with a small known script, and helpers that hide the snapshot handling
// from the tests.
class CommentsTest : public testing::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    run.emplace(root);
    run->start();
    ASSERT_NE(session().editor(), nullptr);
    // A heading, an action in two runs (the second bold), a blank action.
    apply({{{"op", "selectAll"}},
           {{"op", "insertText"}, {"text", "INT. HOUSE - DAY"}},
           {{"op", "insertParagraph"}},
           {{"op", "insertText"}, {"text", "Mary waits here."}},
           {{"op", "insertParagraph"}},
           {{"op", "insertText"}, {"text", " "}}});
    // "Mary " takes offsets 0 to 5 and "waits here." takes 5 to 16, so making this range bold
    // splits the line into exactly two runs.
    select(1, 5, 1, 16);
    apply({{{"op", "toggleFormat"}, {"format", "bold"}}});
    ASSERT_EQ(block(1)["children"].size(), 2u);
  }
  void TearDown() override {
    // The program ends before the base fixture is torn down, the reverse of the order in SetUp.
    run.reset();
    ProgramTest::TearDown();
  }

  ScriptSession& session() { return *run->initializer->session(); }
  json snapshot() { return run->invoke("editor.snapshot").value(); }
  // Each edit must carry the current document version, so it is read right before the call. A
  // refused edit fails the test and returns null; otherwise the patch is returned.
  json apply(const json& ops) {
    auto answer = run->invoke("editor.apply", {{"version", snapshot()["version"]}, {"ops", ops}});
    EXPECT_TRUE(answer.ok()) << answer.errorMessage();
    return answer.ok() ? answer.value() : json();
  }
  json blockEntry(std::size_t index) { return snapshot()["blocks"][index]; }
  json block(std::size_t index) { return blockEntry(index)["block"]; }
  std::uint64_t key(std::size_t index) { return blockEntry(index)["key"].get<std::uint64_t>(); }
  // Offsets count through the text of the block, across its runs. Equal start and end values place
  // a caret.
  void select(std::size_t fromBlock, int from, std::size_t toBlock, int to) {
    apply({{{"op", "setSelection"},
            {"anchor", {{"key", key(fromBlock)}, {"offset", from}}},
            {"focus", {{"key", key(toBlock)}, {"offset", to}}}}});
  }
  json box() { return session().scripts().snapshot({"floatingCommentInput"})["floatingCommentInput"]; }
  json notes() { return session().scripts().notes(); }
  common::Result<json> call(const std::string& method, const json& params = json::object()) {
    return run->invoke("comments." + method, params);
  }
  // A new comment on block `index` through its hover button.
  json commentOnBlock(std::size_t index, const std::string& text) {
    EXPECT_EQ(call("openForBlock", {{"blockKey", key(index)}, {"position", {{"x", 100}, {"y", 200}}}, {"window", kWindow}})
                  .value()["opened"],
              true);
    EXPECT_TRUE(call("save", {{"text", text}}).ok());
    return notes().at(0);
  }
  // The queued sync items of one record, oldest first (the queue's buffer written out first).
  std::vector<json> queued(const std::string& id) {
    // Moves the test's clock, so times stamped after this call are later than those before it.
    run->clock().advance(200);
    std::vector<json> out;
    auto items = session().records().queue().items();
    EXPECT_TRUE(items.ok());
    if (!items.ok()) return out;
    for (const json& item : items.value())
      if (item["documentId"] == id) out.push_back(item);
    return out;
  }
  // Reads the database itself instead of the loaded notes, to show that a change was really
  // written. Empty when there is no record.
  std::optional<json> stored(const std::string& id) {
    return session().records().database().findById("notes", id).value();
  }

  // Optional because the program can be built only once SetUp has prepared the root folder.
  std::optional<ProgramRun> run;
};

// Covers a new comment from the box to its record, its mark and its queue entry, and then its link
// to a scene.
TEST_F(CommentsTest, TheQuickNoteOpensAtTheWindowPointAndMarksTheSelectedRunsWhole) {
  select(1, 2, 1, 3);  // inside the plain run "Mary "
  json patch = apply({{{"op", "action"}, {"name", "openFloatingCommentInput"}, {"window", kWindow}}});
  EXPECT_EQ(patch["action"]["executed"], true);
  EXPECT_EQ(box()["isOpen"], true);
  // Half the window's width and a third of its height: 1200 / 2 = 600 and 900 / 3 = 300.
  EXPECT_EQ(box()["position"], json({{"x", 600}, {"y", 300}}));
  // The Quick Note works on the selection, so no target block is set, unlike with the hover
  // button.
  EXPECT_EQ(box()["targetNodeKey"], nullptr);
  EXPECT_EQ(box()["saveLabel"], "add");
  EXPECT_EQ(box()["canDelete"], false);

  ASSERT_TRUE(call("save", {{"text", "  Check the timing \n"}}).ok());
  ASSERT_EQ(notes().size(), 1u);
  json note = notes()[0];
  // The pattern is that of a random (version 4) UUID: a 4 opens the third group, and one of 8, 9,
  // a or b opens the fourth.
  EXPECT_TRUE(std::regex_match(note["id"].get<std::string>(),
                               std::regex("note-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
  EXPECT_TRUE(std::regex_match(note["inlineMarkId"].get<std::string>(), std::regex("comment-[0-9a-f-]{36}")));
  EXPECT_EQ(note["content"], "Check the timing");
  EXPECT_EQ(note["color"], "yellow");
  EXPECT_EQ(note["createdBy"], session().userId());
  EXPECT_EQ(note["createdByName"], "Guest");
  EXPECT_EQ(note["scriptId"], session().activeScriptId());
  // No scene has been extracted yet at this point, so the field is absent rather than empty.
  EXPECT_FALSE(note.contains("sceneId"));
  EXPECT_EQ(note["createdAt"], note["updatedAt"]);
  EXPECT_EQ(box()["isOpen"], false);

  json runs = block(1)["children"];
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0]["type"], "inline-comment");
  // Only the character from 2 to 3 was selected, yet the mark covers all five of "Mary ", because
  // runs are marked whole.
  EXPECT_EQ(runs[0]["text"], "Mary ");
  EXPECT_EQ(runs[0]["commentId"], note["inlineMarkId"]);
  EXPECT_EQ(runs[1]["type"], "text");  // the bold run lay outside the selection
  EXPECT_EQ(stored(note["id"])->value("syncStatus", ""), "pending");
  auto items = queued(note["id"]);
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items.front()["operation"], "create");

  // The next entity calculation puts the comment under the scene it lies in.
  run->clock().advance(3000);
  run->clock().runPending();
  ASSERT_EQ(session().scripts().scenes().size(), 1u);
  const std::string sceneId = session().scripts().scenes()[0].id;
  EXPECT_EQ(notes()[0].value("sceneId", ""), sceneId);
  EXPECT_EQ(stored(note["id"])->value("sceneId", ""), sceneId);
}

// Goes through what a hover button can meet: an unmarked line, a marked one, a blank one, a
// missing one, and a point too near the window's corner.
TEST_F(CommentsTest, TheHoverButtonMarksTheWholeLineOrOpensItsCommentAndIgnoresBlankAndMissingLines) {
  json note = commentOnBlock(1, "Whole line");
  json runs = block(1)["children"];
  ASSERT_EQ(runs.size(), 2u);
  for (const json& run : runs) {
    EXPECT_EQ(run["type"], "inline-comment");
    EXPECT_EQ(run["commentId"], note["inlineMarkId"]);
    // A run may leave out its format, and the default of 0 counts that as unformatted too.
    EXPECT_EQ(run.value("format", 0), 0);  // the bold is not carried over
  }
  EXPECT_EQ(note["content"], "Whole line");

  // The same line again opens its comment at the mark instead of making a second one.
  json opened = call("openForBlock", {{"blockKey", key(1)},
                                      {"position", {{"x", 100}, {"y", 200}}},
                                      {"markPosition", {{"x", 140}, {"y", 190}}},
                                      {"window", kWindow}})
                    .value();
  EXPECT_EQ(opened["opened"], true);
  EXPECT_EQ(box()["editingNoteId"], note["id"]);
  // With a mark position given, the box opens 8 px below the mark, at 190 + 8 = 198, and the
  // button's own position is not used.
  EXPECT_EQ(box()["position"], json({{"x", 140}, {"y", 198}}));
  EXPECT_EQ(box()["saveLabel"], "update");
  EXPECT_EQ(box()["canDelete"], true);
  EXPECT_EQ(box()["readOnly"], false);
  ASSERT_TRUE(call("close").ok());
  EXPECT_EQ(notes().size(), 1u);

  // Blank line: nothing opens. A block that is gone: a warning, nothing opens.
  EXPECT_EQ(call("openForBlock", {{"blockKey", key(2)}, {"position", {{"x", 1}, {"y", 1}}}, {"window", kWindow}})
                .value()["opened"],
            false);
  EXPECT_EQ(call("openForBlock", {{"blockKey", 987654}, {"position", {{"x", 1}, {"y", 1}}}, {"window", kWindow}})
                .value()["opened"],
            false);
  // A mark whose comment is not loaded (another device's, not yet synchronised) opens nothing.
  EXPECT_EQ(call("openForMark", {{"markId", "comment-not-loaded"}, {"position", {{"x", 1}, {"y", 1}}}, {"window", kWindow}})
                .value()["opened"],
            false);
  EXPECT_EQ(box()["isOpen"], false);
  EXPECT_TRUE(logs.contains("[Comments] Block not found for comment: 987654"));

  // Near the bottom right corner the box keeps 340 px to the right and 250 px below.
  EXPECT_TRUE(call("openForBlock", {{"blockKey", key(0)},
                                    {"position", {{"x", 990}, {"y", 690}}},
                                    {"window", {{"width", 1000}, {"height", 700}}}})
                  .value()["opened"]);
  // The wanted point is pulled back to 1000 - 340 = 660 and 700 - 250 = 450.
  EXPECT_EQ(box()["position"], json({{"x", 660}, {"y", 450}}));
  EXPECT_EQ(box()["selectedText"], "INT. HOUSE - DAY");
  // The box holds the block key as text, while snapshots give it as a number.
  EXPECT_EQ(box()["targetNodeKey"], std::to_string(key(0)));
}

// The keyboard's way to an existing comment: the Quick Note with the caret (or the selection) on
// a loaded comment's mark opens that comment where the Quick Note opens, instead of a new comment
// that would take over its mark; a mark whose comment is not loaded still gets a new comment.
TEST_F(CommentsTest, TheQuickNoteOnALoadedCommentsMarkOpensThatComment) {
  json note = commentOnBlock(1, "Keep me");
  // A new comment is yellow, so teal in the box proves that the colour came from the existing
  // note.
  session().scripts().updateNote(note["id"], {{"color", "teal"}});
  const json quickNote = {{"op", "action"}, {"name", "openFloatingCommentInput"}, {"window", kWindow}};

  // A caret inside the mark, then a selection from 2 to 9 that crosses the old run border at 5.
  // Both must find the same comment.
  for (auto [from, to] : {std::pair{3, 3}, std::pair{2, 9}}) {
    select(1, from, 1, to);
    EXPECT_EQ(apply(json::array({quickNote}))["action"]["executed"], true);
    EXPECT_EQ(box()["isOpen"], true);
    EXPECT_EQ(box()["editingNoteId"], note["id"]) << from << ".." << to;
    EXPECT_EQ(box()["position"], json({{"x", 600}, {"y", 300}}));
    EXPECT_EQ(box()["color"], "teal");
    EXPECT_EQ(box()["saveLabel"], "update");
    ASSERT_TRUE(call("close").ok());
  }

  // Off the marks (the heading) the Quick Note writes a new comment.
  select(0, 2, 0, 2);
  apply(json::array({quickNote}));
  EXPECT_EQ(box()["editingNoteId"], nullptr);
  ASSERT_TRUE(call("close").ok());

  // A mark whose comment is not loaded opens nothing of its own.
  session().scripts().removeNote(note["id"]);
  select(1, 3, 1, 3);
  apply(json::array({quickNote}));
  EXPECT_EQ(box()["isOpen"], true);
  EXPECT_EQ(box()["editingNoteId"], nullptr);
}

// Each change must queue just the fields it touched, so that an update does not carry the
// comment's other fields along.
TEST_F(CommentsTest, ContentAndColourChangesQueueOnlyTheirFieldsAndRecolourTheMarks) {
  json note = commentOnBlock(1, "First");
  const std::string id = note["id"];
  const std::string markId = note["inlineMarkId"];
  ASSERT_EQ(call("openForMark", {{"markId", markId}, {"position", {{"x", 10}, {"y", 20}}}, {"window", kWindow}})
                .value()["opened"],
            true);
  EXPECT_EQ(box()["position"], json({{"x", 10}, {"y", 28}}));

  // Without this step the change could have the same millisecond as the creation, and the later
  // check that updatedAt has grown would fail.
  run->clock().advance(50);
  ASSERT_TRUE(call("setColor", {{"color", "blue"}}).ok());
  // A colour outside the known set is refused, and the checks that follow show blue still in
  // place.
  EXPECT_FALSE(call("setColor", {{"color", "magenta"}}).ok());
  const json recoloured = block(1)["children"];
  ASSERT_FALSE(recoloured.empty());
  for (const json& run : recoloured) EXPECT_EQ(run["color"], "blue");
  EXPECT_EQ(notes()[0]["color"], "blue");
  EXPECT_EQ(box()["color"], "blue");
  auto items = queued(id);
  ASSERT_EQ(items.back()["operation"], "update");
  // This refers into items, which is assigned again further down, so it must not be read after
  // that.
  const json& colorUpdate = items.back()["data"];
  // The time is copied from the update itself. The comparison therefore fixes the exact set of
  // fields and leaves the value of the time to the next check.
  EXPECT_EQ(colorUpdate, json({{"id", id}, {"color", "blue"}, {"updatedAt", colorUpdate["updatedAt"]}}));
  EXPECT_GT(colorUpdate["updatedAt"].get<long long>(), note["createdAt"].get<long long>());

  // The box is still open after the colour change, so this edits the same comment and does not
  // create another.
  ASSERT_TRUE(call("save", {{"text", " Second "}}).ok());
  EXPECT_EQ(notes()[0]["content"], "Second");
  EXPECT_EQ(stored(id)->value("content", ""), "Second");
  EXPECT_EQ(stored(id)->value("syncStatus", ""), "pending");
  items = queued(id);
  const json& contentUpdate = items.back()["data"];
  EXPECT_EQ(contentUpdate, json({{"id", id}, {"content", "Second"}, {"updatedAt", contentUpdate["updatedAt"]}}));
  EXPECT_EQ(box()["isOpen"], false);
}

TEST_F(CommentsTest, AnotherUsersCommentIsReadOnlyButItsColourChanges) {
  json note = commentOnBlock(1, "Theirs");
  // Changes only the author on the loaded note, which is enough to make the comment someone else's
  // for the box.
  session().scripts().updateNote(note["id"], {{"createdBy", "user-someone-else"}});
  ASSERT_TRUE(call("openForMark", {{"markId", note["inlineMarkId"]}, {"position", {{"x", 1}, {"y", 1}}}, {"window", kWindow}})
                  .value()["opened"]);
  EXPECT_EQ(box()["readOnly"], true);
  EXPECT_EQ(box()["canDelete"], false);
  EXPECT_EQ(box()["canSave"], false);
  // Saving and deleting both answer without an error for a comment by another user, but change
  // nothing. The content and the mark checked below are what show it.
  ASSERT_TRUE(call("save", {{"text", "Mine now"}}).ok());
  ASSERT_TRUE(call("delete").ok());
  EXPECT_EQ(notes()[0]["content"], "Theirs");
  EXPECT_EQ(block(1)["children"][0]["type"], "inline-comment");
  ASSERT_TRUE(call("setColor", {{"color", "rose"}}).ok());
  EXPECT_EQ(block(1)["children"][0]["color"], "rose");
  EXPECT_EQ(notes()[0]["color"], "rose");
}

// Removing a mark must turn its runs back into plain text runs without losing formatting applied
// after the comment was made.
TEST_F(CommentsTest, DeletingRemovesRecordEntryAndMarksAndKeepsTheTextsFormat) {
  json note = commentOnBlock(1, "Gone soon");
  // The writer makes part of the marked text bold afterwards.
  select(1, 5, 1, 10);
  apply({{{"op", "toggleFormat"}, {"format", "bold"}}});
  ASSERT_TRUE(call("openForMark", {{"markId", note["inlineMarkId"]}, {"position", {{"x", 1}, {"y", 1}}}, {"window", kWindow}})
                  .value()["opened"]);
  ASSERT_TRUE(call("delete").ok());
  EXPECT_TRUE(notes().empty());
  EXPECT_EQ(box()["isOpen"], false);
  auto record = stored(note["id"]);
  // Either outcome counts as deleted: the record is gone, or it remains with isDeleted set.
  EXPECT_TRUE(!record || record->value("isDeleted", false));
  json runs = block(1)["children"];
  std::string text;
  for (const json& run : runs) {
    EXPECT_EQ(run["type"], "text");
    text += run["text"].get<std::string>();
    if (run["text"] == "waits") {
      EXPECT_EQ(run["format"], 1);
    }
  }
  // The runs are joined before comparing, so the check holds however the line is split after the
  // marks are removed.
  EXPECT_EQ(text, "Mary waits here.");
}

// A failed write must undo everything a new comment shows, and leave the box open so the text can
// be saved again.
TEST_F(CommentsTest, ANewCommentWhoseRecordCannotBeWrittenLeavesNothingAndTheBoxOpen) {
  session().records().database().setFaultInjector(
      [](std::string_view operation, std::string_view collection) -> std::optional<common::Error> {
        // Every operation on notes fails except remove, so cleaning up stays possible, and other
        // collections work as usual.
        if (collection == "notes" && operation != "remove") return common::Error{"disk I/O error"};
        return std::nullopt;
      });
  ASSERT_EQ(call("openForBlock", {{"blockKey", key(1)}, {"position", {{"x", 1}, {"y", 1}}}, {"window", kWindow}})
                .value()["opened"],
            true);
  auto saved = call("save", {{"text", "Lost?"}});
  run->clock().advance(200);
  EXPECT_FALSE(saved.ok());
  EXPECT_TRUE(logs.contains("Error saving comment: disk I/O error"));
  EXPECT_TRUE(notes().empty());
  const json unmarked = block(1)["children"];
  ASSERT_FALSE(unmarked.empty());
  for (const json& run : unmarked) EXPECT_EQ(run["type"], "text");
  EXPECT_EQ(box()["isOpen"], true);
  // The saving state has to end on failure as well, or the open box would stay busy.
  EXPECT_EQ(box()["isSaving"], false);
  // Cleared so that the program's remaining work and its closing use a working database.
  session().records().database().setFaultInjector({});
}

TEST_F(CommentsTest, NothingOpensOrIsSavedWithoutAnOpenScript) {
  session().closeActiveScript();
  // With no script open there is no block to take a key from, so any number serves.
  const std::uint64_t gone = 1;
  EXPECT_EQ(call("openForBlock", {{"blockKey", gone}, {"position", {{"x", 1}, {"y", 1}}}, {"window", kWindow}})
                .value()["opened"],
            false);
  EXPECT_EQ(box()["isOpen"], false);
  // Saving without a script is not an error; it answers normally and creates no note.
  ASSERT_TRUE(call("save", {{"text", "Nowhere"}}).ok());
  EXPECT_TRUE(notes().empty());
}

}  // namespace
}  // namespace penlore::workspace
