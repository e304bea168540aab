#pragma once
// The editor's side of the bridge: operations in, patches out.
//
//   editor.snapshot {}                      -> {"version","blocks":[{"key","block"}],"selection",
//                                               "loaded","formatting","completion"}
//   editor.apply {"version":N,"ops":[...]}  -> patch (see editor_patch.h)
//
// Operations: insertText{text}, insertParagraph, insertLineBreak, deleteBackward, deleteForward,
// deleteWordBackward, deleteWordForward, key{key,shift,ctrl,alt,meta}, setSelection{anchor,focus}
// (points {"key":K,"offset":O}, or the caret record's anchorPath/anchorOffset/focusPath/
// focusOffset), selectNode{key}, selectAll, undo, redo, paste{private|html|text}, copy, cut,
// action{name,shortcut?}, setScriptType{type}, toggleFormat{format}, completion{command:
// "select"|"highlight"|"close", index}, dragStart, dragOver, drop.
//
// Points made against an older version are mapped by block key (keys are stable) with their
// offsets clamped to the block; a point whose block no longer exists is refused (the operation is
// skipped and logged). A malformed request is refused whole, before anything is applied.

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "common/result.h"
#include "editor/editor_actions.h"

namespace penlore::editor {

class Editor;

// Applies the request's operations and returns the patch as JSON text.
common::Result<std::string> applyEditorRequest(Editor& editor, const nlohmann::json& params,
                                               const EditorActionContext& context = {});
// The same, as a JSON value for the bridge.
common::Result<nlohmann::json> applyEditorRequestJson(Editor& editor, const nlohmann::json& params,
                                                      const EditorActionContext& context = {});

// Applies one operation (without taking the patch). Returns whether it was handled.
common::Result<bool> applyEditorOp(Editor& editor, const nlohmann::json& op,
                                   const EditorActionContext& context = {});

// Checks an operation's shape without applying it.
common::Status validateEditorOp(const nlohmann::json& op);

// The whole document; changes not yet sent as a patch are covered by it and dropped, so the next
// patch starts from the snapshot's version.
std::string editorSnapshot(Editor& editor);
nlohmann::json editorSnapshotJson(Editor& editor);

}  // namespace penlore::editor
