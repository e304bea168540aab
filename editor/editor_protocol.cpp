/*
 * Turns JSON editing requests into editor changes and writes back patches or a whole-document
 * snapshot. Each operation is looked up by name in one table, decoded into a typed value and
 * wrapped as a closure; a batch is decoded completely before its first closure runs, so a
 * malformed operation changes nothing. The closures share one ApplyContext, which carries the
 * batch's version, the version log that maps older positions forward, and results meant for the
 * patch. Operations act through editor commands, transactions or action calls, and the pending
 * changes are then collected once as the patch.
 */
#include "editor/editor_protocol.h"

#include <functional>
#include <memory>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/json.h"
#include "common/log.h"
#include "editor/block_text.h"
#include "editor/completion.h"
#include "editor/editor.h"
#include "editor/nodes.h"
#include "editor/stored_form.h"
#include "editor/version_log.h"

namespace penlore::editor {

using common::Json;

namespace {

// What applying an operation sees: the editor, the batch's version (the default for positions
// the operation does not date itself) and the side results it leaves for the patch.
struct ApplyContext {
  Editor& editor;
  const EditorActionContext& actions;
  // Stays fixed for the whole batch while editor.version() moves on, so a later undated position
  // is still mapped through what earlier operations of the same batch changed.
  std::uint64_t batchVersion;
  // Overwritten by each action operation, so with several in one batch the patch reports the last
  // one that ran.
  std::optional<ActionResult> action;
  std::shared_ptr<VersionLog> log;
  // Null when nothing was converted ahead; HTML pastes are then converted while they are applied.
  PreparedPastes* prepared = nullptr;
  // Must be the operation's position in the request's "ops" array, because prepared pastes are
  // keyed by it.
  std::size_t opIndex = 0;

  // Gets the log on first use. A batch fills it in beforehand, while a single operation pays for
  // it only if it needs to map a position or mark shown text.
  VersionLog& versions() {
    if (!log) log = VersionLog::of(editor);
    return *log;
  }
};

using Applied = common::Result<bool>;  // whether the operation was handled; failure = refused
using DecodedOp = std::function<Applied(ApplyContext&)>;
template <class T>
using Decoded = common::Result<T>;

// --- Decoding helpers ----------------------------------------------------------------------

// A non-negative integer (JSON text gives unsigned numbers, values built in C++ signed ones).
bool isCount(const Json& value) {
  // The unsigned test comes first so that large unsigned values never go through the signed read.
  // For example 3 passes, while -1, 2.0 and "3" do not.
  return value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0);
}

// A missing field and one that is not a boolean both read as false, so a flag can never make a
// request malformed.
bool flag(const Json& op, const char* name) {
  auto it = op.find(name);
  return it != op.end() && it->is_boolean() && it->get<bool>();
}

// Requires that op["op"] is known to be a string, since the failure message reads it unchecked.
// decodeOp establishes that before it calls any decoder.
common::Result<std::string> stringField(const Json& op, const char* field) {
  auto it = op.find(field);
  if (it == op.end() || !it->is_string())
    return common::Result<std::string>::failure("Operation " + op["op"].get<std::string>() +
                                                " needs a string \"" + field + "\"");
  return it->get<std::string>();
}

// The version an operation's position was made against: its own, else the batch's (none: now).
common::Result<std::optional<std::uint64_t>> versionField(const Json& op) {
  auto it = op.find("version");
  if (it == op.end()) return std::optional<std::uint64_t>();
  // Only an absent field means "use the batch's version"; an explicit null or a negative number is
  // refused.
  if (!isCount(*it)) return common::Result<std::optional<std::uint64_t>>::failure("version must be a non-negative integer");
  return std::optional<std::uint64_t>(it->get<std::uint64_t>());
}

// For example, in a batch made against version 7 whose first operation moved the editor to 8, an
// undated setSelection is still resolved from 7 and mapped forward.
std::uint64_t madeAgainst(const ApplyContext& c, const std::optional<std::uint64_t>& version) {
  return version.value_or(c.batchVersion);
}

// Checks only the shape of the point. Whether the block exists and how long it is can be known
// only when the operation runs, so resolvePoint handles that.
Decoded<KeyedPoint> pointField(const Json& op, const char* field) {
  auto it = op.find(field);
  if (it == op.end() || !it->is_object() || !it->contains("key") || !it->contains("offset") ||
      !isCount((*it)["key"]) || !isCount((*it)["offset"]))
    return Decoded<KeyedPoint>::failure("setSelection needs anchor and focus points {\"key\",\"offset\"}");
  return KeyedPoint{(*it)["key"].get<NodeKey>(), (*it)["offset"].get<std::size_t>()};
}

// The point on the current document, mapped from the version it was made against.
common::Result<BlockPoint> resolvePoint(ApplyContext& c, KeyedPoint point, std::uint64_t version) {
  using R = common::Result<BlockPoint>;
  Editor& editor = c.editor;
  // A position made against the current version is used as it stands, without consulting the log.
  if (version != editor.version()) {
    auto mapped = c.versions().mapPoint(point, version);
    if (!mapped)
      return R::failure("Stale position: block " + std::to_string(point.key) + " changed since version " +
                        std::to_string(version));
    // From here on the key and offset are those of the current document, which is what the lookup
    // and the clamp below need.
    point = *mapped;
  }
  // Only a range selection has an anchor block to offer as the lookup hint; for any other
  // selection the hint is 0.
  std::size_t hint = editor.selection().isRange() ? editor.selection().anchor.block : 0;
  auto index = editor.document().indexOf(point.key, hint);
  if (!index) return R::failure("No block with key " + std::to_string(point.key));
  const Block& block = editor.document().block(*index);
  if (isPageBreak(block)) return R::failure("A page break holds no text point");
  // An offset past the end is pulled back to the end instead of being refused: offset 9 in a block
  // of length 5 becomes 5.
  return BlockPoint{*index, std::min(point.offset, blockLength(block))};
}

// A key that maps to no command counts as not handled. That is different from a refusal, so the
// rest of the batch still runs.
bool dispatchKey(Editor& editor, const KeyEvent& key) {
  std::string_view command = keyCommand(key);
  if (command.empty()) return false;
  return editor.dispatchCommand(command, key);
}

// --- Operations ----------------------------------------------------------------------------

struct InsertTextOp {
  std::string text;
  bool shown = false;  // the front end drew it before the core answered
};
// The text may be empty; only a missing or non-string field is refused.
Decoded<InsertTextOp> decodeInsertText(const Json& op) {
  auto text = stringField(op, "text");
  if (!text) return text.error();
  return InsertTextOp{*text, flag(op, "shown")};
}
Applied applyInsertText(ApplyContext& c, const InsertTextOp& op) {
  // Must be read before the dispatch, because the pair of versions around it tells the log which
  // steps the front end has already drawn.
  const std::uint64_t before = c.editor.version();
  bool handled = c.editor.dispatchCommand(commands::kInsertText, op.text);
  // Without this mark, a caret position the front end made after drawing the text itself would be
  // shifted by that text a second time. If the command left the version alone there is no step to
  // mark.
  if (op.shown && c.editor.version() != before) c.versions().markShown(before, c.editor.version());
  return handled;
}

// Operations that are a fixed key press.
auto pressOf(std::string key, bool shift = false, bool ctrl = false) {
  // Returns a decoder that ignores the operation's fields, so insertLineBreak is always
  // Shift+Enter whatever else the request carries. Alt and meta keep the KeyEvent defaults.
  return [key = std::move(key), shift, ctrl](const Json&) -> Decoded<KeyEvent> {
    KeyEvent event;
    event.key = key;
    event.shift = shift;
    event.ctrl = ctrl;
    return event;
  };
}
// Unlike the fixed presses, takes the key and all four modifiers from the request; a modifier left
// out counts as not pressed.
Decoded<KeyEvent> decodeKey(const Json& op) {
  auto key = stringField(op, "key");
  if (!key) return key.error();
  KeyEvent event;
  event.key = *key;
  event.shift = flag(op, "shift");
  event.ctrl = flag(op, "ctrl");
  event.alt = flag(op, "alt");
  event.meta = flag(op, "meta");
  return event;
}
Applied applyKey(ApplyContext& c, const KeyEvent& key) { return dispatchKey(c.editor, key); }

// Holds one of two forms. When record is set, applySetSelection ignores anchor, focus and version.
struct SetSelectionOp {
  std::optional<CursorPosition> record;  // the caret record's form (command line)
  KeyedPoint anchor, focus;
  std::optional<std::uint64_t> version;
};
Decoded<SetSelectionOp> decodeSetSelection(const Json& op) {
  using D = Decoded<SetSelectionOp>;
  SetSelectionOp out;
  // Checked before the form is chosen, so a malformed version refuses the request even for the
  // path form, which does not use it.
  auto version = versionField(op);
  if (!version) return version.error();
  out.version = *version;
  // The presence of anchorPath alone selects the record form. Once chosen, the other three fields
  // are required and there is no falling back to key points.
  if (op.contains("anchorPath")) {
    auto path = [&](const char* field) {
      auto it = op.find(field);
      if (it == op.end() || !it->is_array()) return false;
      // Checks every step here because the typed read below would throw on an element that is not
      // a number. Negative steps pass, as the record's fields are signed.
      for (const auto& step : *it)
        if (!step.is_number_integer()) return false;
      return true;
    };
    auto integer = [&](const char* field) {
      auto it = op.find(field);
      return it != op.end() && it->is_number_integer();
    };
    if (!path("anchorPath") || !path("focusPath") || !integer("anchorOffset") || !integer("focusOffset"))
      return D::failure("setSelection needs anchorPath, anchorOffset, focusPath, focusOffset");
    CursorPosition record;
    record.anchorPath = op["anchorPath"].get<std::vector<std::int64_t>>();
    record.anchorOffset = op["anchorOffset"].get<std::int64_t>();
    record.focusPath = op["focusPath"].get<std::vector<std::int64_t>>();
    record.focusOffset = op["focusOffset"].get<std::int64_t>();
    out.record = std::move(record);
    return out;
  }
  auto anchor = pointField(op, "anchor");
  if (!anchor) return anchor.error();
  auto focus = pointField(op, "focus");
  if (!focus) return focus.error();
  out.anchor = *anchor;
  out.focus = *focus;
  return out;
}
// Both ends are resolved before the transaction starts, so when either one fails the selection
// stays as it was.
Applied applySetSelection(ApplyContext& c, const SetSelectionOp& op) {
  Selection selection;
  if (op.record) {
    // Paths are positions in the document as it is now.
    auto range = resolveCursorPosition(c.editor.document(), *op.record);
    // Passes on the resolver's error code as well as its message.
    if (!range) return Applied::failure(range.errorMessage(), range.error().code);
    selection = Selection::range(range->anchor, range->focus);
  } else {
    const std::uint64_t version = madeAgainst(c, op.version);
    auto anchor = resolvePoint(c, op.anchor, version);
    if (!anchor) return anchor.error();
    // Uses the same version as the anchor, so both ends are mapped through the same changes.
    auto focus = resolvePoint(c, op.focus, version);
    if (!focus) return focus.error();
    selection = Selection::range(*anchor, *focus);
  }
  c.editor.update([&](Transaction& tx) { tx.setSelection(selection); });
  return true;
}

struct SelectNodeOp {
  NodeKey key = 0;
  std::optional<std::uint64_t> version;
};
// Needs only a key, as a selected page break has no offset. Whether the key really names a page
// break is checked on applying.
Decoded<SelectNodeOp> decodeSelectNode(const Json& op) {
  if (!op.contains("key") || !isCount(op["key"]))
    return Decoded<SelectNodeOp>::failure("selectNode needs a block \"key\"");
  auto version = versionField(op);
  if (!version) return version.error();
  return SelectNodeOp{op["key"].get<NodeKey>(), *version};
}
Applied applySelectNode(ApplyContext& c, const SelectNodeOp& op) {
  const std::uint64_t version = madeAgainst(c, op.version);
  // For an older version the log must confirm that the block survived the changes since then. The
  // lookup below still runs, since surviving does not say that the block is a page break.
  if (version != c.editor.version() && !c.versions().blockSurvives(op.key, version))
    return Applied::failure("Stale position: page break " + std::to_string(op.key) + " since version " +
                            std::to_string(version));
  auto index = c.editor.document().indexOf(op.key);
  if (!index || !isPageBreak(c.editor.document().block(*index)))
    return Applied::failure("No page break with key " + std::to_string(op.key));
  c.editor.update([&](Transaction& tx) { tx.setSelection(Selection::nodeAt(*index)); });
  return true;
}

// Operations that are one command without a payload.
auto commandOf(std::string_view command) {
  // Keeps only a view of the command name, so the characters behind it must outlive the operation
  // table, which is static.
  return [command](const Json&) -> Decoded<std::string_view> { return command; };
}
Applied applyCommand(ApplyContext& c, const std::string_view& command) {
  return c.editor.dispatchCommand(command);
}

struct PasteOp {
  enum class Form { Private, Html, Text } form = Form::Text;
  std::string data;                         // the private form, the HTML or the plain text
  // Empty for the plain-text form, where data already is the text.
  std::optional<std::string> fallbackText;  // when the editor takes neither form
};
// The form is chosen by precedence: private, then html, then text. A chosen field that is not a
// string refuses the request, even if a lower form is also there and valid.
Decoded<PasteOp> decodePaste(const Json& op) {
  using D = Decoded<PasteOp>;
  PasteOp out;
  // A "text" that is not a string is dropped here without an error. It causes a refusal only when
  // neither richer form is present.
  if (auto text = op.find("text"); text != op.end() && text->is_string()) out.fallbackText = text->get<std::string>();
  if (op.contains("private")) {
    auto data = stringField(op, "private");
    if (!data) return data.error();
    out.form = PasteOp::Form::Private;
    out.data = std::move(*data);
  } else if (op.contains("html")) {
    auto data = stringField(op, "html");
    if (!data) return data.error();
    out.form = PasteOp::Form::Html;
    out.data = std::move(*data);
  } else {
    if (!out.fallbackText) return D::failure("Operation paste needs a string \"text\"");
    out.form = PasteOp::Form::Text;
    out.data = std::move(*out.fallbackText);
    // Clearing the fallback keeps applyPaste from dispatching the same text twice when the editor
    // does not take the first attempt.
    out.fallbackText.reset();
  }
  return out;
}
// Having no fallback text is reported as not handled, not as a refusal.
bool pasteText(Editor& editor, const std::optional<std::string>& text) {
  if (!text) return false;
  return editor.dispatchCommand(commands::kPaste, PastePayload{PastePayload::Kind::Text, *text, {}});
}
// Tries the chosen form first and the plain text second. Failed HTML conversion takes the same
// second path, so one bad clipboard entry does not stop the batch.
Applied applyPaste(ApplyContext& c, const PasteOp& op) {
  PastePayload payload;
  switch (op.form) {
    case PasteOp::Form::Private:
      payload = {PastePayload::Kind::Private, op.data, {}};
      break;
    case PasteOp::Form::Text:
      payload = {PastePayload::Kind::Text, op.data, {}};
      break;
    case PasteOp::Form::Html: {
      // Converted ahead of the request: taken over, not copied (the blocks of a large paste).
      auto ready = c.prepared ? c.prepared->find(c.opIndex) : PreparedPastes::iterator();
      // The default-made iterator belongs to no map, so it may be compared only after the pointer
      // test has passed.
      bool prepared = c.prepared && ready != c.prepared->end();
      // Moving leaves a spent entry in the map, so a set of prepared pastes serves one application
      // only.
      common::Result<PastedHtml> converted = prepared ? std::move(ready->second) : convertPastedHtml(op.data);
      if (!converted) {
        common::logError("Error cleaning pasted content: " + converted.errorMessage());
        return pasteText(c.editor, op.fallbackText);
      }
      // The converter may recover the private form from the HTML, and that is preferred over the
      // converted blocks.
      if (converted->privateForm) payload = {PastePayload::Kind::Private, std::move(*converted->privateForm), {}};
      else payload = {PastePayload::Kind::Html, {}, std::move(converted->blocks)};
      break;
    }
  }
  if (c.editor.dispatchCommand(commands::kPaste, payload)) return true;
  return pasteText(c.editor, op.fallbackText);
}

struct ActionOp {
  std::string name;
  bool shortcut = false;  // matched from a key press: the outcome is logged
  std::optional<WindowSize> window;  // the window's size, for actions that place a box
};
// A "window" that is absent or not an object leaves the size unset, while an object without a
// numeric width or height gets 0 for that side.
Decoded<ActionOp> decodeAction(const Json& op) {
  auto name = stringField(op, "name");
  if (!name) return name.error();
  ActionOp action{*name, flag(op, "shortcut"), std::nullopt};
  auto window = op.find("window");
  if (window != op.end() && window->is_object()) {
    auto number = [&](const char* key) {
      auto v = window->find(key);
      return v != window->end() && v->is_number() ? v->get<double>() : 0.0;
    };
    action.window = WindowSize{number("width"), number("height")};
  }
  return action;
}
Applied applyAction(ApplyContext& c, const ActionOp& op) {
  // Works on a copy, so a window size sent with this operation does not carry over to later ones
  // in the batch.
  EditorActionContext context = c.actions;
  if (op.window) context.window = *op.window;
  ActionResult result = op.shortcut ? dispatchEditorShortcut(&c.editor, op.name, context)
                                    : executeEditorAction(&c.editor, op.name, context);
  // Stored whether or not the action ran, so the patch can give the reason for one that did not.
  c.action = result;
  return result.executed;
}

Decoded<std::string> decodeScriptType(const Json& op) { return stringField(op, "type"); }
Applied applyScriptType(ApplyContext& c, const std::string& type) {
  return c.editor.dispatchCommand(commands::kSetScriptType, type);
}

// Turns the name into its format bit while decoding, so an unknown format such as "blink" refuses
// the whole request before anything is applied.
Decoded<std::int64_t> decodeFormat(const Json& op) {
  auto format = stringField(op, "format");
  if (!format) return format.error();
  static constexpr std::pair<std::string_view, std::int64_t> kFormats[] = {
      {"bold", format_bits::kBold},
      {"italic", format_bits::kItalic},
      {"underline", format_bits::kUnderline},
      {"strikethrough", format_bits::kStrikethrough}};
  for (const auto& [name, bit] : kFormats)
    if (name == *format) return bit;
  return Decoded<std::int64_t>::failure("Unknown text format: " + *format);
}
Applied applyFormat(ApplyContext& c, const std::int64_t& bit) {
  return c.editor.dispatchCommand(commands::kFormatText, TextFormatPayload{bit});
}

struct CompletionOp {
  // Has no default value; the decoder sets it or returns a failure before the struct is used.
  enum class Command { Select, Highlight, Close } command;
  std::size_t index = 0;
};
// The index may be left out and is then 0, the first option. If it is sent it must be a count,
// even for "close", which ignores it.
Decoded<CompletionOp> decodeCompletion(const Json& op) {
  using D = Decoded<CompletionOp>;
  auto command = stringField(op, "command");
  if (!command) return command.error();
  CompletionOp out;
  if (*command == "select") out.command = CompletionOp::Command::Select;
  else if (*command == "highlight") out.command = CompletionOp::Command::Highlight;
  else if (*command == "close") out.command = CompletionOp::Command::Close;
  else return D::failure("Unknown completion command: " + *command);
  if (op.contains("index")) {
    if (!isCount(op["index"])) return D::failure("Completion index must be a non-negative integer");
    out.index = op["index"].get<std::size_t>();
  }
  return out;
}
Applied applyCompletion(ApplyContext& c, const CompletionOp& op) {
  switch (op.command) {
    case CompletionOp::Command::Select:
      return acceptCompletion(c.editor, op.index);
    case CompletionOp::Command::Highlight: {
      CompletionState state = c.editor.completion();
      // Options may have changed since the front end drew them, so the index is checked against
      // the current list: with three options, 0 to 2 pass and 3 is not handled.
      if (!state.open || op.index >= state.options.size()) return false;
      state.highlighted = op.index;
      // The highlight is changed in a copy of the state, so it takes effect only once that copy is
      // handed back.
      c.editor.setCompletion(std::move(state));
      return true;
    }
    case CompletionOp::Command::Close:
      // Closes by way of the Escape command, so it goes through the same handlers as the real key.
      return c.editor.dispatchCommand(commands::kKeyEscape, KeyEvent{"Escape"});
  }
  return false;
}

// --- The table -----------------------------------------------------------------------------

struct OpEntry {
  // A view, so the name must have static storage, as the literals in the table do.
  std::string_view name;
  std::function<common::Result<DecodedOp>(const Json&)> decode;
};

// One entry from a decoder into a typed value and the function that applies that value.
template <class Decode, class T = typename std::invoke_result_t<Decode, const Json&>::value_type>
OpEntry entry(std::string_view name, Decode decode, Applied (*apply)(ApplyContext&, const T&)) {
  return {name, [decode, apply](const Json& op) -> common::Result<DecodedOp> {
            auto value = decode(op);
            if (!value) return value.error();
            return DecodedOp([value = std::move(value.value()), apply](ApplyContext& c) { return apply(c, value); });
          }};
}

// Built once, on first use. A new operation needs a decoder, an apply function taking the decoded
// type by const reference, and a line here.
const std::vector<OpEntry>& opTable() {
  static const std::vector<OpEntry> table = {
      entry("insertText", decodeInsertText, applyInsertText),
      entry("insertParagraph", pressOf("Enter"), applyKey),
      entry("insertLineBreak", pressOf("Enter", true), applyKey),
      entry("deleteBackward", pressOf("Backspace"), applyKey),
      entry("deleteForward", pressOf("Delete"), applyKey),
      entry("deleteWordBackward", pressOf("Backspace", false, true), applyKey),
      entry("deleteWordForward", pressOf("Delete", false, true), applyKey),
      entry("key", decodeKey, applyKey),
      entry("setSelection", decodeSetSelection, applySetSelection),
      entry("selectNode", decodeSelectNode, applySelectNode),
      entry("selectAll", commandOf(commands::kSelectAll), applyCommand),
      entry("undo", commandOf(commands::kUndo), applyCommand),
      entry("redo", commandOf(commands::kRedo), applyCommand),
      entry("paste", decodePaste, applyPaste),
      entry("copy", commandOf(commands::kCopy), applyCommand),
      entry("cut", commandOf(commands::kCut), applyCommand),
      entry("action", decodeAction, applyAction),
      entry("setScriptType", decodeScriptType, applyScriptType),
      entry("toggleFormat", decodeFormat, applyFormat),
      entry("completion", decodeCompletion, applyCompletion),
      entry("dragStart", commandOf(commands::kDragStart), applyCommand),
      entry("dragOver", commandOf(commands::kDragOver), applyCommand),
      entry("drop", commandOf(commands::kDrop), applyCommand),
  };
  return table;
}

common::Result<DecodedOp> decodeOp(const Json& op) {
  using R = common::Result<DecodedOp>;
  // The default-made iterator stands in for a value that is not an object; the test below checks
  // that first, so it is never compared.
  auto name = op.is_object() ? op.find("op") : Json::const_iterator();
  if (!op.is_object() || name == op.end() || !name->is_string())
    return R::failure("An operation needs an \"op\" name");
  // Names are compared exactly, including case, and the first match wins.
  for (const OpEntry& e : opTable())
    if (e.name == name->get_ref<const std::string&>()) return e.decode(op);
  return R::failure("Unknown editor operation: " + name->get<std::string>());
}

}  // namespace

common::Result<bool> applyEditorOp(Editor& editor, const Json& op, const EditorActionContext& context) {
  auto decoded = decodeOp(op);
  if (!decoded) return decoded.error();
  // Takes the current version as the batch's, so an undated position is used unmapped. The log
  // starts out null and is attached only if the operation asks for it.
  ApplyContext c{editor, context, editor.version(), std::nullopt, nullptr};
  return decoded.value()(c);
}

// Works in three stages: check and decode everything, run the closures in order, then take one
// patch. A failure in the first stage is returned as an error; a refusal in the second still
// yields a patch.
common::Result<EditorPatch> applyEditorRequestPatch(Editor& editor, const Json& params,
                                                    const EditorActionContext& context,
                                                    PreparedPastes* prepared) {
  using R = common::Result<EditorPatch>;
  if (!params.is_object()) return R::failure("editor.apply needs an object");
  auto ops = params.find("ops");
  if (ops == params.end() || !ops->is_array()) return R::failure("editor.apply needs \"ops\"");
  // Without a "version" the request counts as made against the document as it is now, before any
  // of its operations.
  std::uint64_t version = editor.version();
  if (auto given = params.find("version"); given != params.end()) {
    if (!isCount(*given)) return R::failure("editor.apply needs a non-negative \"version\"");
    version = given->get<std::uint64_t>();
  }
  // Kept separate from running so that an error in the last operation is found while the document
  // is still untouched.
  std::vector<DecodedOp> decoded;
  decoded.reserve(ops->size());
  for (const Json& op : *ops) {
    auto one = decodeOp(op);
    if (!one) return one.error();
    decoded.push_back(std::move(one.value()));
  }
  // Attached before the first change, so every version the front end may date a position by is
  // in the log.
  ApplyContext c{editor, context, version, std::nullopt, VersionLog::of(editor)};
  c.prepared = prepared;
  // An empty batch therefore counts as handled.
  bool handled = true;
  std::optional<EditorPatch::Refusal> refused;
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    c.opIndex = i;
    auto result = decoded[i](c);
    if (!result) {
      // What comes after a refused operation was meant for a document it no longer sees.
      common::logWarning("[Editor] Operation refused: " + result.errorMessage());
      // For example, if the second of three operations is refused, the index is 1, the third never
      // runs and the patch still carries the first one's changes.
      refused = EditorPatch::Refusal{i, result.errorMessage()};
      handled = false;
      break;
    }
    // Keeps only the latest result, so the patch's flag speaks for the last operation run: handled
    // followed by not handled gives false.
    handled = result.value();
  }
  // Taken after a refusal too, because the operations before it have already changed the document
  // and the front end must learn of that.
  EditorPatch patch = editor.takePatch();
  patch.handled = handled;
  patch.refused = std::move(refused);
  // Without an action in the batch, these two patch fields keep their defaults.
  if (c.action) {
    patch.actionExecuted = c.action->executed;
    patch.actionReason = c.action->reason;
  }
  return patch;
}

// Fails only for a malformed request. A refused operation is a success here, described inside the
// patch text.
common::Result<std::string> applyEditorRequest(Editor& editor, const Json& params,
                                               const EditorActionContext& context,
                                               PreparedPastes* prepared) {
  auto patch = applyEditorRequestPatch(editor, params, context, prepared);
  if (!patch) return patch.error();
  return writePatchJson(*patch);
}

common::Result<Json> applyEditorRequestJson(Editor& editor, const Json& params,
                                            const EditorActionContext& context) {
  // Goes through the written text, so callers read exactly what the bridge would send. Passes no
  // prepared pastes, so HTML is converted while applying.
  auto text = applyEditorRequest(editor, params, context);
  if (!text) return text.error();
  auto parsed = common::parseJson(*text);
  if (!parsed) return parsed.error();
  return std::move(parsed.value());
}

// Runs ahead of validation, so anything without a usable "ops" array gives an empty list and the
// error is left to the apply call.
std::vector<std::pair<std::size_t, std::string>> largeHtmlPastes(const Json& params, std::size_t minimumBytes) {
  std::vector<std::pair<std::size_t, std::string>> out;
  auto ops = params.is_object() ? params.find("ops") : params.end();
  if (!params.is_object() || ops == params.end() || !ops->is_array()) return out;
  for (std::size_t i = 0; i < ops->size(); ++i) {
    const Json& op = (*ops)[i];
    // A paste with a private form is skipped because decoding prefers that form and would never
    // use its HTML.
    if (!op.is_object() || op.value("op", std::string()) != "paste" || op.contains("private")) continue;
    auto html = op.find("html");
    // The index counts all operations, not just pastes, to match the key used when applying: an
    // insertText followed by a large paste gives 1. HTML of exactly minimumBytes is included.
    if (html != op.end() && html->is_string() && html->get_ref<const std::string&>().size() >= minimumBytes)
      out.emplace_back(i, html->get<std::string>());
  }
  return out;
}

std::size_t pastedBytes(const Json& params) {
  std::size_t bytes = 0;
  auto ops = params.is_object() ? params.find("ops") : params.end();
  if (!params.is_object() || ops == params.end() || !ops->is_array()) return 0;
  for (const Json& op : *ops) {
    if (!op.is_object() || op.value("op", std::string()) != "paste") continue;
    // Adds up every form sent, including ones that will not be used: 500 bytes of html with a
    // 100-byte text fallback count as 600.
    for (const char* field : {"html", "text", "private"})
      if (auto it = op.find(field); it != op.end() && it->is_string()) bytes += it->get_ref<const std::string&>().size();
  }
  return bytes;
}

// Pending changes are taken and discarded before the document is read, since the full text below
// already contains them and sending them again would apply them twice.
std::string editorSnapshot(Editor& editor) {
  (void)editor.takePatch();
  (void)VersionLog::of(editor);  // positions made against this version can be mapped later
  const Document& doc = editor.document();
  std::string out = "{\"version\":" + std::to_string(editor.version()) + ",\"blocks\":[";
  for (std::size_t i = 0; i < doc.size(); ++i) {
    if (i) out += ',';
    // The key is written beside the stored block because later operations name blocks by key, not
    // by their place in the list.
    out += "{\"key\":" + std::to_string(doc.block(i).key) + ",\"block\":";
    appendStoredBlock(out, doc.block(i));
    out += '}';
  }
  out += "],\"selection\":";
  appendSelectionJson(out, editor.patchSelection());
  out += ",\"loaded\":";
  out += editor.loaded() ? "true" : "false";
  out += ",\"formatting\":";
  appendFormattingJson(out, editor.formattingState());
  out += ",\"completion\":";
  appendCompletionJson(out, editor.completion());
  out += '}';
  return out;
}

}  // namespace penlore::editor
