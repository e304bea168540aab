/*
 * Carries out the built-in editing actions on a block document: typing, splitting, deleting,
 * formatting, copying and pasting, plus the command handlers that trigger them. Handlers check the
 * payload, editability and selection, then call Editor::update, whose Transaction is passed to
 * functions that edit blocks and set the resulting selection. Most insertions first remove a
 * selected range, so later steps can work from the anchor as a single caret. Page breaks hold no
 * text, so they are selected as nodes and need separate branches throughout. Copied blocks travel
 * as JSON in the stored block form, with HTML and plain text beside it, and come back through the
 * private paste path.
 */
#include "editor/text_editing.h"

#include <nlohmann/json.hpp>

#include "common/json.h"
#include "common/log.h"
#include "editor/block_text.h"
#include "editor/editor.h"
#include "editor/nodes.h"
#include "editor/stored_form.h"

namespace penlore::editor {

namespace {

// Written by copySelection and compared by readPrivateClipboard, so both sides must change
// together or the editor rejects its own copies.
constexpr std::string_view kClipboardType = "penlore/fragment";

// The block that continues `block` after a split at the caret.
Block continuationOf(const Block& block) {
  // Only block-level properties are carried over; children stay empty for the caller to fill.
  // Script paragraphs and plain paragraphs continue as their own kind, while an outline or page
  // break is followed by an action element.
  Block next;
  switch (block.kind) {
    case BlockKind::ScriptParagraph:
      next.kind = BlockKind::ScriptParagraph;
      next.scriptType = block.scriptType;
      next.rawScriptType = block.rawScriptType;
      break;
    case BlockKind::Outline:
      next = makeScriptParagraph(ElementType::Action);
      break;
    case BlockKind::Paragraph:
      next.kind = BlockKind::Paragraph;
      next.element = block.element;
      next.textFormat = block.textFormat;
      next.textStyle = block.textStyle;
      break;
    case BlockKind::PageBreak:
      next = makeScriptParagraph(ElementType::Action);
      break;
  }
  // Set after the switch because two of its cases replace the whole block, which would discard a
  // direction assigned earlier.
  next.element.direction = block.element.direction;
  return next;
}

// Index of the nearest block at or after `from` (or before it) that can hold the caret.
std::optional<std::size_t> textBlockNear(const Document& doc, std::size_t from, bool forward) {
  // Page breaks are skipped however many stand in a row. With text, break, break, text, searching
  // forward from 1 gives 3.
  if (forward) {
    for (std::size_t i = from; i < doc.size(); ++i)
      if (!isPageBreak(doc.block(i))) return i;
  } else {
    // The bound is one past the first candidate because i-- lowers the index before the body sees
    // it. From 2 in a five-block document the loop starts at 3 and tests 2, 1, 0. An empty
    // document gives a bound of 0 and no pass, so the unsigned index never wraps inside the body.
    for (std::size_t i = std::min(from + 1, doc.size()); i-- > 0;)
      if (!isPageBreak(doc.block(i))) return i;
  }
  return std::nullopt;
}

// Removes the text between two ordered points, start not after end. Across blocks, the start block
// survives with its own type and takes over what followed the end point. From block 1 offset 3 to
// block 3 offset 2, block 1 keeps its first 3 positions, gains block 3's content from 2 onward,
// and blocks 3 and 2 are erased.
void deleteRange(Transaction& tx, BlockPoint start, BlockPoint end) {
  if (start.block == end.block) {
    if (start.offset < end.offset) takeRunRange(tx.edit(start.block).children, start.offset, end.offset);
  } else {
    const Block& last = tx.block(end.block);
    // The tail is copied before the first edit, so nothing later depends on the reference to the
    // last block, which is about to be erased.
    std::vector<InlineNode> tail = copyRunRange(last.children, end.offset, blockLength(last));
    Block& first = tx.edit(start.block);
    takeRunRange(first.children, start.offset, blockLength(first));
    first.children.insert(first.children.end(), std::make_move_iterator(tail.begin()),
                          std::make_move_iterator(tail.end()));
    normalizeRuns(first.children);
    // Erasing from the back keeps the lower indexes still to be erased valid.
    for (std::size_t i = end.block; i > start.block; --i) tx.erase(i);
  }
  tx.setCaret(start.block, start.offset);
}

// Inserts one line (no line breaks) at the caret; tabs become tab runs.
void insertLine(Transaction& tx, std::string_view line) {
  // The anchor is copied into locals because the caret is set only once, at the end. Callers must
  // already have removed any selected range.
  const Selection& sel = tx.selection();
  std::size_t b = sel.anchor.block;
  std::size_t offset = sel.anchor.offset;
  std::optional<std::int64_t> format = tx.typingFormat();
  // Text pieces and tabs alternate, with the offset moving past each. Inserting a, tab, b at
  // offset 3 puts the a at 3, the tab run at 4 and the b at 5, leaving the caret at 6. An empty
  // line skips the loop and leaves the caret in place.
  while (!line.empty()) {
    std::size_t tab = line.find('\t');
    std::string_view part = line.substr(0, tab);
    if (!part.empty()) offset += insertTextAt(tx.edit(b), offset, part, format);
    if (tab == std::string_view::npos) break;
    insertRunsAt(tx.edit(b).children, offset, {makeTabRun()});
    offset += 1;
    line.remove_prefix(tab + 1);
  }
  tx.setCaret(b, offset);
}

// Double quotes are escaped as well because the same function fills the script type attribute,
// where a bare quote would end the value.
void appendEscapedHtml(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
}

void appendBlockHtml(std::string& out, const Block& block) {
  if (isPageBreak(block)) {
    out += "<hr>";
    return;
  }
  out += "<p";
  if (isScriptParagraph(block) && block.scriptType) {
    out += " data-script-type=\"";
    appendEscapedHtml(out, *block.scriptType);
    out += '"';
  }
  out += '>';
  for (const auto& run : block.children) {
    if (run.kind == InlineKind::LineBreak) {
      out += "<br>";
      continue;
    }
    std::string open, close;
    // Opening tags are appended and closing tags prepended, so they nest properly: a bold italic
    // run opens bold then italic and closes italic then bold.
    if (run.format & format_bits::kBold) open += "<b>", close = "</b>" + close;
    if (run.format & format_bits::kItalic) open += "<i>", close = "</i>" + close;
    if (run.format & format_bits::kUnderline) open += "<u>", close = "</u>" + close;
    out += open;
    appendEscapedHtml(out, run.text);
    out += close;
  }
  out += "</p>";
}

}  // namespace

// Does nothing for a caret, a node or no selection, so callers can run it unconditionally before
// inserting. Afterwards a former range is a caret at its start.
void deleteSelectedRange(Transaction& tx) {
  const Selection& sel = tx.selection();
  if (!sel.isRange() || sel.isCollapsed()) return;
  deleteRange(tx, sel.start(), sel.end());
}

// Moves everything after the caret into a new block and returns that block's index, with the caret
// at its start. At offset 0 the original block stays in front, now empty; at the end of the text
// the new block is the empty one. Only the anchor is read, so a selected range has to be deleted
// beforehand.
std::size_t splitBlockAtCaret(Transaction& tx) {
  std::size_t b = tx.selection().anchor.block;
  std::size_t offset = tx.selection().anchor.offset;
  // Built before the current block is edited, from its type and direction; the runs are then moved
  // over rather than copied.
  Block next = continuationOf(tx.block(b));
  if (offset < blockLength(tx.block(b))) {
    Block& current = tx.edit(b);
    next.children = takeRunRange(current.children, offset, blockLength(current));
  }
  tx.insert(b + 1, std::move(next));
  tx.setCaret(b + 1, 0);
  return b + 1;
}

// Stays within the block, unlike splitBlockAtCaret. The break is a run that takes up one offset,
// hence the caret at offset + 1.
void insertLineBreakAtCaret(Transaction& tx) {
  std::size_t b = tx.selection().anchor.block;
  std::size_t offset = tx.selection().anchor.offset;
  insertRunsAt(tx.edit(b).children, offset, {makeLineBreak()});
  tx.setCaret(b, offset + 1);
}

// Turns each line of the text into its own block. Empty text still deletes a selected range, and
// any selection other than a range leaves the document untouched.
void insertPlainText(Transaction& tx, std::string_view text) {
  if (!tx.selection().isRange()) return;
  deleteSelectedRange(tx);
  std::string normal;
  normal.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // CR LF and a lone CR both become one newline, so the loop below has a single separator to
    // look for. Without skipping the LF, Windows line ends would produce an extra empty block per
    // line.
    if (text[i] == '\r') {
      normal += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      normal += text[i];
    }
  }
  std::string_view rest = normal;
  bool first = true;
  while (true) {
    std::size_t newline = rest.find('\n');
    // The split comes before every line but the first, so N newlines make N splits. A trailing
    // newline therefore leaves the caret in a new empty block.
    if (!first) splitBlockAtCaret(tx);
    first = false;
    insertLine(tx, rest.substr(0, newline));
    if (newline == std::string_view::npos) break;
    rest.remove_prefix(newline + 1);
  }
}

void insertBlocksAtSelection(Transaction& tx, std::vector<Block> blocks) {
  if (blocks.empty()) return;
  // With a node selected the blocks go in after it and the node itself stays.
  if (tx.selection().isNode()) {
    std::size_t at = tx.selection().node + 1;
    for (auto& block : blocks) tx.insert(at++, std::move(block));
    std::size_t last = at - 1;
    // The caret cannot sit in a page break, so an empty action element is added to hold it when
    // the pasted content ends in one.
    if (isPageBreak(tx.block(last))) {
      tx.insert(at, makeScriptParagraph(ElementType::Action));
      tx.setCaret(at, 0);
    } else {
      tx.setCaret(last, blockLength(tx.block(last)));
    }
    return;
  }
  if (!tx.selection().isRange()) return;
  deleteSelectedRange(tx);
  std::size_t b = tx.selection().anchor.block;
  std::size_t offset = tx.selection().anchor.offset;
  bool currentEmpty = blockLength(tx.block(b)) == 0;
  // A single text block pasted into a block with text merges at the caret, and the receiving block
  // keeps its type. An empty receiver takes the path below instead, so the pasted block's own type
  // survives.
  if (blocks.size() == 1 && !isPageBreak(blocks[0]) && !currentEmpty) {
    // Measured before the runs are moved out; afterwards the source block no longer holds them.
    std::size_t length = blockLength(blocks[0]);
    insertRunsAt(tx.edit(b).children, offset, std::move(blocks[0].children));
    tx.setCaret(b, offset + length);
    return;
  }
  // Whole blocks: split the current block at the caret and put the blocks between its halves;
  // an empty half goes away.
  std::size_t after = splitBlockAtCaret(tx);
  std::size_t at = after;
  for (auto& block : blocks) tx.insert(at++, std::move(block));
  std::size_t tail = at;
  std::size_t lastPasted = at - 1;
  // An empty second half is kept only behind a pasted page break, where it is the place for the
  // caret.
  bool keepTail = blockLength(tx.block(tail)) > 0 || isPageBreak(tx.block(lastPasted));
  if (!keepTail) tx.erase(tail);
  // Removing the first half shifts everything behind it down by one, so both saved indexes follow.
  // Pasting P and Q into an empty block 0 gives front, P, Q, tail; the tail at 3 goes, then the
  // front at 0, and lastPasted drops from 2 to 1, which is Q.
  if (blockLength(tx.block(b)) == 0) {
    tx.erase(b);
    --lastPasted;
    --tail;
  }
  if (isPageBreak(tx.block(lastPasted))) tx.setCaret(tail, 0);
  else tx.setCaret(lastPasted, blockLength(tx.block(lastPasted)));
}

// Requires a node selection. The block that moves into the freed index is selected next, or the
// one before if the last block was removed. A page break there becomes the node selection; a text
// block gets the caret at the edge nearest the gap. A document emptied this way receives an empty
// action element.
void removeSelectedNode(Transaction& tx) {
  std::size_t i = tx.selection().node;
  tx.erase(i);
  if (tx.size() == 0) {
    tx.insert(0, makeScriptParagraph(ElementType::Action));
    tx.setCaret(0, 0);
  } else if (i < tx.size()) {
    if (isPageBreak(tx.block(i))) tx.setSelection(Selection::nodeAt(i));
    else tx.setCaret(i, 0);
  } else {
    if (isPageBreak(tx.block(i - 1))) tx.setSelection(Selection::nodeAt(i - 1));
    else tx.setCaret(i - 1, blockLength(tx.block(i - 1)));
  }
}

namespace {

// What both deletion directions do first: a selected node or a non-empty range goes. Answers
// whether the key is settled by that (or by there being no caret), nothing for a caret.
std::optional<bool> deleteSelectionFirst(Transaction& tx) {
  // The three answers matter to callers: true means a deletion was done, false means there was
  // nothing to act on, and no value means a plain caret that they must handle themselves.
  const Selection& sel = tx.selection();
  if (sel.isNode()) {
    removeSelectedNode(tx);
    return true;
  }
  if (!sel.isRange()) return false;
  if (!sel.isCollapsed()) {
    deleteSelectedRange(tx);
    return true;
  }
  return std::nullopt;
}

}  // namespace

// At offset 0 the block joins the one before it, which keeps its type. The result tells the
// command handler whether the key was dealt with, not whether anything changed.
bool deleteBackward(Transaction& tx, bool word) {
  if (auto settled = deleteSelectionFirst(tx)) return *settled;
  const Selection& sel = tx.selection();
  std::size_t b = sel.anchor.block;
  std::size_t offset = sel.anchor.offset;
  if (offset > 0) {
    const Block& block = tx.block(b);
    std::size_t target = word ? previousWordBoundary(block, offset) : previousCharacter(block, offset);
    takeRunRange(tx.edit(b).children, target, offset);
    tx.setCaret(b, target);
    return true;
  }
  if (b == 0) return true;  // the first block stays where it is
  const Block& previous = tx.block(b - 1);
  if (isPageBreak(previous)) {
    // A block with text pulls up over the page break, which is deleted; the block then has index b
    // - 1. An empty block is deleted instead and the break becomes selected, so a further
    // backspace removes it through deleteSelectionFirst.
    if (blockLength(tx.block(b)) > 0) {
      tx.erase(b - 1);
      tx.setCaret(b - 1, 0);
    } else {
      tx.erase(b);
      tx.setSelection(Selection::nodeAt(b - 1));
    }
    return true;
  }
  // Taken before the runs are appended, since this old length is where the two texts meet and
  // where the caret belongs.
  std::size_t joinAt = blockLength(previous);
  std::vector<InlineNode> runs = tx.block(b).children;
  Block& target = tx.edit(b - 1);
  target.children.insert(target.children.end(), runs.begin(), runs.end());
  normalizeRuns(target.children);
  tx.erase(b);
  tx.setCaret(b - 1, joinAt);
  return true;
}

// Mirrors deleteBackward, but the caret's block is the one that survives a join, so the following
// block's type is lost. At the end of the last block the key counts as handled with no change.
bool deleteForward(Transaction& tx, bool word) {
  if (auto settled = deleteSelectionFirst(tx)) return *settled;
  const Selection& sel = tx.selection();
  std::size_t b = sel.anchor.block;
  std::size_t offset = sel.anchor.offset;
  const Block& block = tx.block(b);
  std::size_t length = blockLength(block);
  if (offset < length) {
    std::size_t target = word ? nextWordBoundary(block, offset) : nextCharacter(block, offset);
    takeRunRange(tx.edit(b).children, offset, target);
    tx.setCaret(b, offset);
    return true;
  }
  if (b + 1 >= tx.size()) return true;
  // Here the page break goes even when the current block is empty, unlike in deleteBackward; the
  // caret does not move.
  if (isPageBreak(tx.block(b + 1))) {
    tx.erase(b + 1);
    tx.setCaret(b, offset);
    return true;
  }
  std::vector<InlineNode> runs = tx.block(b + 1).children;
  Block& target = tx.edit(b);
  target.children.insert(target.children.end(), runs.begin(), runs.end());
  normalizeRuns(target.children);
  tx.erase(b + 1);
  tx.setCaret(b, offset);
  return true;
}

// For a range this edits the runs; for a caret it changes only the format that the next typed text
// will take.
void toggleTextFormat(Transaction& tx, std::int64_t bit) {
  const Selection& sel = tx.selection();
  if (!sel.isRange()) return;
  if (sel.isCollapsed()) {
    std::int64_t current = 0;
    // A pending typing format wins, so toggling twice at the same caret returns to the start.
    // Otherwise the text run at the caret decides, and a block without one there falls back to its
    // own textFormat.
    if (tx.typingFormat()) {
      current = *tx.typingFormat();
    } else {
      const Block& block = tx.block(sel.anchor.block);
      RunLocation at = locateRun(block, sel.anchor.offset);
      if (at.found && block.children[at.index].isTextLike()) current = block.children[at.index].format;
      else current = block.textFormat;
    }
    tx.typingFormat() = current ^ bit;
    return;
  }
  BlockPoint start = sel.start();
  BlockPoint end = sel.end();
  // Gives the selected part of one block: the first starts at the selection's start offset, the
  // last stops at its end offset, and blocks between are taken whole. A selection ending at offset
  // 0 yields an empty part for that last block, which both passes skip.
  auto bounds = [&](std::size_t i) {
    std::size_t from = i == start.block ? start.offset : 0;
    std::size_t to = i == end.block ? end.offset : blockLength(tx.block(i));
    return std::pair{from, to};
  };
  // Bold when some selected text is not bold yet, plain when all of it is.
  bool all = true;
  bool any = false;
  for (std::size_t i = start.block; i <= end.block; ++i) {
    auto [from, to] = bounds(i);
    if (from >= to) continue;
    for (const auto& run : copyRunRange(tx.block(i).children, from, to)) {
      if (!run.isTextLike()) continue;
      any = true;
      if (!(run.format & bit)) all = false;
    }
  }
  // A selection holding only page breaks or line breaks has no text to format, so no block is
  // edited.
  if (!any) return;
  for (std::size_t i = start.block; i <= end.block; ++i) {
    auto [from, to] = bounds(i);
    if (from >= to) continue;
    auto& runs = tx.edit(i).children;
    // Cutting the runs at both ends confines the change to whole runs. The left cut comes first,
    // so the later cut to its right does not disturb the index in first. In one run reading Hello
    // world with 6 to 11 selected, only the piece holding world changes.
    std::size_t first = splitRunsAt(runs, from);
    std::size_t last = splitRunsAt(runs, to);
    for (std::size_t r = first; r < last; ++r) {
      if (!runs[r].isTextLike()) continue;
      if (all) runs[r].format &= ~bit;
      else runs[r].format |= bit;
    }
    // The cuts and the new bits can leave neighbouring runs with equal formats, so the list is
    // normalised after each block.
    normalizeRuns(runs);
  }
}

void selectAll(Transaction& tx) {
  auto first = textBlockNear(tx.doc(), 0, true);
  // Must come before the backward search: in a document without blocks tx.size() - 1 would wrap
  // around. Once a first text block exists, the backward search finds one too.
  if (!first) return;
  auto last = textBlockNear(tx.doc(), tx.size() - 1, false);
  tx.setSelection(Selection::range({*first, 0}, {*last, blockLength(tx.block(*last))}));
}

// Builds all three clipboard forms from the same list of blocks, without touching the document. A
// caret, no selection or a node index past the end gives no content.
std::optional<ClipboardContent> copySelection(const Document& doc, const Selection& selection) {
  std::vector<Block> blocks;
  if (selection.isNode()) {
    if (selection.node >= doc.size()) return std::nullopt;
    blocks.push_back(doc.block(selection.node));
  } else if (selection.isRange() && !selection.isCollapsed()) {
    BlockPoint start = selection.start();
    BlockPoint end = selection.end();
    for (std::size_t i = start.block; i <= end.block && i < doc.size(); ++i) {
      // Works on a copy, so trimming the first and last blocks to the selected part leaves the
      // document intact.
      Block block = doc.block(i);
      if (!isPageBreak(block)) {
        std::size_t from = i == start.block ? start.offset : 0;
        std::size_t to = i == end.block ? end.offset : blockLength(block);
        block.children = copyRunRange(block.children, from, to);
      }
      blocks.push_back(std::move(block));
    }
  } else {
    return std::nullopt;
  }
  ClipboardContent content;
  content.privateForm = "{\"type\":";
  common::appendJsonString(content.privateForm, kClipboardType);
  content.privateForm += ",\"version\":1,\"blocks\":[";
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (i) {
      content.privateForm += ',';
      content.text += '\n';
    }
    appendStoredBlock(content.privateForm, blocks[i]);
    // A page break adds no text but still gets its separating newline, so A, break, B becomes A,
    // an empty line, B.
    if (!isPageBreak(blocks[i])) content.text += blocks[i].text();
    appendBlockHtml(content.html, blocks[i]);
  }
  content.privateForm += "]}";
  return content;
}

common::Result<std::vector<Block>> readPrivateClipboard(std::string_view form) {
  using R = common::Result<std::vector<Block>>;
  auto parsed = common::parseJson(form, 32);
  if (!parsed) return R::failure(parsed.errorMessage());
  const common::Json& value = *parsed;
  if (!value.is_object() || value.value("type", std::string()) != kClipboardType)
    return R::failure("Not the program's clipboard content");
  auto it = value.find("blocks");
  if (it == value.end() || !it->is_array()) return R::failure("Clipboard content holds no blocks");
  std::vector<Block> blocks;
  // Each entry is serialised again so that it passes through the same reader as a single stored
  // block. One unreadable entry fails the whole read, so a paste is never partial. An empty list
  // succeeds, and insertBlocksAtSelection then does nothing.
  for (const auto& item : *it) {
    auto block = readStoredBlock(common::dumpJson(item));
    if (!block) return R::failure(block.errorMessage());
    blocks.push_back(std::move(block.value()));
  }
  return blocks;
}

// Registers the handlers in the Editor band. They keep a plain pointer to the editor, which must
// therefore outlive them. A handler returns true when it has dealt with the command and false when
// it declines.
void installCoreEditing(Editor& editor) {
  Editor* e = &editor;
  auto band = CommandBand::Editor;
  auto rangeOrNode = [e] {
    return e->editable() && (e->selection().isRange() || e->selection().isNode());
  };

  editor.registerCommand(commands::kInsertText, band, [e](const CommandPayload& payload) {
    const auto* text = std::get_if<std::string>(&payload);
    if (!text || !e->editable()) return false;
    if (!e->selection().isRange() && e->document().empty()) {
      // A document without blocks (a stored root with no children) takes typed text into a
      // new action element, as it would in an empty script.
      e->update([&](Transaction& tx) {
        tx.insert(0, makeScriptParagraph(ElementType::Action));
        tx.setCaret(0, 0);
        insertPlainText(tx, *text);
      });
      return true;
    }
    if (!e->selection().isRange()) return false;
    // Plain characters typed at a caret use the Typing history mode. Text with line breaks or
    // tabs, or text replacing a range, starts a new step.
    bool simple = text->find_first_of("\n\r\t") == std::string::npos;
    e->update([&](Transaction& tx) { insertPlainText(tx, *text); }, {},
              simple && e->selection().isCollapsed() ? HistoryMode::Typing : HistoryMode::NewStep);
    return true;
  });

  editor.registerCommand(commands::kKeyEnter, band, [e](const CommandPayload& payload) {
    const auto* key = std::get_if<KeyEvent>(&payload);
    if (!e->editable()) return false;
    if (e->selection().isNode()) {
      e->update([](Transaction& tx) {
        std::size_t at = tx.selection().node + 1;
        tx.insert(at, makeScriptParagraph(ElementType::Action));
        tx.setCaret(at, 0);
      });
      return true;
    }
    if (!e->selection().isRange()) return false;
    // Shift+Enter inserts a line break inside the block. Without a key payload the command splits
    // the block.
    bool lineBreak = key && key->shift;
    e->update([&](Transaction& tx) {
      deleteSelectedRange(tx);
      if (lineBreak) insertLineBreakAtCaret(tx);
      else splitBlockAtCaret(tx);
    });
    return true;
  });

  auto deletion = [e](bool backward) {
    // The flag is captured by value because the returned handler outlives this call.
    return [e, backward](const CommandPayload& payload) {
      const auto* key = std::get_if<KeyEvent>(&payload);
      if (!e->editable()) return false;
      bool word = key && (key->ctrl || key->alt || key->meta);
      bool handled = false;
      // Read before the update, which moves the selection. Only character deletions at a caret use
      // the Deleting mode; word and range deletions each get a new step.
      bool collapsed = e->selection().isCollapsed();
      e->update(
          [&](Transaction& tx) { handled = backward ? deleteBackward(tx, word) : deleteForward(tx, word); },
          {}, collapsed && !word ? HistoryMode::Deleting : HistoryMode::NewStep);
      return handled;
    };
  };
  editor.registerCommand(commands::kKeyBackspace, band, deletion(true));
  editor.registerCommand(commands::kKeyDelete, band, deletion(false));

  // Arrow keys step onto and off a page break (it has no text, so the caret cannot enter it).
  auto arrow = [e](bool backward, bool vertical) {
    return [e, backward, vertical](const CommandPayload& payload) {
      const auto* key = std::get_if<KeyEvent>(&payload);
      // Combinations with a modifier are declined here, including those that would extend the
      // selection.
      if (key && (key->shift || key->ctrl || key->alt || key->meta)) return false;
      const Document& doc = e->document();
      const Selection& sel = e->selection();
      if (sel.isNode()) {
        std::size_t i = sel.node;
        // The test for i > 0 keeps i - 1 from wrapping. When no text block lies in that direction
        // the key is still consumed and the page break stays selected.
        auto target = backward ? (i > 0 ? textBlockNear(doc, i - 1, false) : std::nullopt)
                               : textBlockNear(doc, i + 1, true);
        if (!target) return true;
        std::size_t offset = backward ? blockLength(doc.block(*target)) : 0;
        e->update([&](Transaction& tx) { tx.setCaret(*target, offset); });
        return true;
      }
      if (!sel.isCollapsed()) return false;
      std::size_t b = sel.anchor.block;
      std::size_t offset = sel.anchor.offset;
      // Steps in only from the very edge of the text next to a page break; elsewhere the arrow is
      // declined.
      if (backward && offset == 0 && b > 0 && isPageBreak(doc.block(b - 1))) {
        e->update([&](Transaction& tx) { tx.setSelection(Selection::nodeAt(b - 1)); });
        return true;
      }
      if (!backward && offset == blockLength(doc.block(b)) && b + 1 < doc.size() &&
          isPageBreak(doc.block(b + 1))) {
        e->update([&](Transaction& tx) { tx.setSelection(Selection::nodeAt(b + 1)); });
        return true;
      }
      (void)vertical;
      return false;
    };
  };
  editor.registerCommand(commands::kKeyArrowUp, band, arrow(true, true));
  editor.registerCommand(commands::kKeyArrowLeft, band, arrow(true, false));
  editor.registerCommand(commands::kKeyArrowDown, band, arrow(false, true));
  editor.registerCommand(commands::kKeyArrowRight, band, arrow(false, false));

  editor.registerCommand(commands::kFormatText, band, [e](const CommandPayload& payload) {
    const auto* format = std::get_if<TextFormatPayload>(&payload);
    if (!format || !e->editable() || !e->selection().isRange()) return false;
    e->update([&](Transaction& tx) { toggleTextFormat(tx, format->bit); });
    return true;
  });

  // Does not ask for editability, since it changes only the selection; a read-only document can
  // still be selected and copied.
  editor.registerCommand(commands::kSelectAll, band, [e](const CommandPayload&) {
    e->update([](Transaction& tx) { selectAll(tx); });
    return true;
  });
  editor.registerCommand(commands::kUndo, band, [e](const CommandPayload&) {
    // The command counts as handled even when the document is read-only.
    if (e->editable()) e->undo();
    return true;
  });
  editor.registerCommand(commands::kRedo, band, [e](const CommandPayload&) {
    if (e->editable()) e->redo();
    return true;
  });

  editor.registerCommand(commands::kCopy, band, [e](const CommandPayload&) {
    auto content = copySelection(e->document(), e->selection());
    if (!content) return false;
    e->setClipboard(std::move(*content));
    return true;
  });
  editor.registerCommand(commands::kCut, band, [e](const CommandPayload&) {
    if (!e->editable()) return false;
    // The content is taken before the update deletes it, and a caret declines the cut without
    // replacing the clipboard.
    auto content = copySelection(e->document(), e->selection());
    if (!content) return false;
    e->setClipboard(std::move(*content));
    e->update([](Transaction& tx) {
      if (tx.selection().isNode()) removeSelectedNode(tx);
      else deleteSelectedRange(tx);
    });
    return true;
  });

  editor.registerCommand(commands::kPaste, band, [e, rangeOrNode](const CommandPayload& payload) {
    const auto* paste = std::get_if<PastePayload>(&payload);
    if (!paste || !rangeOrNode()) return false;
    switch (paste->kind) {
      case PastePayload::Kind::Private: {
        auto blocks = readPrivateClipboard(paste->data);
        if (!blocks) {
          common::logWarning("[Editor] Clipboard content not pasted: " + blocks.errorMessage());
          return false;
        }
        e->update([&](Transaction& tx) { insertBlocksAtSelection(tx, std::move(blocks.value())); });
        return true;
      }
      case PastePayload::Kind::Html:
        // Pasted HTML is taken by the cleaner; what it declines (blank content) goes on to the
        // plain text of the clipboard, never into the document uncleaned.
        return false;
      case PastePayload::Kind::Text:
        // With a page break selected, plain text is declined, because insertPlainText needs a
        // range.
        if (!e->selection().isRange()) return false;
        e->update([&](Transaction& tx) { insertPlainText(tx, paste->data); });
        return true;
    }
    return false;
  });
  // Plain text pasted into a document without blocks starts an action element, like typing.
  editor.registerCommand(commands::kPaste, band, [e](const CommandPayload& payload) {
    const auto* paste = std::get_if<PastePayload>(&payload);
    if (!paste || paste->kind != PastePayload::Kind::Text || !e->editable() ||
        e->selection().isRange() || !e->document().empty())
      return false;
    e->update([&](Transaction& tx) {
      tx.insert(0, makeScriptParagraph(ElementType::Action));
      tx.setCaret(0, 0);
      insertPlainText(tx, paste->data);
    });
    return true;
  });

  editor.registerCommand(commands::kKeyModifier, band, [e](const CommandPayload& payload) {
    const auto* key = std::get_if<KeyEvent>(&payload);
    // Alt combinations are left alone even when Ctrl or Meta is also held.
    if (!key || !(key->ctrl || key->meta) || key->alt) return false;
    std::string k = key->key;
    // Shift may deliver an upper-case letter: Ctrl+Shift+Z can arrive as Z and must match z to
    // reach redo. The cast to unsigned char is needed because tolower is undefined for negative
    // char values.
    for (char& c : k) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (k == "z" && !key->shift) return e->dispatchCommand(commands::kUndo);
    if ((k == "z" && key->shift) || (k == "y" && !key->shift)) return e->dispatchCommand(commands::kRedo);
    if (k == "a" && !key->shift) return e->dispatchCommand(commands::kSelectAll);
    std::int64_t bit = k == "b" ? format_bits::kBold : k == "i" ? format_bits::kItalic
                     : k == "u" ? format_bits::kUnderline : 0;
    if (bit && !key->shift) return e->dispatchCommand(commands::kFormatText, TextFormatPayload{bit});
    return false;
  });
}

}  // namespace penlore::editor
