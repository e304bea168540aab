/*
 * Turns key presses, pasted HTML and named commands into changes of a script document, refuses
 * drag and drop, and makes outline headings out of typed "#" prefixes. The editing handlers check
 * the selection and whether the editor is editable, then change blocks inside an update; they
 * return true when they claim an event and false when they decline it. After a change of the
 * document an update listener looks at the run around the anchor and applies the prefix rule.
 * Updates that carry the outline tag are passed over by that listener, so their result is not
 * judged again.
 */
#include "editor/screenplay_commands.h"

#include "common/unicode_text.h"
#include "editor/block_text.h"
#include "editor/editor.h"
#include "editor/keyboard_flow.h"
#include "editor/nodes.h"
#include "editor/outline.h"
#include "editor/text_editing.h"

namespace penlore::editor {

namespace {

// The update listener at the end of installScreenplayCommands compares with the same text written
// out as a literal, so the two must change together.
constexpr std::string_view kOutlineTransform = "outline-transform";

// Converts in place: the runs and element fields stay, and a caller that needs other text replaces
// the runs itself. The outline fields go back to level 1, with no raw JSON left from a former
// heading.
void makeScriptParagraphIn(Block& block, ElementType type) {
  block.kind = BlockKind::ScriptParagraph;
  setScriptType(block, type);
  block.outlineLevel = 1;
  block.rawOutlineLevel.clear();
  block.hasOutlineLevel = true;
  block.textFormat = 0;
  block.textStyle.clear();
}

void makeOutlineIn(Block& block, int level) {
  block.kind = BlockKind::Outline;
  block.scriptType.reset();
  block.rawScriptType.clear();
  setOutlineLevel(block, level);
  block.textFormat = 0;
  block.textStyle.clear();
}

// Promotes the outline headings inside the section of the heading at `index`.
void promoteSection(Transaction& tx, std::size_t index) {
  // Callers run this before they change or erase the heading, because the section is looked up
  // from the heading at `index`.
  BlockRange section = outlineSection(tx.doc(), index);
  for (std::size_t i = section.first; i < section.last; ++i) {
    const Block& b = tx.block(i);
    // Level 1 is the top and stays; level 3 becomes 2. Testing first means tx.edit is called only
    // for blocks that change.
    if (isOutline(b) && getOutlineLevel(b) > 1) setOutlineLevel(tx.edit(i), getOutlineLevel(b) - 1);
  }
}

// Shifts the selection's points inside block `b` by delta (never below `floor`).
void shiftPointsIn(Transaction& tx, std::size_t b, std::ptrdiff_t delta) {
  Selection& sel = tx.selection();
  if (!sel.isRange()) return;
  for (BlockPoint* p : {&sel.anchor, &sel.focus}) {
    if (p->block != b) continue;
    // Offsets are unsigned, so the sum is done in signed arithmetic and cut off at 0. Going from
    // "### " to "## " gives delta -1: a point at 4 moves to 3, a point at 0 stays there.
    auto moved = static_cast<std::ptrdiff_t>(p->offset) + delta;
    p->offset = moved < 0 ? 0 : static_cast<std::size_t>(moved);
  }
}

// Replaces the outline heading at the anchor by an action element whose text is the heading's
// text without its leading "#" characters and the white space after them; caret at its start.
void removeOutlineStripped(Transaction& tx) {
  std::size_t a = tx.selection().anchor.block;
  promoteSection(tx, a);
  std::string text = tx.block(a).text();
  std::size_t i = 0;
  while (i < text.size() && text[i] == '#') ++i;
  Block& block = tx.edit(a);
  makeScriptParagraphIn(block, ElementType::Action);
  // `text` is a local copy, so the view cut from it stays valid while the runs are replaced. For
  // "## Act one" the loop stops at 2 and "Act one" is left; a "#" further on is kept.
  block.children = plainRuns(common::trimTextStart(std::string_view(text).substr(i)));
  tx.setCaret(a, 0);
  tx.addTag(std::string(kOutlineTransform));
}

// Whether the anchor is a text point inside a run directly in an outline heading.
bool anchorInOutlineRun(const Editor& editor) {
  const Selection& sel = editor.selection();
  if (!sel.isRange()) return false;
  const Block& block = editor.document().block(sel.anchor.block);
  if (!isOutline(block)) return false;
  RunLocation at = locateRun(block, sel.anchor.offset);
  return at.found && block.children[at.index].isTextLike();
}

// Typing "# ", "## " or "### ": makes the element an outline heading, or sets a heading's level
// to the one its prefix names (clamped).
void outlinePrefixRule(Editor& editor, bool& running) {
  const Selection& sel = editor.selection();
  if (!sel.isRange() || !editor.editable()) return;
  const Document& doc = editor.document();
  std::size_t b = sel.anchor.block;
  const Block& block = doc.block(b);
  RunLocation at = locateRun(block, sel.anchor.offset);
  if (!at.found || !block.children[at.index].isTextLike()) return;
  const InlineNode& run = block.children[at.index];
  auto level = outlineLevelFromPrefix(run.text);
  if (!level) return;
  int a = *level;
  if (isOutline(block)) {
    if (getOutlineLevel(block) == a) return;
    editor.update(
        [&running, b, a](Transaction& tx) {
          running = true;
          int clamped = clampOutlineLevel(a, tx.doc(), outlinesBefore(tx.doc(), b));
          Block& heading = tx.edit(b);
          setOutlineLevel(heading, clamped);
          std::string text = heading.text();
          std::string_view oldPrefix = outlinePrefix(a);
          // If "### Act" is clamped to level 2, the text must follow: it becomes "## Act" and
          // selection points in the block move back by one. Otherwise the prefix would go on
          // naming level 3, and the comparison with the heading's level would fail again at the
          // next change.
          if (clamped != a && std::string_view(text).starts_with(oldPrefix)) {
            std::string_view newPrefix = outlinePrefix(clamped);
            heading.children = plainRuns(std::string(newPrefix) + text.substr(oldPrefix.size()));
            shiftPointsIn(tx, b, static_cast<std::ptrdiff_t>(newPrefix.size()) -
                                     static_cast<std::ptrdiff_t>(oldPrefix.size()));
          }
          running = false;
        },
        {kOutlineTransform}, HistoryMode::Merge);
    return;
  }
  if (!isScriptParagraph(block)) return;
  std::string_view prefix = outlinePrefix(a);
  // A script element is converted only while the anchor stands directly behind the prefix, for "##
  // " at offset 3 of the run. Typing further on in an element that begins with such characters
  // leaves it alone.
  if (at.offsetInRun != prefix.size()) return;
  editor.update(
      [&running, b, a](Transaction& tx) {
        running = true;
        int clamped = clampOutlineLevel(a, tx.doc(), outlinesBefore(tx.doc(), b));
        std::string text = tx.block(b).text();
        std::string_view oldPrefix = outlinePrefix(a);
        if (clamped != a && std::string_view(text).starts_with(oldPrefix))
          text = std::string(outlinePrefix(clamped)) + text.substr(oldPrefix.size());
        Block& heading = tx.edit(b);
        makeOutlineIn(heading, clamped);
        heading.children = plainRuns(text);
        tx.setCaret(b, blockLength(heading));
        running = false;
      },
      {kOutlineTransform}, HistoryMode::Merge);
  editor.requestShowOutlines();
}

}  // namespace

// Cuts the text at each line break and tab: "ab\tc\n" gives a text run "ab", a tab, a text run "c"
// and a line break. Neighbouring separators get no empty text run between them, and an empty
// string gives no runs.
std::vector<InlineNode> plainRuns(std::string_view text) {
  std::vector<InlineNode> runs;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\n' && text[i] != '\t') continue;
    if (i > start) runs.push_back(makeTextRun(text.substr(start, i - start)));
    if (i < text.size()) runs.push_back(text[i] == '\n' ? makeLineBreak() : makeTabRun());
    start = i + 1;
  }
  return runs;
}

void setScriptTypeOfSelection(Transaction& tx, ElementType type) {
  const Selection& sel = tx.selection();
  if (!sel.isRange()) return;
  BlockPoint start = sel.start();
  BlockPoint end = sel.end();
  for (std::size_t i = start.block; i <= end.block && i < tx.size(); ++i) {
    const Block& b = tx.block(i);
    if (isPageBreak(b)) continue;
    if (isScriptParagraph(b) && getScriptType(b) == type) continue;
    makeScriptParagraphIn(tx.edit(i), type);
  }
}

void insertPageBreakAtSelection(Transaction& tx) {
  Selection& sel = tx.selection();
  if (!sel.isRange()) return;
  std::size_t a = sel.anchor.block;
  // With the anchor in a heading or a plain paragraph nothing is inserted, although the command
  // handler still returns true.
  if (!isScriptParagraph(tx.block(a))) return;
  tx.insert(a, makePageBreak());  // the selection moves down with its blocks
}

// The anchor's block decides between two cases. An existing heading gets the new level and, if
// needed, a new prefix, and the result is false. Otherwise the selected blocks other than page
// breaks become headings, and the result is true.
bool applyOutlineLevel(Transaction& tx, int requested) {
  if (!tx.selection().isRange()) return false;
  std::size_t a = tx.selection().anchor.block;
  int clamped = clampOutlineLevel(requested, tx.doc(), outlinesBefore(tx.doc(), a));
  const Block& current = tx.block(a);
  if (isOutline(current)) {
    int old = getOutlineLevel(current);
    std::string text = current.text();
    std::string_view oldPrefix = outlinePrefix(old);
    std::string_view newPrefix = outlinePrefix(clamped);
    // The text is touched only if it really begins with the old level's prefix; a heading without
    // it changes level and keeps its text.
    bool rewrite = !oldPrefix.empty() && std::string_view(text).starts_with(oldPrefix) &&
                   oldPrefix != newPrefix;
    if (old == clamped && !rewrite && current.rawOutlineLevel.empty()) return false;
    Block& heading = tx.edit(a);
    setOutlineLevel(heading, clamped);
    if (rewrite) {
      // Works on the existing runs, since rebuilding them with plainRuns would flatten formatted
      // runs and comments behind the prefix. From level 1 to 2, "# Act" loses 2 characters and
      // gains 3, so a caret at 4 ends at 5.
      takeRunRange(heading.children, 0, oldPrefix.size());
      insertTextAt(heading, 0, newPrefix, 0);
      shiftPointsIn(tx, a, static_cast<std::ptrdiff_t>(newPrefix.size()) -
                               static_cast<std::ptrdiff_t>(oldPrefix.size()));
    }
    return false;
  }
  BlockPoint start = tx.selection().start();
  BlockPoint end = tx.selection().end();
  for (std::size_t i = start.block; i <= end.block && i < tx.size(); ++i) {
    if (isPageBreak(tx.block(i))) continue;
    makeOutlineIn(tx.edit(i), clamped);
  }
  Block& heading = tx.edit(a);
  std::string text = heading.text();
  std::size_t added = 0;
  // Text that already begins with "#" gets no second prefix, and `added` stays 0. Otherwise "Act
  // one" at level 2 becomes "## Act one" and a caret at 4 moves to 7.
  if (!text.starts_with("#")) {
    std::string_view prefix = outlinePrefix(clamped);
    text = std::string(prefix) + text;
    added = prefix.size();
  }
  heading.children = plainRuns(text);
  shiftPointsIn(tx, a, static_cast<std::ptrdiff_t>(added));
  return true;
}

void removeOutlineAtSelection(Transaction& tx) {
  if (!tx.selection().isRange()) return;
  std::size_t a = tx.selection().anchor.block;
  if (!isOutline(tx.block(a))) return;
  promoteSection(tx, a);
  std::string title = getDisplayTitle(tx.block(a));
  Block& block = tx.edit(a);
  makeScriptParagraphIn(block, ElementType::Action);
  block.children = plainRuns(title);
  tx.setCaret(a, blockLength(block));
}

// The handlers keep a raw pointer to the editor, so they must not run after it is gone. Several
// pass update a lambda that captures local variables by reference, which relies on update running
// it before returning.
void installScreenplayCommands(Editor& editor) {
  Editor* e = &editor;

  // Critical: Tab and Shift+Tab move through the element types.
  editor.registerCommand(commands::kKeyTab, CommandBand::Critical, [e](const CommandPayload& payload) {
    const auto* key = std::get_if<KeyEvent>(&payload);
    if (!e->selection().isRange()) return false;
    // A read-only editor claims Tab without doing anything, and so does a block without a script
    // type; the key is declined only when the selection is not a range.
    if (!e->editable()) return true;
    const Block& block = e->document().block(e->selection().anchor.block);
    auto type = getScriptType(block);
    if (!type) return true;
    ElementType next = key && key->shift ? shiftTabSuccessor(*type) : tabSuccessor(*type);
    std::size_t b = e->selection().anchor.block;
    e->update([&](Transaction& tx) { setScriptType(tx.edit(b), next); },
              {"script-node-type-change"});
    return true;
  });

  // High: the Enter flow.
  editor.registerCommand(commands::kKeyEnter, CommandBand::High, [e](const CommandPayload& payload) {
    const auto* key = std::get_if<KeyEvent>(&payload);
    if (key && (key->shift || key->ctrl || key->alt || key->meta)) return false;
    if (!e->editable() || !e->selection().isCollapsed()) return false;
    const Block& block = e->document().block(e->selection().anchor.block);
    auto type = getScriptType(block);
    if (!type) return false;
    auto successor = enterSuccessor(*type);
    if (!successor) return false;
    e->update([&](Transaction& tx) {
      std::size_t b = splitBlockAtCaret(tx);
      // The successor type is set only if the block at the returned index is empty, as when Enter
      // is pressed at the end of an element. A block that received text from the split keeps the
      // type it has.
      if (blockLength(tx.block(b)) == 0) setScriptType(tx.edit(b), *successor);
    });
    return true;
  });

  // High: Backspace in an outline heading.
  editor.registerCommand(commands::kKeyBackspace, CommandBand::High, [e](const CommandPayload& payload) {
    const auto* key = std::get_if<KeyEvent>(&payload);
    if (key && (key->ctrl || key->alt || key->meta)) return false;
    if (!e->editable() || !e->selection().isCollapsed() || !anchorInOutlineRun(*e)) return false;
    const Block& block = e->document().block(e->selection().anchor.block);
    std::string text = block.text();
    std::size_t offset = e->selection().anchor.offset;
    // At offset 1 the key would delete the first "#". In "# Act" the rest, " Act", names no level,
    // so the heading is removed. In "## Act" the rest, "# Act", still names level 1, so the key is
    // declined here; once the character is deleted, the prefix rule can lower the level.
    bool remove = offset == 0 ||
                  (offset == 1 && text.starts_with("#") &&
                   !outlineLevelFromPrefix(std::string_view(text).substr(1)));
    if (!remove) return false;
    e->update([](Transaction& tx) { removeOutlineStripped(tx); });
    return true;
  });

  // High: Delete in an outline heading that holds only its prefix.
  editor.registerCommand(commands::kKeyDelete, CommandBand::High, [e](const CommandPayload& payload) {
    const auto* key = std::get_if<KeyEvent>(&payload);
    if (key && (key->ctrl || key->alt || key->meta)) return false;
    if (!e->editable() || !anchorInOutlineRun(*e)) return false;
    std::size_t a = e->selection().anchor.block;
    const Block& block = e->document().block(a);
    std::string text = block.text();
    std::string_view prefix = outlinePrefix(getOutlineLevel(block));
    // Comparing trimmed texts lets a heading whose trailing space is gone count as well: at level
    // 2 both "## " and "##" match, while "## A" does not and the key is declined.
    if (prefix.empty() || (text != prefix && common::trimText(text) != common::trimText(prefix))) return false;
    e->update(
        [a](Transaction& tx) {
          promoteSection(tx, a);
          tx.erase(a);
          if (tx.size() == 0) {
            tx.insert(0, makeScriptParagraph(ElementType::Action));
            tx.setCaret(0, 0);
          } else if (a < tx.size()) {
            // After the erase, index a names the block that followed the heading. A page break
            // holds no text, so it is selected as a node instead of getting a caret.
            if (isPageBreak(tx.block(a))) tx.setSelection(Selection::nodeAt(a));
            else tx.setCaret(a, 0);
          } else if (isPageBreak(tx.block(a - 1))) {
            tx.setSelection(Selection::nodeAt(a - 1));
          } else {
            tx.setCaret(a - 1, blockLength(tx.block(a - 1)));
          }
        },
        {kOutlineTransform});
    return true;
  });

  // High: pasted HTML is cleaned: paragraphs become action elements whatever type they claimed,
  // formats other than bold, italic and underline and all styling are dropped.
  editor.registerCommand(commands::kPaste, CommandBand::High, [e](const CommandPayload& payload) {
    const auto* paste = std::get_if<PastePayload>(&payload);
    if (!paste || paste->kind != PastePayload::Kind::Html || !e->editable()) return false;
    if (!e->selection().isRange() && !e->selection().isNode()) return false;
    std::vector<Block> blocks;
    // Stays true when the pasted runs hold only white space, tabs or line breaks; the handler then
    // declines the paste.
    bool blank = true;
    for (const Block& source : paste->blocks) {
      if (isPageBreak(source)) continue;
      Block block;
      if (isPlainParagraph(source)) block = makePlainParagraph();
      else block = makeScriptParagraph(ElementType::Action);
      block.element.direction = source.element.direction;
      for (const InlineNode& run : source.children) {
        if (run.kind == InlineKind::LineBreak) {
          block.children.push_back(makeLineBreak());
          continue;
        }
        if (run.kind == InlineKind::Tab) {
          block.children.push_back(makeTabRun());
          continue;
        }
        if (!common::trimText(run.text).empty()) blank = false;
        // Inline comments reach this point too and come out as ordinary text runs, without their
        // id and colour.
        block.children.push_back(makeTextRun(
            run.text, run.format & (format_bits::kBold | format_bits::kItalic | format_bits::kUnderline)));
      }
      normalizeRuns(block.children);
      blocks.push_back(std::move(block));
    }
    if (blocks.empty() || blank) return false;
    e->update([&](Transaction& tx) { insertBlocksAtSelection(tx, std::move(blocks)); });
    return true;
  });

  // High: dragging inside the editor and dropping onto it are refused.
  for (auto command : {commands::kDragStart, commands::kDragOver, commands::kDrop})
    editor.registerCommand(command, CommandBand::High, [](const CommandPayload&) { return true; });

  // Low: the program's commands.
  editor.registerCommand(commands::kSetScriptType, CommandBand::Low, [e](const CommandPayload& payload) {
    const auto* name = std::get_if<std::string>(&payload);
    auto type = name ? elementTypeFromName(*name) : std::nullopt;
    if (!type || !e->editable() || !e->selection().isRange()) return false;
    e->update([&](Transaction& tx) { setScriptTypeOfSelection(tx, *type); });
    return true;
  });
  editor.registerCommand(commands::kInsertPageBreak, CommandBand::Low, [e](const CommandPayload&) {
    if (!e->editable() || !e->selection().isRange()) return false;
    e->update([](Transaction& tx) { insertPageBreakAtSelection(tx); });
    return true;
  });
  editor.registerCommand(commands::kSetOutlineLevel, CommandBand::Low, [e](const CommandPayload& payload) {
    const auto* level = std::get_if<int>(&payload);
    if (!level || !e->editable() || !e->selection().isRange()) return false;
    bool show = false;
    e->update([&](Transaction& tx) { show = applyOutlineLevel(tx, *level); });
    if (show) e->requestShowOutlines();
    return true;
  });
  editor.registerCommand(commands::kRemoveOutline, CommandBand::Low, [e](const CommandPayload&) {
    if (!e->editable() || !e->selection().isRange()) return false;
    e->update([](Transaction& tx) { removeOutlineAtSelection(tx); });
    return true;
  });

  // Typing outline prefixes, after every change of the document that it did not make itself.
  auto running = std::make_shared<bool>(false);
  editor.addUpdateListener([e, running](const Editor::UpdateInfo& info) {
    // Updates that leave the document unchanged, such as a mere caret move, do not start the
    // prefix rule. `running` is true only while the rule's own lambda is at work.
    if (!info.documentChanged || *running) return;
    for (const char* tag : {"outline-transform", "skip-initial-load", "historic"})
      if (info.tags.count(tag)) return;
    outlinePrefixRule(*e, *running);
  });
}

}  // namespace penlore::editor
