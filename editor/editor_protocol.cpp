#include "editor/editor_protocol.h"

#include <nlohmann/json.hpp>

#include "common/json.h"
#include "common/log.h"
#include "editor/block_text.h"
#include "editor/completion.h"
#include "editor/editor.h"
#include "editor/nodes.h"
#include "editor/stored_form.h"

namespace penlore::editor {

using common::Json;

namespace {

struct OpOutcome {
  bool handled = true;
  std::optional<ActionResult> action;
};

const char* const kOps[] = {
    "insertText", "insertParagraph", "insertLineBreak", "deleteBackward", "deleteForward",
    "deleteWordBackward", "deleteWordForward", "key", "setSelection", "selectNode", "selectAll",
    "undo", "redo", "paste", "copy", "cut", "action", "setScriptType", "toggleFormat",
    "completion", "dragStart", "dragOver", "drop"};

bool isString(const Json& op, const char* field) {
  auto it = op.find(field);
  return it != op.end() && it->is_string();
}

// A non-negative integer (JSON text gives unsigned numbers, values built in C++ signed ones).
bool isCount(const Json& value) {
  return value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0);
}

bool isPoint(const Json& value) {
  if (!value.is_object()) return false;
  auto key = value.find("key");
  auto offset = value.find("offset");
  return key != value.end() && isCount(*key) && offset != value.end() && isCount(*offset);
}

// A point given by block key and offset, mapped onto the current document.
common::Result<BlockPoint> resolvePoint(const Editor& editor, const Json& point) {
  NodeKey key = point["key"].get<NodeKey>();
  std::size_t offset = point["offset"].get<std::size_t>();
  std::size_t hint = editor.selection().isRange() ? editor.selection().anchor.block : 0;
  auto index = editor.document().indexOf(key, hint);
  if (!index) return common::Result<BlockPoint>::failure("No block with key " + std::to_string(key));
  const Block& block = editor.document().block(*index);
  if (isPageBreak(block))
    return common::Result<BlockPoint>::failure("A page break holds no text point");
  return BlockPoint{*index, std::min(offset, blockLength(block))};
}

KeyEvent keyOf(const Json& op) {
  KeyEvent key;
  key.key = op.value("key", std::string());
  auto flag = [&](const char* name) {
    auto it = op.find(name);
    return it != op.end() && it->is_boolean() && it->get<bool>();
  };
  key.shift = flag("shift");
  key.ctrl = flag("ctrl");
  key.alt = flag("alt");
  key.meta = flag("meta");
  return key;
}

bool dispatchKey(Editor& editor, const KeyEvent& key) {
  std::string_view command = keyCommand(key);
  if (command.empty()) return false;
  return editor.dispatchCommand(command, key);
}

common::Result<bool> applyOne(Editor& editor, const Json& op, const EditorActionContext& context,
                              OpOutcome& outcome) {
  using R = common::Result<bool>;
  if (auto status = validateEditorOp(op); !status) return R::failure(status.errorMessage());
  const std::string name = op["op"].get<std::string>();
  auto key = [&](std::string k, bool shift = false, bool ctrl = false) {
    KeyEvent event;
    event.key = std::move(k);
    event.shift = shift;
    event.ctrl = ctrl;
    return dispatchKey(editor, event);
  };
  bool handled = true;
  if (name == "insertText") {
    handled = editor.dispatchCommand(commands::kInsertText, op["text"].get<std::string>());
  } else if (name == "insertParagraph") {
    handled = key("Enter");
  } else if (name == "insertLineBreak") {
    handled = key("Enter", true);
  } else if (name == "deleteBackward") {
    handled = key("Backspace");
  } else if (name == "deleteForward") {
    handled = key("Delete");
  } else if (name == "deleteWordBackward") {
    handled = key("Backspace", false, true);
  } else if (name == "deleteWordForward") {
    handled = key("Delete", false, true);
  } else if (name == "key") {
    handled = dispatchKey(editor, keyOf(op));
  } else if (name == "setSelection") {
    Selection selection;
    if (op.contains("anchorPath")) {
      CursorPosition record;
      record.anchorPath = op["anchorPath"].get<std::vector<std::int64_t>>();
      record.anchorOffset = op["anchorOffset"].get<std::int64_t>();
      record.focusPath = op["focusPath"].get<std::vector<std::int64_t>>();
      record.focusOffset = op["focusOffset"].get<std::int64_t>();
      auto range = resolveCursorPosition(editor.document(), record);
      if (!range) return R::failure(range.errorMessage(), range.error().code);
      selection = Selection::range(range->anchor, range->focus);
    } else {
      auto anchor = resolvePoint(editor, op["anchor"]);
      if (!anchor) return R::failure(anchor.errorMessage());
      auto focus = resolvePoint(editor, op["focus"]);
      if (!focus) return R::failure(focus.errorMessage());
      selection = Selection::range(*anchor, *focus);
    }
    editor.update([&](Transaction& tx) { tx.setSelection(selection); });
  } else if (name == "selectNode") {
    NodeKey k = op["key"].get<NodeKey>();
    auto index = editor.document().indexOf(k);
    if (!index || !isPageBreak(editor.document().block(*index)))
      return R::failure("No page break with key " + std::to_string(k));
    editor.update([&](Transaction& tx) { tx.setSelection(Selection::nodeAt(*index)); });
  } else if (name == "selectAll") {
    handled = editor.dispatchCommand(commands::kSelectAll);
  } else if (name == "undo") {
    handled = editor.dispatchCommand(commands::kUndo);
  } else if (name == "redo") {
    handled = editor.dispatchCommand(commands::kRedo);
  } else if (name == "paste") {
    PastePayload paste;
    if (op.contains("private")) {
      paste.kind = PastePayload::Kind::Private;
      paste.data = op["private"].get<std::string>();
      handled = editor.dispatchCommand(commands::kPaste, paste);
      if (!handled && isString(op, "text")) {
        paste.kind = PastePayload::Kind::Text;
        paste.data = op["text"].get<std::string>();
        handled = editor.dispatchCommand(commands::kPaste, paste);
      }
    } else if (op.contains("html")) {
      paste.kind = PastePayload::Kind::Html;
      for (const Json& item : op["html"]) {
        auto block = readStoredBlock(common::dumpJson(item));
        if (!block) return R::failure("Pasted block does not load: " + block.errorMessage());
        paste.blocks.push_back(std::move(block.value()));
      }
      handled = editor.dispatchCommand(commands::kPaste, paste);
      if (!handled && isString(op, "text")) {
        paste.kind = PastePayload::Kind::Text;
        paste.data = op["text"].get<std::string>();
        handled = editor.dispatchCommand(commands::kPaste, paste);
      }
    } else {
      paste.kind = PastePayload::Kind::Text;
      paste.data = op["text"].get<std::string>();
      handled = editor.dispatchCommand(commands::kPaste, paste);
    }
  } else if (name == "copy") {
    handled = editor.dispatchCommand(commands::kCopy);
  } else if (name == "cut") {
    handled = editor.dispatchCommand(commands::kCut);
  } else if (name == "action") {
    std::string action = op["name"].get<std::string>();
    bool shortcut = op.value("shortcut", false);
    ActionResult result = shortcut ? dispatchEditorShortcut(&editor, action, context)
                                   : executeEditorAction(&editor, action, context);
    handled = result.executed;
    outcome.action = result;
  } else if (name == "setScriptType") {
    handled = editor.dispatchCommand(commands::kSetScriptType, op["type"].get<std::string>());
  } else if (name == "toggleFormat") {
    std::string format = op["format"].get<std::string>();
    std::int64_t bit = format == "bold" ? format_bits::kBold
                       : format == "italic" ? format_bits::kItalic
                       : format == "underline" ? format_bits::kUnderline
                       : format == "strikethrough" ? format_bits::kStrikethrough : 0;
    if (!bit) return R::failure("Unknown text format: " + format);
    handled = editor.dispatchCommand(commands::kFormatText, TextFormatPayload{bit});
  } else if (name == "completion") {
    std::string command = op["command"].get<std::string>();
    std::size_t index = op.value("index", std::size_t(0));
    if (command == "select") {
      handled = acceptCompletion(editor, index);
    } else if (command == "highlight") {
      CompletionState state = editor.completion();
      handled = state.open && index < state.options.size();
      if (handled) {
        state.highlighted = index;
        editor.setCompletion(std::move(state));
      }
    } else if (command == "close") {
      handled = editor.dispatchCommand(commands::kKeyEscape, KeyEvent{"Escape"});
    } else {
      return R::failure("Unknown completion command: " + command);
    }
  } else if (name == "dragStart") {
    handled = editor.dispatchCommand(commands::kDragStart);
  } else if (name == "dragOver") {
    handled = editor.dispatchCommand(commands::kDragOver);
  } else if (name == "drop") {
    handled = editor.dispatchCommand(commands::kDrop);
  }
  outcome.handled = handled;
  return handled;
}

}  // namespace

common::Status validateEditorOp(const Json& op) {
  using S = common::Status;
  if (!op.is_object() || !isString(op, "op")) return S::failure("An operation needs an \"op\" name");
  const std::string name = op["op"].get<std::string>();
  bool known = false;
  for (const char* k : kOps) known = known || name == k;
  if (!known) return S::failure("Unknown editor operation: " + name);
  auto needString = [&](const char* field) {
    return isString(op, field) ? S::success()
                               : S::failure("Operation " + name + " needs a string \"" + field + "\"");
  };
  if (name == "insertText") return needString("text");
  if (name == "key") return needString("key");
  if (name == "action") return needString("name");
  if (name == "setScriptType") return needString("type");
  if (name == "toggleFormat") return needString("format");
  if (name == "completion") {
    if (auto s = needString("command"); !s) return s;
    if (op.contains("index") && !isCount(op["index"]))
      return S::failure("Completion index must be a non-negative integer");
    return S::success();
  }
  if (name == "selectNode") {
    if (!op.contains("key") || !isCount(op["key"]))
      return S::failure("selectNode needs a block \"key\"");
    return S::success();
  }
  if (name == "setSelection") {
    if (op.contains("anchorPath")) {
      auto path = [&](const char* field) {
        auto it = op.find(field);
        if (it == op.end() || !it->is_array()) return false;
        for (const auto& step : *it)
          if (!step.is_number_integer()) return false;
        return true;
      };
      auto integer = [&](const char* field) {
        auto it = op.find(field);
        return it != op.end() && it->is_number_integer();
      };
      if (!path("anchorPath") || !path("focusPath") || !integer("anchorOffset") ||
          !integer("focusOffset"))
        return S::failure("setSelection needs anchorPath, anchorOffset, focusPath, focusOffset");
      return S::success();
    }
    if (!op.contains("anchor") || !op.contains("focus") || !isPoint(op["anchor"]) ||
        !isPoint(op["focus"]))
      return S::failure("setSelection needs anchor and focus points {\"key\",\"offset\"}");
    return S::success();
  }
  if (name == "paste") {
    if (op.contains("private")) return needString("private");
    if (op.contains("html")) {
      if (!op["html"].is_array()) return S::failure("paste html must be a list of blocks");
      return S::success();
    }
    return needString("text");
  }
  return S::success();
}

common::Result<bool> applyEditorOp(Editor& editor, const Json& op, const EditorActionContext& context) {
  OpOutcome outcome;
  return applyOne(editor, op, context, outcome);
}

common::Result<std::string> applyEditorRequest(Editor& editor, const Json& params,
                                               const EditorActionContext& context) {
  using R = common::Result<std::string>;
  if (!params.is_object()) return R::failure("editor.apply needs an object");
  auto ops = params.find("ops");
  if (ops == params.end() || !ops->is_array()) return R::failure("editor.apply needs \"ops\"");
  for (const Json& op : *ops)
    if (auto status = validateEditorOp(op); !status) return R::failure(status.errorMessage());
  OpOutcome last;
  for (const Json& op : *ops) {
    OpOutcome outcome;
    auto result = applyOne(editor, op, context, outcome);
    if (!result) {
      common::logWarning("[Editor] Operation refused: " + result.errorMessage());
      outcome.handled = false;
    }
    last.handled = outcome.handled;
    if (outcome.action) last.action = outcome.action;
  }
  EditorPatch patch = editor.takePatch();
  patch.handled = last.handled;
  if (last.action) {
    patch.actionExecuted = last.action->executed;
    patch.actionReason = last.action->reason;
  }
  return writePatchJson(patch);
}

common::Result<Json> applyEditorRequestJson(Editor& editor, const Json& params,
                                            const EditorActionContext& context) {
  auto text = applyEditorRequest(editor, params, context);
  if (!text) return text.error();
  auto parsed = common::parseJson(*text);
  if (!parsed) return parsed.error();
  return std::move(parsed.value());
}

std::string editorSnapshot(Editor& editor) {
  (void)editor.takePatch();
  const Document& doc = editor.document();
  std::string out = "{\"version\":" + std::to_string(editor.version()) + ",\"blocks\":[";
  for (std::size_t i = 0; i < doc.size(); ++i) {
    if (i) out += ',';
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

Json editorSnapshotJson(Editor& editor) {
  auto parsed = common::parseJson(editorSnapshot(editor));
  return parsed ? std::move(parsed.value()) : Json::object();
}

}  // namespace penlore::editor
