/*
 * Translates between fixture text and an editor's document and selection, and feeds an editor with
 * scripted input. Loading parses each line into a block, gathers the marker positions on the way
 * and hands document and selection to the editor in one update. Describing walks the blocks and
 * puts the markers back, so a test can state the expected result the way it stated the start.
 * Strings are UTF-8 while selection offsets count UTF-16 units, so both directions convert.
 */
#include "editor/tests/editor_test_helpers.h"

#include <stdexcept>

#include "common/utf8.h"
#include "editor/block_text.h"
#include "editor/editor_actions.h"
#include "editor/nodes.h"
#include "editor/screenplay_commands.h"
#include "editor/stored_form.h"

namespace penlore::editor::testing {

namespace {

// Empty lines are dropped, so "a\n\nb" gives two lines. An empty block therefore has to be written
// with its type, as in "action:".
std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    if (!line.empty()) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// Block text with markers removed; the marker offsets (UTF-16) are reported.
std::string unmark(std::string_view raw, std::optional<std::size_t>& caret,
                   std::optional<std::size_t>& anchor, std::optional<std::size_t>& focus) {
  std::string out;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    // Measured on the text kept so far, so markers do not count themselves: in "[ab]c" the anchor
    // is 0 and the focus 2. A written "\n" or "\t" counts as the single unit it becomes.
    std::size_t here = common::utf16Length(out);
    if (c == '|') caret = here;
    else if (c == '[') anchor = here;
    else if (c == ']') focus = here;
    else if (c == '\\' && i + 1 < raw.size() && raw[i + 1] == 'n') out += '\n', ++i;
    else if (c == '\\' && i + 1 < raw.size() && raw[i + 1] == 't') out += '\t', ++i;
    else out += c;
  }
  return out;
}

}  // namespace

// The editor asks for the names through a callback that holds this fixture's address, so later
// changes to the list are seen, and a fixture must not be copied or moved while its editor is in
// use.
Fixture::Fixture(std::string_view text, std::vector<std::string> names)
    : characters(std::move(names)),
      editor(clock, EditorOptions{[this] { return characters; }, nullptr}) {
  setText(editor, text);
}

void setText(Editor& editor, std::string_view text) {
  Document doc;
  std::optional<BlockPoint> caret, anchor, focus;
  std::optional<std::size_t> node;
  for (const std::string& line : splitLines(text)) {
    // The first colon followed by a space ends the type, so later ones stay in the text.
    std::size_t colon = line.find(": ");
    std::string type = colon == std::string::npos ? line : line.substr(0, colon);
    std::string body = colon == std::string::npos ? "" : line.substr(colon + 2);
    // A line like "action:" has no space after its colon and arrives here whole; this makes it an
    // empty block of that type.
    if (type.ends_with(":")) type.pop_back();
    if (type == "page-break" || type == "page-break|") {
      // The break is not appended yet, so the current size is the index it will get.
      if (type == "page-break|") node = doc.size();
      doc.appendBlock(makePageBreak());
      continue;
    }
    std::optional<std::size_t> c, a, f;
    std::string plain = unmark(body, c, a, f);
    Block block;
    if (type.starts_with("outline")) {
      block = makeOutline(std::stoi(type.substr(7)));
    } else if (type == "paragraph") {
      block = makePlainParagraph();
    } else if (type.starts_with("script(")) {
      block = makeScriptParagraph(ElementType::Action);
      // Cuts out what is between "script(" and ")": "script(shot)" has 12 characters, so 4 are
      // taken from position 7.
      block.scriptType = type.substr(7, type.size() - 8);
    } else {
      auto t = elementTypeFromName(type);
      // Throws so that a mistyped fixture fails at once instead of testing some other document.
      if (!t) throw std::invalid_argument("unknown block type in fixture: " + type);
      block = makeScriptParagraph(*t);
    }
    block.children = plainRuns(plain);
    std::size_t index = doc.size();
    if (c) caret = BlockPoint{index, *c};
    if (a) anchor = BlockPoint{index, *a};
    if (f) focus = BlockPoint{index, *f};
    doc.appendBlock(std::move(block));
  }
  editor.update(
      [&](Transaction& tx) {
        // The document has to be in place before the selection, whose positions refer to its
        // blocks. A selected page break wins over a range, and a range over a caret; "[" without
        // "]" is ignored. The patch of this load is taken and dropped afterwards, so a test's
        // first patch covers only its own edits.
        tx.replaceDocument(std::move(doc));
        if (node) tx.setSelection(Selection::nodeAt(*node));
        else if (anchor && focus) tx.setSelection(Selection::range(*anchor, *focus));
        else if (caret) tx.setSelection(Selection::range(*caret, *caret));
        else tx.setSelection(Selection::none());
      },
      {"skip-initial-load"}, HistoryMode::Skip);
  (void)editor.takePatch();
}

std::string describe(const Editor& editor) {
  const Document& doc = editor.document();
  const Selection& sel = editor.selection();
  std::string out;
  for (std::size_t i = 0; i < doc.size(); ++i) {
    const Block& block = doc.block(i);
    if (i) out += '\n';
    if (isPageBreak(block)) {
      out += "page-break";
      if (sel.isNode() && sel.node == i) out += '|';
      continue;
    }
    if (isOutline(block)) out += "outline" + std::to_string(getOutlineLevel(block));
    else if (isPlainParagraph(block)) out += "paragraph";
    else if (auto t = getScriptType(block)) out += std::string(elementTypeName(*t));
    else out += "script(" + block.scriptType.value_or("") + ")";
    out += ": ";
    std::u16string text = blockText16(block);
    // Runs one step past the last unit so that a marker at the end of the text is written too.
    for (std::size_t u = 0; u <= text.size(); ++u) {
      if (sel.isRange()) {
        bool isAnchor = sel.anchor.block == i && sel.anchor.offset == u;
        bool isFocus = sel.focus.block == i && sel.focus.offset == u;
        if (sel.isCollapsed() && isAnchor) out += '|';
        else if (!sel.isCollapsed() && isAnchor) out += '[';
        else if (!sel.isCollapsed() && isFocus) out += ']';
      }
      if (u == text.size()) break;
      // A high surrogate is converted together with the unit after it, since half a pair is not a
      // character; the index then skips the second half.
      char16_t ch = text[u];
      if (ch == u'\n') out += "\\n";
      else if (ch == u'\t') out += "\\t";
      else out += common::utf16ToUtf8(text.substr(u, 1 + (ch >= 0xD800 && ch <= 0xDBFF)));
      if (ch >= 0xD800 && ch <= 0xDBFF) ++u;
    }
    // Turns the "action: " of an empty block into "action:", which loading accepts, so expected
    // strings need no trailing space.
    while (!out.empty() && out.back() == ' ' && out.size() >= 2 && out[out.size() - 2] == ':')
      out.pop_back();
  }
  return out;
}

bool run(Editor& editor, std::string_view script) {
  // Overwritten by each input, be it a typed character, an action or a key; an empty script gives
  // false.
  bool handled = false;
  std::size_t i = 0;
  while (i < script.size()) {
    if (script[i] == ' ') {
      ++i;
      continue;
    }
    if (script[i] == '"') {
      std::size_t end = script.find('"', i + 1);
      std::string text(script.substr(i + 1, end - i - 1));
      for (std::size_t k = 0; k < text.size();) {
        // Steps over whole UTF-8 characters so that none is typed in pieces. The minimum of 1
        // keeps the loop moving if no length is found.
        std::size_t n = std::max<std::size_t>(1, common::utf8SequenceLength(text, k));
        handled = editor.dispatchCommand(commands::kInsertText, text.substr(k, n));
        k += n;
      }
      i = end + 1;
      continue;
    }
    std::size_t end = script.find(' ', i);
    if (end == std::string_view::npos) end = script.size();
    std::string token(script.substr(i, end - i));
    i = end;
    if (token.starts_with("#")) {
      handled = executeEditorAction(&editor, token.substr(1)).executed;
      continue;
    }
    KeyEvent key;
    // The prefixes are read in this order, so both together have to be written "S-C-".
    if (token.starts_with("S-")) key.shift = true, token = token.substr(2);
    if (token.starts_with("C-")) key.ctrl = true, token = token.substr(2);
    if (token == "Up" || token == "Down" || token == "Left" || token == "Right") token = "Arrow" + token;
    key.key = token;
    std::string_view command = keyCommand(key);
    // Keys that map to no command are an error in the script, not an unhandled key.
    if (command.empty()) throw std::invalid_argument("unknown key in script: " + token);
    handled = editor.dispatchCommand(command, key);
  }
  return handled;
}

}  // namespace penlore::editor::testing
