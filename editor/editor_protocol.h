#pragma once
// The editor's side of the bridge: operations in, patches out.
//
//   editor.snapshot {}                      -> {"version","blocks":[{"key","block"}],"selection",
//                                               "loaded","formatting","completion"}
//   editor.apply {"version":N,"ops":[...]}  -> patch (see editor_patch.h)
//   editor.definitions {}                   -> the element types, editor actions and keyboard
//                                               flow (editor_definitions.h)
//
// Operations: insertText{text,shown?}, insertParagraph, insertLineBreak, deleteBackward,
// deleteForward, deleteWordBackward, deleteWordForward, key{key,shift,ctrl,alt,meta},
// setSelection{anchor,focus,version?} (points {"key":K,"offset":O}, or the caret record's
// anchorPath/anchorOffset/focusPath/focusOffset), selectNode{key,version?}, selectAll, undo, redo,
// paste{private|html|text} (html is the clipboard's HTML, converted here; text goes along as the
// fallback), copy, cut, action{name,shortcut?}, setScriptType{type},
// toggleFormat{format}, completion{command:"select"|"highlight"|"close", index}, dragStart,
// dragOver, drop.
//
// Positions are made against a document version: the operation's own "version", else the
// batch's. A position made against an older version is mapped through the changes since then
// (steps of insertText operations marked "shown" are skipped: the front end drew that text before
// it made the position); one that cannot be mapped, or names a version this document never had,
// is refused. The batch stops at its first refused operation: the patch covers the operations
// before it and says which was refused ("refused":{"index","message"}). A malformed request is
// refused whole, before anything is applied.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "common/result.h"
#include "editor/editor_actions.h"
#include "editor/editor_patch.h"
#include "editor/html_paste.h"

namespace penlore::editor {

class Editor;

// Pasted HTML converted before its request is applied (off the main loop), by operation index;
// the request takes the converted blocks over.
using PreparedPastes = std::map<std::size_t, common::Result<PastedHtml>>;
// The HTML paste operations of a request whose HTML is at least minimumBytes long.
std::vector<std::pair<std::size_t, std::string>> largeHtmlPastes(const nlohmann::json& params,
                                                                 std::size_t minimumBytes);
// How much a request pastes (its paste operations' HTML, text and private forms), in bytes.
std::size_t pastedBytes(const nlohmann::json& params);

// Applies the request's operations and returns the patch as JSON text.
common::Result<std::string> applyEditorRequest(Editor& editor, const nlohmann::json& params,
                                               const EditorActionContext& context = {},
                                               PreparedPastes* prepared = nullptr);
// The same, the patch not yet written (it holds the document's immutable blocks, so it may be
// written on another thread while the editor goes on).
common::Result<EditorPatch> applyEditorRequestPatch(Editor& editor, const nlohmann::json& params,
                                                    const EditorActionContext& context = {},
                                                    PreparedPastes* prepared = nullptr);
// The same, parsed (for tests and tools that read the patch).
common::Result<nlohmann::json> applyEditorRequestJson(Editor& editor, const nlohmann::json& params,
                                                      const EditorActionContext& context = {});

// Applies one operation against the current version (without taking the patch). Returns whether
// it was handled.
common::Result<bool> applyEditorOp(Editor& editor, const nlohmann::json& op,
                                   const EditorActionContext& context = {});

// The whole document; changes not yet sent as a patch are covered by it and dropped, so the next
// patch starts from the snapshot's version.
std::string editorSnapshot(Editor& editor);

}  // namespace penlore::editor
