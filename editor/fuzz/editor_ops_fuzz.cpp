// Random sequences of editing operations on small documents: the editor must never crash, its
// patches must describe the document exactly (a front-end mirror built from them matches it),
// the selection must stay inside the document, and the document must write and read back.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "common/log.h"
#include "common/scheduler.h"
#include "editor/block_text.h"
#include "editor/editor.h"
#include "editor/editor_actions.h"
#include "editor/nodes.h"
#include "editor/stored_form.h"

namespace {

using namespace penlore::editor;

// The remainder of the first input byte picks the starting document: 0 a short scene with two-byte
// and four-byte UTF-8 characters, 1 outline levels 1 to 3 above an action, 2 page breaks around a
// block that mixes run kinds, 3 a single action without any run.
Document sample(std::uint8_t which) {
  Document doc;
  switch (which % 4) {
    case 0:
      doc.appendBlock(makeScriptParagraph(ElementType::Heading, "INT. HOUSE - DAY"));
      doc.appendBlock(makeScriptParagraph(ElementType::Character, "MARY"));
      doc.appendBlock(makeScriptParagraph(ElementType::Dialogue, "Hello\u00e9 \xf0\x9f\x98\x80 there."));
      break;
    case 1:
      doc.appendBlock(makeOutline(1, "# Act One"));
      doc.appendBlock(makeOutline(2, "## Sequence"));
      doc.appendBlock(makeOutline(3, "### Beat"));
      doc.appendBlock(makeScriptParagraph(ElementType::Action, "Rain."));
      break;
    case 2: {
      doc.appendBlock(makePageBreak());
      Block b = makeScriptParagraph(ElementType::Action);
      b.children = {makeTextRun("bold", format_bits::kBold), makeCommentMark("note", "c1", "blue"),
                    makeTabRun(), makeLineBreak(), makeTextRun("end")};
      doc.appendBlock(std::move(b));
      doc.appendBlock(makePageBreak());
      doc.appendBlock(makePlainParagraph("plain"));
      break;
    }
    default:
      doc.appendBlock(makeScriptParagraph(ElementType::Action));
      break;
  }
  return doc;
}

// The serialised form stands in for the content of a block, so the mirror can compare blocks as
// strings. Keys are compared separately.
std::string stored(const Block& block) {
  std::string out;
  appendStoredBlock(out, block);
  return out;
}

// Plays the front end: an ordered list of block keys and contents that is changed through patches
// alone. Removals go first, then the upserts in their order, so an upsert may name as its
// predecessor a block inserted just before it. With blocks 1, 2, 3, an upsert of 3 after 1 gives
// 1, 3, 2.
struct Mirror {
  std::vector<std::pair<NodeKey, std::string>> blocks;
  void apply(const EditorPatch& patch) {
    for (NodeKey key : patch.removed)
      std::erase_if(blocks, [&](const auto& b) { return b.first == key; });
    for (const auto& up : patch.upserts) {
      // The old entry goes before the position is looked up, so a changed or moved block is not
      // listed twice and the index found below stays valid for the insert.
      std::erase_if(blocks, [&](const auto& b) { return b.first == up.key; });
      std::size_t at = 0;
      if (up.after) {
        auto it = std::find_if(blocks.begin(), blocks.end(), [&](const auto& b) { return b.first == *up.after; });
        // A predecessor the mirror doesn't hold means the patch can't be placed, which counts as a
        // failure. An upsert without a predecessor goes to the front.
        if (it == blocks.end()) std::abort();
        at = static_cast<std::size_t>(it - blocks.begin()) + 1;
      }
      blocks.insert(blocks.begin() + static_cast<std::ptrdiff_t>(at), {up.key, stored(*up.block)});
    }
  }
  bool matches(const Document& doc) const {
    if (blocks.size() != doc.size()) return false;
    for (std::size_t i = 0; i < doc.size(); ++i)
      if (blocks[i].first != doc.block(i).key || blocks[i].second != stored(doc.block(i))) return false;
    return true;
  }
};

// The steps below index these two arrays with the literal remainders 12 and 13, so a change in
// length needs the same change there.
const char* const kTexts[] = {"a", " ", "#", "# ", "## ", "### ", "M", "\n", "\t", "x\ny", "\xc3\xa9", "\xf0\x9f\x98\x80"};
const char* const kKeys[] = {"Enter", "Tab", "Backspace", "Delete", "ArrowUp", "ArrowDown",
                             "ArrowLeft", "ArrowRight", "Escape", "z", "y", "a", "b"};

}  // namespace

// The first byte selects the document and each following pair of bytes is one step, an operation
// and its argument; an odd byte at the end is ignored. After each step the pending patch goes to
// the mirror, then the document and the selection are checked.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  penlore::common::LogCapture quiet;
  penlore::common::ManualScheduler clock;
  EditorOptions options;
  options.characters = [] { return std::vector<std::string>{"MARY", "MARK", "MAX"}; };
  Editor editor(clock, options);
  editor.loadContent(writeStoredDocument(sample(data[0])));
  Mirror mirror;
  // The mirror is seeded straight from the loaded blocks, so the first patch is taken and dropped
  // instead of being applied.
  for (const auto& b : editor.document().blocks()) mirror.blocks.emplace_back(b->key, stored(*b));
  (void)editor.takePatch();

  for (size_t i = 1; i + 1 < size; i += 2) {
    std::uint8_t kind = data[i] % 12;
    std::uint8_t arg = data[i + 1];
    const Document& doc = editor.document();
    switch (kind) {
      case 0: case 1:
        editor.dispatchCommand(commands::kInsertText, std::string(kTexts[arg % 12]));
        break;
      case 2: {
        KeyEvent key;
        key.key = kKeys[arg % 13];
        // The two top bits of the argument are the modifiers, while its remainder picks the key:
        // 65 is Shift+Enter, 130 is Ctrl+Enter. Single-character keys always get Ctrl here.
        key.shift = arg & 0x40;
        key.ctrl = (arg & 0x80) || key.key.size() == 1;
        std::string_view command = keyCommand(key);
        if (!command.empty()) editor.dispatchCommand(command, key);
        break;
      }
      case 3: {
        const auto& names = editorActionNames();
        executeEditorAction(&editor, names[arg % names.size()]);
        break;
      }
      case 4: {
        std::size_t b = arg % doc.size();
        // A page break is selected as a node, since the check after each step rejects a range end
        // inside one.
        if (isPageBreak(doc.block(b))) {
          editor.update([&](Transaction& tx) { tx.setSelection(Selection::nodeAt(b)); });
        } else {
          std::size_t length = blockLength(doc.block(b));
          // The remainder by length + 1 lets an end lie after the last character. Anchor and focus
          // are independent, so backward ranges occur: argument 169 on a block of length 4 gives
          // anchor 1 and focus 0.
          std::size_t a = (arg >> 3) % (length + 1);
          std::size_t f = (arg >> 5) % (length + 1);
          editor.update([&](Transaction& tx) { tx.setSelection(Selection::range({b, a}, {b, f})); });
        }
        break;
      }
      case 5: editor.undo(); break;
      case 6: editor.redo(); break;
      case 7: {
        editor.dispatchCommand(arg & 1 ? commands::kCut : commands::kCopy);
        if (arg & 2) editor.dispatchCommand(commands::kSelectAll);
        break;
      }
      case 8: {
        auto clip = editor.takePatch();
        mirror.apply(clip);
        if (clip.clipboard)
          editor.dispatchCommand(commands::kPaste, PastePayload{PastePayload::Kind::Private, clip.clipboard->privateForm, {}});
        else
          editor.dispatchCommand(commands::kPaste, PastePayload{PastePayload::Kind::Text, kTexts[arg % 12], {}});
        break;
      }
      // Time moves only in this step, by 0 to 2550 ms, so delayed work in the editor runs at
      // points the input decides.
      case 9: clock.advance(arg * 10); break;
      case 10: {
        Block html = makeScriptParagraph(ElementType::Dialogue, kTexts[arg % 12]);
        editor.dispatchCommand(commands::kPaste, PastePayload{PastePayload::Kind::Html, {}, {html, makePlainParagraph("p")}});
        break;
      }
      default:
        // The candidate names share the prefix "MA", so typing "M" can match several of them.
        // Enter is sent only while the completion is open.
        if (editor.completion().open) editor.dispatchCommand(commands::kKeyEnter, KeyEvent{"Enter"});
        break;
    }
    mirror.apply(editor.takePatch());
    const Document& now = editor.document();
    if (now.empty() || !mirror.matches(now)) std::abort();
    const Selection& sel = editor.selection();
    if (sel.isRange()) {
      // A range end must lie in a block that is not a page break, at most at the end of its text;
      // a node selection must point at a page break.
      for (BlockPoint p : {sel.anchor, sel.focus})
        if (p.block >= now.size() || isPageBreak(now.block(p.block)) || p.offset > blockLength(now.block(p.block)))
          std::abort();
    } else if (sel.isNode() && (sel.node >= now.size() || !isPageBreak(now.block(sel.node)))) {
      std::abort();
    }
  }
  // Whatever the steps have produced must be accepted by the reader and compare equal to the live
  // document.
  std::string written = writeStoredDocument(editor.document());
  auto again = readStoredDocument(written);
  if (!again || !(*again == editor.document())) std::abort();
  return 0;
}
