/*
 * Builds and drives the menu of character names for a cue being typed. refreshCompletion works out
 * a new state from the document and selection and stores it in the editor; the key handlers read
 * it back to move the highlight, accept an option or close the menu. Changes go through
 * setCompletion with a whole new state. Accepting and Escape also set the dismissed flag, and
 * while it is set refreshCompletion produces a closed menu.
 */
#include "editor/completion.h"

#include "common/unicode_text.h"
#include "common/utf8.h"
#include "editor/block_text.h"
#include "editor/editor.h"
#include "editor/nodes.h"

namespace penlore::editor {

CompletionState computeCompletion(const Document& doc, const Selection& selection,
                                  const std::vector<std::string>& characters) {
  CompletionState state;
  // The block index is checked before the block is read, since a selection may point past the end
  // of the document.
  if (!selection.isCollapsed() || selection.anchor.block >= doc.size()) return state;
  const Block& block = doc.block(selection.anchor.block);
  if (getScriptType(block) != ElementType::Character) return state;
  RunLocation at = locateRun(block, selection.anchor.offset);
  if (!at.found || block.children[at.index].kind != InlineKind::Text) return state;
  // The text before the caret (the whole cue up to it, whatever runs it spans).
  std::u16string text = blockText16(block);
  std::string query = common::utf16ToUtf8(text.substr(0, std::min(selection.anchor.offset, text.size())));
  // Both sides are upper-cased, so "mar" finds "Mary", while the option keeps the spelling of the
  // list. An empty query matches all names.
  std::string upperQuery = common::toUpperCase(query);
  for (const auto& name : characters) {
    std::string upper = common::toUpperCase(name);
    if (upper.starts_with(upperQuery)) state.options.push_back(name);
  }
  // A single option equal to the query has nothing to add, so the menu stays closed. With MARY and
  // MARYANNE both known, the query "mary" keeps both.
  if (state.options.size() == 1 && common::toUpperCase(state.options[0]) == upperQuery) state.options.clear();
  if (state.options.empty()) return state;
  state.open = true;
  state.query = query;
  state.blockKey = block.key;
  return state;
}

void refreshCompletion(Editor& editor) {
  CompletionState next;
  const Selection& sel = editor.selection();
  // Tested before the names are requested, so the characters callback runs only for a caret in a
  // character cue of an editable, undismissed editor.
  bool candidate = editor.editable() && !editor.completionDismissed() && sel.isCollapsed() &&
                   sel.anchor.block < editor.document().size() &&
                   getScriptType(editor.document().block(sel.anchor.block)) == ElementType::Character;
  if (candidate && editor.options().characters)
    next = computeCompletion(editor.document(), sel, editor.options().characters());
  const CompletionState& current = editor.completion();
  // The highlight survives only an update that leaves the list as it was; a list rebuilt for a
  // new query starts again at its first option.
  if (next.open && current.open && next.options == current.options &&
      next.blockKey == current.blockKey && next.query == current.query)
    next.highlighted = current.highlighted;
  editor.setCompletion(std::move(next));
}

bool acceptCompletion(Editor& editor, std::size_t index) {
  const CompletionState& state = editor.completion();
  if (!state.open || index >= state.options.size() || !editor.selection().isRange()) return false;
  // The name and the block index are copied before the update, so the edit does not rely on the
  // menu state while the document changes.
  std::string name = common::toUpperCase(state.options[index]);
  std::size_t b = editor.selection().anchor.block;
  editor.update([&](Transaction& tx) {
    Block& block = tx.edit(b);
    block.children.clear();
    block.children.push_back(makeTextRun(name));
    // Measured after the new run is in place, so the caret lands behind the accepted name.
    tx.setCaret(b, blockLength(block));
  });
  // The menu closes even when a longer name still starts with the accepted one (MARY and
  // MARYANNE), so the next Enter goes on to the dialogue; it opens again at the next change.
  editor.setCompletionDismissed(true);
  editor.setCompletion({});
  return true;
}

void installCompletion(Editor& editor) {
  Editor* e = &editor;
  // A payload without a key event counts as plain; a key held with a modifier does not, so the
  // arrow and Enter handlers return false for it.
  auto plain = [](const CommandPayload& payload) {
    const auto* key = std::get_if<KeyEvent>(&payload);
    return !key || !(key->shift || key->ctrl || key->alt || key->meta);
  };
  auto move = [e, plain](int step) {
    return [e, plain, step](const CommandPayload& payload) {
      const CompletionState& state = e->completion();
      if (!state.open || state.options.empty() || !plain(payload)) return false;
      CompletionState next = state;
      std::size_t n = next.options.size();
      // Wraps at both ends: with three options, Down from 2 gives 0 and Up from 0 gives (0 + 3 -
      // 1) % 3 = 2. Adding n first keeps the unsigned index from dropping below zero.
      next.highlighted = step > 0 ? (next.highlighted + 1) % n : (next.highlighted + n - 1) % n;
      e->setCompletion(std::move(next));
      return true;
    };
  };
  editor.registerCommand(commands::kKeyArrowDown, CommandBand::Critical, move(1));
  editor.registerCommand(commands::kKeyArrowUp, CommandBand::Critical, move(-1));
  editor.registerCommand(commands::kKeyEnter, CommandBand::Critical, [e, plain](const CommandPayload& payload) {
    const CompletionState& state = e->completion();
    if (!state.open || !plain(payload) || state.highlighted >= state.options.size()) return false;
    return acceptCompletion(*e, state.highlighted);
  });
  // Unlike the other keys, Escape closes the menu whatever modifiers are held. The flag keeps a
  // later refresh from opening it again while it is set.
  editor.registerCommand(commands::kKeyEscape, CommandBand::Critical, [e](const CommandPayload&) {
    if (!e->completion().open) return false;
    e->setCompletionDismissed(true);
    e->setCompletion({});
    return true;
  });
}

}  // namespace penlore::editor
