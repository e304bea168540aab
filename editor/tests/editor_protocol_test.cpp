/*
 * Drives the editor through its JSON requests and checks the patches that answer them. A request
 * carries a version and a list of operations; the answer tells which blocks changed, where the
 * selection is, whether the input was handled and, when an operation was turned down, its index in
 * the batch. Most tests start from a text fixture and compare the document in the same notation
 * afterwards. Positions name a block by key and a UTF-16 offset, and can be stated against an
 * older version. The last test replays random operations into a separate block list, which has to
 * stay equal to a fresh snapshot.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/log.h"
#include "editor/editor_protocol.h"
#include "editor/nodes.h"
#include "editor/stored_form.h"
#include "editor/tests/editor_test_helpers.h"

namespace penlore::editor {
namespace {

using nlohmann::json;
using testing::Fixture;
using testing::describe;

// Sends the operations as a front end that is fully up to date, by stamping the request with the
// editor's current version. An operation can still carry a "version" of its own, which the mapping
// tests use. A request that fails as a whole fails the test here and yields a null value, while a
// refused operation still comes back as a patch with "refused" in it.
json apply(Editor& editor, json ops, const EditorActionContext& context = {}) {
  auto result = applyEditorRequestJson(editor, json{{"version", editor.version()}, {"ops", ops}}, context);
  EXPECT_TRUE(result) << (result ? "" : result.errorMessage());
  return result ? *result : json();
}

// Takes the key the block has now, so a point has to be built before a change that could remove or
// renumber the block. The offset is passed on unchecked, which lets a test ask for one past the
// end.
json point(const Editor& editor, std::size_t block, std::size_t offset) {
  return {{"key", editor.document().block(block).key}, {"offset", offset}};
}

TEST(EditorProtocol, TypingAnswersWithThePatchOfItsBlock) {
  Fixture f("heading: INT. HOUSE|\naction: Rain.");
  json patch = apply(f.editor, json::array({{{"op", "insertText"}, {"text", "!"}}}));
  // A batch with one edit moves the version by exactly one, from "base" to "version".
  EXPECT_EQ(patch["base"].get<int>() + 1, patch["version"].get<int>());
  EXPECT_EQ(patch["handled"], true);
  ASSERT_EQ(patch["upserts"].size(), 1u);
  // A null "after" places the block at the start of the document, as there is no block before it
  // to name.
  EXPECT_EQ(patch["upserts"][0]["after"], nullptr);
  EXPECT_EQ(patch["upserts"][0]["block"]["scriptType"], "heading");
  EXPECT_EQ(patch["upserts"][0]["block"]["children"][0]["text"], "INT. HOUSE!");
  // "INT. HOUSE" is 10 units long, so the caret stands at 11 once the "!" is in.
  EXPECT_EQ(patch["selection"]["anchor"], point(f.editor, 0, 11));
  EXPECT_EQ(patch["formatting"]["scriptType"], "heading");
  EXPECT_EQ(patch["completion"], nullptr);
  EXPECT_EQ(patch["clipboard"], nullptr);
}

TEST(EditorProtocol, KeysReportWhetherTheCoreHandledThem) {
  Fixture f("action: x|");
  struct Case {
    json op;
    bool handled;
  } cases[] = {
      {{{"op", "key"}, {"key", "Tab"}, {"shift", false}}, true},
      {{{"op", "key"}, {"key", "a"}}, false},  // plain letters come as insertText
      {{{"op", "key"}, {"key", "ArrowUp"}}, false},  // left to the browser
      {{{"op", "key"}, {"key", "b"}, {"ctrl", true}}, true},
      {{{"op", "dragStart"}}, true},
  };
  // The rows share one editor, so each key acts on what the rows before it left behind.
  for (const auto& c : cases) {
    json patch = apply(f.editor, json::array({c.op}));
    EXPECT_EQ(patch["handled"], c.handled) << c.op.dump();
  }
}

TEST(EditorProtocol, MalformedRequestsAreRefusedBeforeAnythingApplies) {
  Fixture f("action: x|");
  // The first row pairs a valid insert with an unknown operation. If operations were applied as
  // they were read, its "a" would show in the final comparison, so the whole batch has to be
  // checked first.
  json bad[] = {
      json::array({{{"op", "insertText"}, {"text", "a"}}, {{"op", "teleport"}}}),
      json::array({{{"op", "insertText"}}}),
      json::array({{{"op", "setSelection"}, {"anchor", {{"key", -1}, {"offset", 0}}}, {"focus", 1}}}),
      json::array({42}),
  };
  for (const auto& ops : bad) {
    auto result = applyEditorRequest(f.editor, json{{"version", 0}, {"ops", ops}});
    EXPECT_FALSE(result) << ops.dump();
  }
  // A request without an operation list is refused as well, not taken as an empty batch.
  EXPECT_FALSE(applyEditorRequest(f.editor, json{{"version", 0}}));
  EXPECT_EQ(describe(f.editor), "action: x|");
}

TEST(EditorProtocol, SelectionsAreMappedByKeyAndUnknownBlocksRefused) {
  Fixture f("action: abc|\naction: de");
  // The anchor's 99 is cut back to 2, the length of "de". With the focus at 1 the selection runs
  // backwards, which is why "]" comes before "[" in the expected text.
  json sel = {{"op", "setSelection"}, {"anchor", point(f.editor, 1, 99)}, {"focus", point(f.editor, 1, 1)}};
  apply(f.editor, json::array({sel}));
  EXPECT_EQ(describe(f.editor), "action: abc\naction: d]e[");  // offset clamped to the block

  // The command line gives selections as the caret record's paths.
  apply(f.editor, json::array({{{"op", "setSelection"}, {"anchorPath", {0, 0}}, {"anchorOffset", 1},
                                {"focusPath", {0, 0}}, {"focusOffset", 1}}}));
  // Path {0, 0} with offset 1 lands after the "a" of the first block, and equal ends make a plain
  // caret.
  EXPECT_EQ(describe(f.editor), "action: a|bc\naction: de");
}

// A batch whose operation is refused stops there: what follows it was meant for a document the
// core no longer has.
TEST(EditorProtocol, ABatchStopsAtItsFirstRefusedOperation) {
  Fixture f("action: abc|\naction: de");
  common::LogCapture log;
  // No block of this small document has key 999, so the selection cannot be resolved when its turn
  // comes.
  json gone = {{"op", "setSelection"}, {"anchor", {{"key", 999}, {"offset", 0}}}, {"focus", {{"key", 999}, {"offset", 0}}}};
  json patch = apply(f.editor, json::array({{{"op", "insertText"}, {"text", "!"}}, gone, {{"op", "insertText"}, {"text", "?"}}}));
  EXPECT_TRUE(log.contains("[Editor] Operation refused: "));
  // The message has to name the key that was not found.
  EXPECT_NE(patch["refused"]["message"].get<std::string>().find("999"), std::string::npos);
  EXPECT_EQ(describe(f.editor), "action: abc!|\naction: de");
  // The flag is false for the batch although its first insert was applied; "upserts" is what tells
  // that something changed.
  EXPECT_EQ(patch["handled"], false);
  // The index counts from zero within the batch, so 1 is the selection in the middle.
  EXPECT_EQ(patch["refused"]["index"], 1);
  EXPECT_EQ(patch["upserts"].size(), 1u) << "the patch covers what was applied before the refusal";
}

// Positions made against an older version (the core changed the document on its own meanwhile,
// or the front end's earlier operations had not been answered yet) are mapped through the
// changes since, and refused where the change leaves no single place for them.
TEST(EditorProtocol, PositionsFromAnOlderVersionAreMappedOrRefused) {
  // In the second row the caret is at 2, after "ab", and "zz" typed at 0 moves it to 4, so the "X"
  // lands between "b" and "c". In the split row offset 4 of "abcdef" becomes offset 2 of the new
  // block "cdef". Text inserted exactly at the point goes before it, giving "abzzX". A null
  // expectation means the selection has to be refused.
  struct Case {
    const char* name;
    const char* start;
    std::string change;  // typed by the core at its caret after the front end's version
    std::size_t block, offset;  // the front end's caret, on the older version
    const char* expected;       // after the front end types "X" there
  } cases[] = {
      {"another block changed", "action: abc|\naction: hello", "zz", 1, 2, "action: abczz\naction: heX|llo"},
      {"text inserted before the point", "action: |abc", "zz", 0, 2, "action: zzabX|c"},
      {"text inserted after the point", "action: abc|", "zz", 0, 1, "action: aX|bczz"},
      {"text inserted at the point", "action: ab|c", "zz", 0, 2, "action: abzzX|c"},
      {"a split moves the point with its text", "action: ab|cdef", "\n", 0, 4, "action: ab\naction: cdX|ef"},
      {"the point's text was replaced", "action: [abcd]", "zz", 0, 2, nullptr},
  };
  for (const auto& c : cases) {
    Fixture f(c.start);
    // Version and caret are both taken before the change, so that together they describe the older
    // document. After a split the key still names the first half, and the mapping has to find the
    // other one.
    const std::uint64_t old = f.editor.version();
    json caret = point(f.editor, c.block, c.offset);
    // A newline stands for splitting the block and is sent as its own operation; other strings are
    // typed as text.
    if (c.change == "\n") apply(f.editor, json::array({{{"op", "insertParagraph"}}}));
    else apply(f.editor, json::array({{{"op", "insertText"}, {"text", c.change}}}));
    json select = {{"op", "setSelection"}, {"anchor", caret}, {"focus", caret}};
    // Calls the protocol directly because the local helper would stamp the current version, and
    // then nothing would be mapped.
    auto result = applyEditorRequestJson(
        f.editor, json{{"version", old}, {"ops", json::array({select, {{"op", "insertText"}, {"text", "X"}}})}});
    ASSERT_TRUE(result) << c.name;
    if (c.expected) {
      EXPECT_FALSE(result->contains("refused")) << c.name;
      EXPECT_EQ(describe(f.editor), c.expected) << c.name;
    } else {
      // The selection is operation 0. Its refusal also has to keep the "X" behind it from being
      // typed at the core's own caret.
      EXPECT_EQ((*result)["refused"]["index"], 0) << c.name;
      EXPECT_EQ(describe(f.editor).find('X'), std::string::npos) << c.name << ": typed at a guessed place";
    }
  }
}

TEST(EditorProtocol, PositionsFromAVersionTheDocumentNeverHadAreRefused) {
  Fixture f("action: abc|");
  json caret = point(f.editor, 0, 1);
  // The request itself is up to date; only this operation claims a version five ahead of the
  // document, for which there are no changes to map through.
  json select = {{"op", "setSelection"}, {"anchor", caret}, {"focus", caret}, {"version", f.editor.version() + 5}};
  json patch = apply(f.editor, json::array({select, {{"op", "insertText"}, {"text", "X"}}}));
  EXPECT_EQ(patch["refused"]["index"], 0);
  EXPECT_EQ(describe(f.editor), "action: abc|");
  // A page break selected on an older version that is gone since.
  Fixture g("action: a|\npage-break\naction: b");
  const std::uint64_t old = g.editor.version();
  // The key has to be read before the erase, as index 1 is a different block afterwards.
  json breakKey = g.editor.document().block(1).key;
  // Edits the document directly, without a request, the way the core changes it on its own.
  g.editor.update([](Transaction& tx) { tx.erase(1); });
  auto refused = applyEditorRequestJson(g.editor, json{{"version", old}, {"ops", json::array({{{"op", "selectNode"}, {"key", breakKey}}})}});
  ASSERT_TRUE(refused);
  EXPECT_EQ((*refused)["refused"]["index"], 0);
}

// Plain typing the front end drew before the core answered is already counted in the positions
// it makes afterwards: mapping them through that typing again would move them twice.
TEST(EditorProtocol, TypingTheFrontEndShowedIsNotMappedTwice) {
  Fixture f("action: ab|cd");
  const std::uint64_t old = f.editor.version();
  // The "shown" mark says that the page already displayed this text when it made its later
  // positions.
  apply(f.editor, json::array({{{"op", "insertText"}, {"text", "xyz"}, {"shown", true}}}));
  // Shift+Left twice on the page, which showed "abxyz|cd" before the answer came.
  json select = {{"op", "setSelection"}, {"anchor", point(f.editor, 0, 5)}, {"focus", point(f.editor, 0, 3)}, {"version", old}};
  apply(f.editor, json::array({select}));
  // Offsets 5 and 3 are used as they are in "abxyzcd". Mapping them through the insert of three
  // units at 2 would give 8 and 6, the first of them beyond the block's 7 units.
  EXPECT_EQ(describe(f.editor), "action: abx]yz[cd");
  // Typing the core did not see drawn is mapped: the page's point 2 was before "xyz".
  const std::uint64_t before = f.editor.version();
  json caret = point(f.editor, 0, 0);
  apply(f.editor, json::array({{{"op", "setSelection"}, {"anchor", caret}, {"focus", caret}}, {{"op", "insertText"}, {"text", "Q"}}}));
  // Offset 3 was after "abx" in the version before the "Q". That "Q" was not marked as shown, so
  // the point moves to 4, still after the "x".
  json late = {{"op", "setSelection"}, {"anchor", point(f.editor, 0, 3)}, {"focus", point(f.editor, 0, 3)}, {"version", before}};
  apply(f.editor, json::array({late}));
  EXPECT_EQ(describe(f.editor), "action: Qabx|yzcd");
}

TEST(EditorProtocol, ActionsAnswerTheirResult) {
  Fixture f("action: x|");
  json patch = apply(f.editor, json::array({{{"op", "action"}, {"name", "formatCharacter"}}}));
  // Compares the whole object, so a successful action must not carry a "reason".
  EXPECT_EQ(patch["action"], json({{"executed", true}}));
  EXPECT_EQ(describe(f.editor), "character: x|");
  patch = apply(f.editor, json::array({{{"op", "action"}, {"name", "formatPoetry"}}}));
  EXPECT_EQ(patch["action"], json({{"executed", false}, {"reason", "Unknown editor action"}}));
  EditorActionContext noScript;
  // The context comes with the request; the document and its caret are the same as before.
  noScript.hasActiveScript = false;
  patch = apply(f.editor, json::array({{{"op", "action"}, {"name", "openFloatingCommentInput"}}}), noScript);
  EXPECT_EQ(patch["action"]["reason"], "No active script");
  // A missing editor is answered with a reason like other failures, so callers need no check of
  // their own.
  EXPECT_EQ(executeEditorAction(nullptr, "formatBold").reason, "No editor available");

  common::LogCapture log;
  apply(f.editor, json::array({{{"op", "action"}, {"name", "formatAction"}, {"shortcut", true}}}));
  // An action that is not executed also leaves a log line when it came from a shortcut, with the
  // reason in it.
  apply(f.editor, json::array({{{"op", "action"}, {"name", "nope"}, {"shortcut", true}}}));
  EXPECT_TRUE(log.contains("[Shortcuts] Editor action triggered: formatAction"));
  EXPECT_TRUE(log.contains("[Shortcuts] Editor action nope not executed: Unknown editor action"));
}

TEST(EditorProtocol, CopyCarriesTheClipboardAndPasteFallsBackToText) {
  Fixture f("dialogue: [Hi] there");
  json patch = apply(f.editor, json::array({{{"op", "copy"}}}));
  ASSERT_TRUE(patch["clipboard"].is_object());
  EXPECT_EQ(patch["clipboard"]["text"], "Hi");
  // The HTML keeps the block's element type in an attribute next to the plain text.
  EXPECT_NE(patch["clipboard"]["html"].get<std::string>().find("data-script-type=\"dialogue\""), std::string::npos);
  // The private data cannot be read, so the plain text is used. Copying left "Hi" selected, which
  // is why "Yo" replaces it instead of being added.
  apply(f.editor, json::array({{{"op", "paste"}, {"private", "garbage"}, {"text", "Yo"}}}));
  EXPECT_EQ(describe(f.editor), "dialogue: Yo| there");
}

TEST(EditorProtocol, SnapshotHoldsEveryBlockWithItsKey) {
  Fixture f("heading: A|\npage-break\naction: B");
  json snap = json::parse(editorSnapshot(f.editor));
  ASSERT_EQ(snap["blocks"].size(), 3u);
  // A page break has no key inside its stored form; the key stands beside "block", as for text
  // blocks.
  EXPECT_EQ(snap["blocks"][1]["block"], json({{"type", "page-break"}, {"version", 1}}));
  EXPECT_EQ(snap["blocks"][2]["key"], f.editor.document().block(2).key);
  EXPECT_EQ(snap["selection"]["anchor"], point(f.editor, 0, 1));
  EXPECT_EQ(snap["version"], f.editor.version());
}

// Applies patches to a copy of the front end's block list and checks it against a fresh snapshot
// after every operation: whatever the operations, the patches must describe the document exactly.
struct Mirror {
  // Key and stored form of each block, in document order.
  std::vector<std::pair<std::uint64_t, json>> blocks;
  std::uint64_t version = 0;

  // Starts over from a full snapshot. This has to come before the first patch, as a patch is only
  // accepted on top of the version held here.
  void reset(const json& snapshot) {
    blocks.clear();
    for (const auto& b : snapshot["blocks"]) blocks.emplace_back(b["key"].get<std::uint64_t>(), b["block"]);
    version = snapshot["version"].get<std::uint64_t>();
  }
  // Returns false when the patch does not follow on from the held version or names a block that is
  // not here. The list may be half changed by then, so the mirror is of no further use after a
  // false.
  bool apply(const json& patch) {
    if (patch["base"].get<std::uint64_t>() != version) return false;
    for (const auto& key : patch["removed"])
      std::erase_if(blocks, [&](const auto& b) { return b.first == key.get<std::uint64_t>(); });
    // Order matters: removals come first, and "after" may name a block that an earlier upsert has
    // just placed.
    for (const auto& up : patch["upserts"]) {
      std::uint64_t key = up["key"].get<std::uint64_t>();
      // Taking the block out first lets one path serve new, changed and moved blocks, and keeps
      // keys unique.
      std::erase_if(blocks, [&](const auto& b) { return b.first == key; });
      std::size_t at = 0;
      if (!up["after"].is_null()) {
        auto it = std::find_if(blocks.begin(), blocks.end(),
                               [&](const auto& b) { return b.first == up["after"].get<std::uint64_t>(); });
        if (it == blocks.end()) return false;
        // One past the named block: in A, B, C an upsert after B goes to index 2, before C.
        at = static_cast<std::size_t>(it - blocks.begin()) + 1;
      }
      blocks.insert(blocks.begin() + static_cast<std::ptrdiff_t>(at), {key, up["block"]});
    }
    version = patch["version"].get<std::uint64_t>();
    return true;
  }
  // Has the same shape as the snapshot's "blocks", so the two can be compared directly.
  json asSnapshotBlocks() const {
    json out = json::array();
    for (const auto& [key, block] : blocks) out.push_back({{"key", key}, {"block", block}});
    return out;
  }
};

TEST(EditorProtocol, PatchesKeepAFrontEndMirrorExactAcrossRandomOperations) {
  Fixture f("heading: INT. HOUSE|\ncharacter: MARY\ndialogue: Hello there.\npage-break\noutline1: # Act\naction: End.",
            {"MARY", "MARK"});
  Mirror mirror;
  mirror.reset(json::parse(editorSnapshot(f.editor)));
  // The fixed seed makes each run take the same steps, so a failing step number can be reproduced.
  unsigned seed = 12345;
  auto next = [&](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short periods, so they are dropped before the
    // remainder is taken. The result lies in 0 to n - 1, and n must not be zero.
    return (seed >> 8) % n;
  };
  const char* keys[] = {"Enter", "Tab", "Backspace", "Delete", "ArrowUp", "ArrowDown", "Escape"};
  const char* texts[] = {"a", "# ", "## ", "M", "x y", "line\nbreak", "\t"};
  const char* actions[] = {"formatHeading", "insertPageBreak", "applyOutlineLevel2", "removeOutline",
                           "formatBold", "formatDialogue"};
  for (int step = 0; step < 600; ++step) {
    json op;
    // Nine equally likely draws: 0 and 1 both type text, which makes typing twice as frequent as
    // each other kind, and 8 falls to the default.
    switch (next(9)) {
      case 0: case 1: op = {{"op", "insertText"}, {"text", texts[next(7)]}}; break;
      case 2: op = {{"op", "key"}, {"key", keys[next(7)]}, {"shift", next(4) == 0}}; break;
      case 3: op = {{"op", "action"}, {"name", actions[next(6)]}}; break;
      case 4: op = {{"op", next(2) ? "undo" : "redo"}}; break;
      case 5: {
        const Document& doc = f.editor.document();
        // The block count is used as a divisor here, which relies on the document not being empty;
        // the last check of each step holds that.
        std::size_t b = next(static_cast<unsigned>(doc.size()));
        // A page break has no text offsets and can only be selected as a node. For text blocks the
        // offsets go up to 5, so short blocks also test the clamping.
        if (isPageBreak(doc.block(b))) op = {{"op", "selectNode"}, {"key", doc.block(b).key}};
        else op = {{"op", "setSelection"}, {"anchor", point(f.editor, b, next(6))}, {"focus", point(f.editor, b, next(6))}};
        break;
      }
      case 6: op = {{"op", next(2) ? "cut" : "selectAll"}}; break;
      case 7: op = {{"op", "paste"}, {"text", texts[next(7)]}}; break;
      default: op = {{"op", "deleteBackward"}}; break;
    }
    json patch = apply(f.editor, json::array({op}));
    ASSERT_TRUE(mirror.apply(patch)) << "step " << step << " " << op.dump();
    json snap = json::parse(editorSnapshot(f.editor));
    // Comparing after each step, not once at the end, points to the operation whose patch was
    // incomplete.
    ASSERT_EQ(mirror.asSnapshotBlocks(), snap["blocks"]) << "step " << step << " " << op.dump();
    ASSERT_EQ(patch["selection"], snap["selection"]) << "step " << step;
    // Whatever state the operations reach, its stored form has to be readable again.
    auto reread = readStoredDocument(writeStoredDocument(f.editor.document()));
    ASSERT_TRUE(reread);
    ASSERT_FALSE(f.editor.document().empty());
  }
}

}  // namespace
}  // namespace penlore::editor
