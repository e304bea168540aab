/*
 * Runs the whole editor through history, change reports, commands, patches, loading, text editing
 * and the clipboard. Changes enter through update or through dispatched commands, and come out in
 * two ways: listeners hear of edits together with their tags, and takePatch hands over what has
 * changed since the patch before it. Tests that look at a patch therefore often take an earlier
 * one first, to start from a known state. Time comes from a manual scheduler, so typing pauses and
 * the delayed cursor restore are exact to the millisecond.
 */
#include <gtest/gtest.h>

#include "common/log.h"
#include "editor/nodes.h"
#include "editor/screenplay_commands.h"
#include "editor/stored_form.h"
#include "editor/tests/editor_test_helpers.h"
#include "editor/text_editing.h"

namespace penlore::editor {
namespace {

using testing::Fixture;
using testing::describe;
using testing::run;

TEST(EditorHistory, ATypingBurstIsOneUndoStepAndAPauseStartsAnother) {
  Fixture f("action: |");
  for (char c : std::string("abcdefghij")) {
    f.editor.dispatchCommand(commands::kInsertText, std::string(1, c));
    // The inserts are 100 ms apart and fold into one undo step, although each is a command of its
    // own.
    f.clock.advance(100);
  }
  EXPECT_EQ(describe(f.editor), "action: abcdefghij|");
  EXPECT_TRUE(f.editor.undo());
  EXPECT_EQ(describe(f.editor), "action: |");
  EXPECT_FALSE(f.editor.canUndo());  // the history started empty with the script
  EXPECT_TRUE(f.editor.redo());
  EXPECT_EQ(describe(f.editor), "action: abcdefghij|");

  // This pause is long enough to end the burst. "XY" becomes a second step, so the first undo
  // takes back only "XY" and the next one the ten letters.
  f.clock.advance(1500);
  run(f.editor, "\"XY\"");
  EXPECT_EQ(describe(f.editor), "action: abcdefghijXY|");
  f.editor.undo();
  EXPECT_EQ(describe(f.editor), "action: abcdefghij|");
  f.editor.undo();
  EXPECT_EQ(describe(f.editor), "action: |");
}

TEST(EditorHistory, CaretMovesAndOtherEditsEndABurst) {
  Fixture f("action: |");
  run(f.editor, "\"ab\"");
  // No time passes in this test, so it is the caret move, and later the Enter, that splits the
  // typing into separate steps.
  f.editor.update([](Transaction& tx) { tx.setCaret(0, 0); });
  run(f.editor, "\"c\" Enter \"d\"");
  EXPECT_EQ(describe(f.editor), "action: c\naction: d|ab");
  f.editor.undo();  // "d"
  EXPECT_EQ(describe(f.editor), "action: c\naction: |ab");
  f.editor.undo();  // Enter
  EXPECT_EQ(describe(f.editor), "action: c|ab");
  f.editor.undo();  // "c"
  EXPECT_EQ(describe(f.editor), "action: |ab");
  // A new edit after undo drops the redo steps.
  run(f.editor, "\"z\"");
  EXPECT_FALSE(f.editor.canRedo());
}

TEST(EditorChanges, CaretOnlyChangesAreNotReportedAndEditsAreReportedOnce) {
  Fixture f("action: ab|\naction: cd");
  std::vector<std::set<std::string>> seen;
  f.editor.addChangeListener([&](const Document&, const std::set<std::string>& tags) { seen.push_back(tags); });
  // Moving the caret changes no content, so listeners stay silent.
  f.editor.update([](Transaction& tx) { tx.setCaret(1, 1); });
  EXPECT_TRUE(seen.empty());
  f.editor.update([](Transaction& tx) { tx.edit(0).children = plainRuns("x"); }, {"scene-reorder"});
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], (std::set<std::string>{"scene-reorder"}));
  // The tag keeps this edit from the listeners, so the count stays at 1.
  f.editor.update([](Transaction& tx) { tx.edit(0).children = plainRuns("y"); }, {"history-merge"});
  EXPECT_EQ(seen.size(), 1u);
  // ... but a history-merge change still reaches the front end and joins the previous undo step.
  EditorPatch patch = f.editor.takePatch();
  // Block 0 was edited twice since the start and still appears once, as a patch holds the blocks'
  // latest state and not a list of edits.
  ASSERT_EQ(patch.upserts.size(), 1u);
  // One undo goes past both "y" and "x" to "ab", because "y" joined the step of "x".
  f.editor.undo();
  EXPECT_EQ(f.editor.document().block(0).text(), "ab");
}

TEST(EditorChanges, NestedUpdatesJoinTheRunningOne) {
  Fixture f("action: |");
  int reports = 0;
  f.editor.addChangeListener([&](const Document&, const std::set<std::string>&) { ++reports; });
  f.editor.update([&](Transaction& tx) {
    tx.edit(0).children = plainRuns("a");
    // This update is called while the outer one is still running. It works on the same
    // transaction, so both edits give a single report, and its tag is added to the outer update's
    // tags.
    f.editor.update([](Transaction& inner) { inner.insert(1, makeScriptParagraph(ElementType::Action, "b")); },
                    {"inner"});
  });
  EXPECT_EQ(reports, 1);
  EXPECT_TRUE(f.editor.takePatch().tags.count("inner"));
}

TEST(EditorCommands, BandsRunHighestFirstAndTheFirstHandlerWins) {
  Fixture f("action: |");
  std::vector<std::string> order;
  auto handler = [&](std::string name, bool handles) {
    // The inner lambda outlives this call, so it copies name and handles; order belongs to the
    // test and is captured by reference.
    return [&order, name, handles](const CommandPayload&) {
      order.push_back(name);
      return handles;
    };
  };
  // The handlers are registered out of band order on purpose, so the order of the calls must come
  // from the bands. Within High, the one registered first runs first.
  f.editor.registerCommand("TEST_COMMAND", CommandBand::Low, handler("low", true));
  f.editor.registerCommand("TEST_COMMAND", CommandBand::High, handler("high-1", false));
  f.editor.registerCommand("TEST_COMMAND", CommandBand::Critical, handler("critical", false));
  auto second = f.editor.registerCommand("TEST_COMMAND", CommandBand::High, handler("high-2", true));
  f.editor.registerCommand("TEST_COMMAND", CommandBand::Editor, handler("default", true));
  // "critical" and "high-1" decline, "high-2" accepts and ends the dispatch, so "low" and
  // "default" are not called.
  EXPECT_TRUE(f.editor.dispatchCommand("TEST_COMMAND"));
  EXPECT_EQ(order, (std::vector<std::string>{"critical", "high-1", "high-2"}));
  order.clear();
  // With "high-2" gone, the command falls through to the next band that accepts it, which is Low.
  f.editor.unregisterCommand(second);
  EXPECT_TRUE(f.editor.dispatchCommand("TEST_COMMAND"));
  EXPECT_EQ(order, (std::vector<std::string>{"critical", "high-1", "low"}));
  EXPECT_FALSE(f.editor.dispatchCommand("NOBODY_HANDLES_THIS"));
}

TEST(EditorPatches, AKeystrokeTouchesOnlyItsBlock) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "action: line " + std::to_string(i) + (i == 100 ? "|" : "") + "\n";
  Fixture f(text);
  NodeKey key = f.editor.document().block(100).key;
  run(f.editor, "\"x\"");
  EditorPatch typed = f.editor.takePatch();
  ASSERT_EQ(typed.upserts.size(), 1u);
  EXPECT_EQ(typed.upserts[0].key, key);
  // A block's place is given by the key of the block before it, not by an index. Blocks further
  // down need no update when something is inserted above them.
  EXPECT_EQ(typed.upserts[0].after, f.editor.document().block(99).key);
  EXPECT_TRUE(typed.removed.empty());
  // One keystroke raises the version by one, and base is the version the patch builds on.
  EXPECT_EQ(typed.base + 1, typed.version);

  // Enter at the end only adds the new block; in the middle it also rewrites the first half.
  run(f.editor, "Enter");
  EditorPatch added = f.editor.takePatch();
  ASSERT_EQ(added.upserts.size(), 1u);
  EXPECT_EQ(added.upserts[0].after, key);
  EXPECT_EQ(added.selection.anchorKey, added.upserts[0].key);
  run(f.editor, "Backspace");
  EditorPatch joined = f.editor.takePatch();
  // Backspace at the start of the new empty block joins it to the one above: the new key is
  // removed and block 100 is sent again.
  EXPECT_EQ(joined.removed, std::vector<NodeKey>{added.upserts[0].key});
  ASSERT_EQ(joined.upserts.size(), 1u);
  EXPECT_EQ(joined.upserts[0].key, key);

  f.editor.update([](Transaction& tx) { tx.setCaret(100, 2); });
  run(f.editor, "Enter");
  EditorPatch split = f.editor.takePatch();
  ASSERT_EQ(split.upserts.size(), 2u);
  EXPECT_EQ(split.upserts[0].key, key);
  EXPECT_EQ(split.upserts[1].after, key);

  // A caret move carries only the selection.
  f.editor.update([](Transaction& tx) { tx.setCaret(3, 0); });
  EditorPatch moved = f.editor.takePatch();
  EXPECT_TRUE(moved.upserts.empty());
  // With no content changed, the version stands still and base equals it.
  EXPECT_EQ(moved.base, moved.version);
  EXPECT_EQ(moved.selection.anchorKey, f.editor.document().block(3).key);
}

TEST(EditorPatches, UndoPatchesOnlyTheBlocksThatDiffer) {
  Fixture f("action: a\naction: b|\naction: c");
  run(f.editor, "Enter \"x\"");
  (void)f.editor.takePatch();
  // The patch with Enter and "x" has already been taken, so the next one will hold just the effect
  // of the undos.
  NodeKey added = f.editor.document().block(2).key;
  // Enter and "x" are separate steps, so two undos are needed to get back to the start.
  f.editor.undo();
  f.editor.undo();
  EXPECT_EQ(describe(f.editor), "action: a\naction: b|\naction: c");
  EditorPatch patch = f.editor.takePatch();
  EXPECT_EQ(patch.removed, std::vector<NodeKey>{added});
  EXPECT_TRUE(patch.upserts.empty());  // "b" and "c" read as before
  EXPECT_TRUE(patch.tags.count("historic"));
  // This redo brings back the Enter step, and the block returns under its former key, which lets
  // the front end treat it as the same block.
  f.editor.redo();
  EditorPatch again = f.editor.takePatch();
  ASSERT_EQ(again.upserts.size(), 1u);
  EXPECT_EQ(again.upserts[0].key, added);
}

TEST(EditorLoad, EmptyContentGivesOneActionWithTheCaretAndIsNotAnEdit) {
  common::ManualScheduler clock;
  // A bare Editor is used so that the listener is in place before the first load.
  Editor editor(clock);
  std::vector<std::set<std::string>> seen;
  editor.addChangeListener([&](const Document&, const std::set<std::string>& tags) { seen.push_back(tags); });
  editor.loadContent("");
  EXPECT_TRUE(editor.loaded());
  EXPECT_EQ(describe(editor), "action: |");
  ASSERT_EQ(seen.size(), 1u);
  // The load is reported like a change but carries this tag, by which a listener can tell it from
  // an edit.
  EXPECT_TRUE(seen[0].count("skip-initial-load"));
  EXPECT_FALSE(editor.canUndo());
  editor.loadContent(writeStoredDocument(Document()));  // later loads do nothing
  // The second content has no blocks, so a size of 1 shows that it was ignored.
  EXPECT_EQ(editor.document().size(), 1u);
}

TEST(EditorLoad, FailureIsLoggedAndLeavesAnEmptyReadOnlyEditor) {
  // The capture must exist before the load, as that is when the message is written.
  common::LogCapture log;
  common::ManualScheduler clock;
  Editor editor(clock);
  int reports = 0;
  editor.addChangeListener([&](const Document&, const std::set<std::string>&) { ++reports; });
  editor.loadContent(R"({"root":{"children":[{"type":"mystery"}],"type":"root"}})");
  EXPECT_TRUE(log.contains("Failed to load editor content:"));
  EXPECT_TRUE(editor.loaded());
  // Unlike the empty string, which gives one action element, refused content gives no blocks at
  // all. Together with the read-only state and the missing report, this keeps an empty document
  // from being taken for the user's edit.
  EXPECT_TRUE(editor.document().empty());
  EXPECT_FALSE(editor.editable());
  EXPECT_FALSE(editor.dispatchCommand(commands::kInsertText, std::string("x")));
  EXPECT_EQ(reports, 0);
}

TEST(EditorLoad, CursorIsRestoredFiftyMillisecondsAfterLoadAndFailuresAreLogged) {
  common::ManualScheduler clock;
  Editor editor(clock);
  Document doc;
  doc.appendBlock(makeScriptParagraph(ElementType::Heading, "INT. HOUSE"));
  doc.appendBlock(makeScriptParagraph(ElementType::Action, "Rain."));
  editor.loadContent(writeStoredDocument(doc));
  editor.scheduleCursorRestore(R"({"anchorPath":[1,0],"anchorOffset":2,"focusPath":[1,0],"focusOffset":4})");
  // At 49 ms the caret is still at the start of the document; the next millisecond brings the
  // restore.
  clock.advance(49);
  EXPECT_EQ(editor.selection().anchor, (BlockPoint{0, 0}));
  clock.advance(1);
  // The path {1, 0} with offset 2 names the first run of block 1, so the block point is {1, 2}.
  EXPECT_EQ(editor.selection().anchor, (BlockPoint{1, 2}));
  EXPECT_EQ(editor.selection().focus, (BlockPoint{1, 4}));
  ASSERT_TRUE(editor.cursorPosition());
  EXPECT_EQ(writeCursorPosition(*editor.cursorPosition()),
            R"({"anchorPath":[1,0],"anchorOffset":2,"focusPath":[1,0],"focusOffset":4})");

  // The document has two blocks, so path 7 finds no node. Offset 99 finds its node but lies beyond
  // the ten units of "INT. HOUSE". The last record cannot be parsed.
  struct Case {
    const char* record;
    const char* line;
  } cases[] = {
      {R"({"anchorPath":[7,0],"anchorOffset":0,"focusPath":[7,0],"focusOffset":0})",
       "[CursorPositionPlugin] Could not restore cursor - nodes not found at saved paths"},
      {R"({"anchorPath":[0,0],"anchorOffset":99,"focusPath":[0,0],"focusOffset":0})",
       "[CursorPositionPlugin] Failed to restore cursor position:"},
      {"not json", "[CursorPositionPlugin] Error parsing initial cursor position:"},
  };
  for (const auto& c : cases) {
    // A new capture per case keeps a line logged by an earlier case from satisfying this one.
    common::LogCapture log;
    EXPECT_FALSE(editor.restoreCursorPosition(c.record));
    EXPECT_TRUE(log.contains(c.line)) << c.record;
    // A failed restore leaves the selection where the successful one had put it.
    EXPECT_EQ(editor.selection().anchor, (BlockPoint{1, 2}));
  }
}

TEST(EditorLoad, ImportReplacesTheDocumentAsAnEdit) {
  Fixture f("action: old|");
  common::LogCapture log;
  std::vector<std::set<std::string>> seen;
  f.editor.addChangeListener([&](const Document&, const std::set<std::string>& tags) { seen.push_back(tags); });
  Document doc;
  doc.appendBlock(makeScriptParagraph(ElementType::Transition, "CUT TO:"));
  // An import takes the same stored form as a load but works on an editor that is already loaded,
  // and it puts the caret at the start.
  EXPECT_TRUE(f.editor.replaceContent(writeStoredDocument(doc)));
  EXPECT_TRUE(log.contains("[ImportPlugin] Imported content loaded into editor"));
  EXPECT_EQ(describe(f.editor), "transition: |CUT TO:");
  ASSERT_EQ(seen.size(), 1u);
  // Without the tag of the initial load, listeners treat the import as an edit.
  EXPECT_FALSE(seen[0].count("skip-initial-load"));
  // Content that cannot be read is refused as a whole: the call returns false and the document
  // stays as it was.
  EXPECT_FALSE(f.editor.replaceContent("{broken"));
  EXPECT_TRUE(log.contains("[ImportPlugin] Failed to load imported content:"));
  EXPECT_EQ(describe(f.editor), "transition: |CUT TO:");
}

TEST(EditorText, RunsMergeAndCommentMarksKeepTheirIdentity) {
  Fixture f("action: |");
  f.editor.update([](Transaction& tx) {
    tx.edit(0).children = {makeTextRun("a"), makeCommentMark("note", "c1", "blue"),
                           makeCommentMark("more", "c1", "blue"), makeTextRun("b")};
    // "a" covers offsets 0 to 1 and "note" 1 to 5, so the range from 2 to 4 is the "ot" in the
    // middle of the first mark.
    tx.setSelection(Selection::range({0, 2}, {0, 4}));
  });
  run(f.editor, "C-b");
  const auto& runs = f.editor.document().block(0).children;
  ASSERT_EQ(runs.size(), 6u);
  // Making "ot" bold splits the mark into three pieces, and with "more" these are runs 1 to 4,
  // between the plain "a" and "b". Each piece must carry the id and colour, or part of the comment
  // would lose its link.
  for (std::size_t i = 1; i <= 4; ++i) {
    EXPECT_EQ(runs[i].kind, InlineKind::Comment) << i;
    EXPECT_EQ(runs[i].commentId, "c1");
    EXPECT_EQ(runs[i].color, "blue");
  }
  EXPECT_EQ(runs[1].text, "n");
  EXPECT_EQ(runs[2].text, "ot");
  EXPECT_EQ(runs[2].format, format_bits::kBold);
  EXPECT_EQ(runs[3].text, "e");
  EXPECT_EQ(runs[3].format, 0);
  EXPECT_EQ(runs[4].text, "more");  // the second mark stays separate

  // Plain runs of equal format merge after a change.
  Fixture g("action: ab|");
  run(g.editor, "\"c\"");
  ASSERT_EQ(g.editor.document().block(0).children.size(), 1u);
}

TEST(EditorText, DeletionRemovesWholeCharactersOutsideTheBasicPlane) {
  Fixture f("action: a😀|");
  // The emoji counts as two units in block offsets, so removing a single unit would leave half a
  // character behind.
  run(f.editor, "Backspace");
  EXPECT_EQ(describe(f.editor), "action: a|");
  Fixture g("action: |😀b");
  run(g.editor, "Delete");
  EXPECT_EQ(describe(g.editor), "action: |b");
}

TEST(EditorClipboard, PrivateCopyPastesBackWithTypesFormatsAndMarks) {
  Fixture f("heading: INT. HOUSE\ncharacter: MARY\ndialogue: Hi.\naction: |");
  f.editor.update([](Transaction& tx) {
    tx.edit(2).children = {makeTextRun("Hi", format_bits::kItalic), makeCommentMark(".", "c9")};
    // The copy starts inside the heading, at "HOUSE", and ends after the comment mark, as "Hi" and
    // "." make 3 units.
    tx.setSelection(Selection::range({0, 5}, {2, 3}));
  });
  ASSERT_TRUE(f.editor.dispatchCommand(commands::kCopy));
  auto clip = f.editor.takePatch().clipboard;
  ASSERT_TRUE(clip);
  // The plain form joins the blocks with line breaks and drops types and marks; these travel in
  // the private form.
  EXPECT_EQ(clip->text, "HOUSE\nMARY\nHi.");
  f.editor.update([](Transaction& tx) { tx.setCaret(3, 0); });
  PastePayload paste{PastePayload::Kind::Private, clip->privateForm, {}};
  ASSERT_TRUE(f.editor.dispatchCommand(commands::kPaste, paste));
  // The empty action block at the target is replaced by the pasted heading, so there are six
  // blocks and not seven. The caret ends after the pasted text.
  EXPECT_EQ(describe(f.editor),
            "heading: INT. HOUSE\ncharacter: MARY\ndialogue: Hi.\nheading: HOUSE\ncharacter: MARY\ndialogue: Hi.|");
  const Block& pasted = f.editor.document().block(5);
  ASSERT_EQ(pasted.children.size(), 2u);
  EXPECT_EQ(pasted.children[0].format, format_bits::kItalic);
  EXPECT_EQ(pasted.children[1].commentId, "c9");
  // A private form without usable content is declined, so the dispatch returns false.
  EXPECT_FALSE(f.editor.dispatchCommand(commands::kPaste, PastePayload{PastePayload::Kind::Private, "{}", {}}));
}

TEST(EditorClipboard, CutRemovesTheSelection) {
  Fixture f("action: a[bc]d");
  ASSERT_TRUE(f.editor.dispatchCommand(commands::kCut));
  // The cut text leaves the editor through the patch, just as with copy.
  EXPECT_EQ(f.editor.takePatch().clipboard->text, "bc");
  EXPECT_EQ(describe(f.editor), "action: a|d");
}

TEST(EditorClipboard, PlainTextSplitsAtLineBreaksAndKeepsTabs) {
  Fixture f("dialogue: A| Z");
  // "\r\n" counts as one break, so this gives three lines. The first joins the text before the
  // caret and the last the text after it, while the new blocks keep the dialogue type.
  PastePayload paste{PastePayload::Kind::Text, "one\r\ntwo\tthree\nfour", {}};
  ASSERT_TRUE(f.editor.dispatchCommand(commands::kPaste, paste));
  EXPECT_EQ(describe(f.editor), "dialogue: Aone\ndialogue: two\\tthree\ndialogue: four| Z");
  // The tab becomes a node of its own between "two" and "three", not a character within a run.
  EXPECT_EQ(f.editor.document().block(1).children[1].kind, InlineKind::Tab);
}

TEST(EditorClipboard, PastedHtmlParagraphsBecomePlainActionBlocks) {
  Fixture f("dialogue: |");
  Block p = makeScriptParagraph(ElementType::Dialogue);
  // Bold survives the paste, while strikethrough, the inline style and the alignment are dropped.
  p.children = {makeTextRun("Bold", format_bits::kBold | format_bits::kStrikethrough)};
  p.children[0].style = "color: red;";
  p.element.align = "center";
  Block other = makePlainParagraph("list item");
  PastePayload paste{PastePayload::Kind::Html, {}, {p, makeScriptParagraph(ElementType::Character, "X"), other}};
  ASSERT_TRUE(f.editor.dispatchCommand(commands::kPaste, paste));
  // Script paragraphs become action whatever type they had, and this includes the first one, which
  // lands in an empty dialogue. The plain paragraph keeps its kind.
  EXPECT_EQ(describe(f.editor), "action: Bold\naction: X\nparagraph: list item|");
  const Block& first = f.editor.document().block(0);
  EXPECT_EQ(first.children[0].format, format_bits::kBold);
  EXPECT_EQ(first.children[0].style, "");
  EXPECT_EQ(first.element.align, "");
  // Blank HTML is not pasted as it came (a heading type and all): it goes on to the plain text.
  Fixture g("action: x|");
  // The false result tells the caller that nothing was pasted, so it can offer the plain text
  // next.
  EXPECT_FALSE(g.editor.dispatchCommand(
      commands::kPaste,
      PastePayload{PastePayload::Kind::Html, {}, {makeScriptParagraph(ElementType::Heading, "  ")}}));
  EXPECT_EQ(describe(g.editor), "action: x|");
}

TEST(EditorText, TypingIntoADocumentWithoutBlocksStartsAnActionElement) {
  Fixture f("");
  // This state has no block at all, unlike an empty action element, so typing first has to create
  // one to hold the text.
  ASSERT_EQ(f.editor.document().size(), 0u);
  run(f.editor, "\"Hi\"");
  EXPECT_EQ(describe(f.editor), "action: Hi|");
  Fixture g("");
  // Pasting needs the same start, and both lines become action elements.
  ASSERT_TRUE(g.editor.dispatchCommand(commands::kPaste, PastePayload{PastePayload::Kind::Text, "a\nb", {}}));
  EXPECT_EQ(describe(g.editor), "action: a\naction: b|");
}

TEST(EditorClipboard, SelectAllSpansTheTextBlocks) {
  Fixture f("page-break\naction: ab|\nheading: cd\npage-break");
  // The selection runs from the start of the first text block to the end of the last one. The page
  // breaks at both ends stay outside, as they hold no text for an end point.
  run(f.editor, "C-a");
  EXPECT_EQ(describe(f.editor), "page-break\naction: [ab\nheading: cd]\npage-break");
}

}  // namespace
}  // namespace penlore::editor

namespace penlore::editor {
namespace {

// The Fixture, describe and run names declared further up are still visible, because an unnamed
// namespace reopened in the same source is the same namespace.
TEST(EditorPatches, AMovedBlockKeepsItsKeyAndUndoPutsItBack) {
  Fixture f("heading: A|\naction: a\nheading: B\naction: b");
  NodeKey moved = f.editor.document().block(2).key;
  f.editor.update([](Transaction& tx) {
    // The blocks A, a, B, b become B, A, a, b after this move, and B, b, A, a after the next. The
    // second index is therefore counted after the first move has been made.
    tx.move(2, 0);
    tx.move(3, 1);
  }, {"scene-reorder"});
  EXPECT_EQ(describe(f.editor), "heading: B\naction: b\nheading: A|\naction: a");
  EXPECT_EQ(f.editor.document().block(0).key, moved);
  EditorPatch patch = f.editor.takePatch();
  EXPECT_TRUE(patch.removed.empty());
  // A and its action keep their order relative to each other, so just the two moved blocks are
  // sent. The caret stays in A although A is now at index 2.
  ASSERT_EQ(patch.upserts.size(), 2u);
  EXPECT_EQ(patch.upserts[0].key, moved);
  // An upsert without a block before it goes to the front of the document.
  EXPECT_FALSE(patch.upserts[0].after);
  f.editor.undo();
  EXPECT_EQ(describe(f.editor), "heading: A|\naction: a\nheading: B\naction: b");
  EditorPatch back = f.editor.takePatch();
  // The undo also patches by moving, so no block is removed and added again under a new key.
  EXPECT_TRUE(back.removed.empty());
  EXPECT_EQ(back.upserts.size(), 2u);
}

}  // namespace
}  // namespace penlore::editor
