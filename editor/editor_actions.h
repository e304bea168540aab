#pragma once
// Editor actions: the named operations that shortcuts and the formatting bar trigger
// (formatHeading ... formatTransition, insertPageBreak, applyOutlineLevel1..3, removeOutline,
// formatBold/Italic/Underline, openFloatingCommentInput), each answering an action result.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace penlore::editor {

class Editor;

struct ActionResult {
  bool executed = false;
  std::string reason;  // when not executed
};

inline constexpr const char* kNoEditorAvailable = "No editor available";
inline constexpr const char* kNoActiveScript = "No active script";
inline constexpr const char* kUnknownEditorAction = "Unknown editor action";

struct EditorActionContext {
  bool hasActiveScript = true;
  // Opens the floating comment input (the caller knows the window's size).
  std::function<void()> openFloatingCommentInput;
};

// The action names, in the order of the shortcut table.
const std::vector<std::string_view>& editorActionNames();

ActionResult executeEditorAction(Editor* editor, std::string_view name,
                                 const EditorActionContext& context = {});

// A shortcut matched to an editor action: executes it and logs the outcome
// ("[Shortcuts] Editor action triggered: <name>" or "... not executed: <reason>").
ActionResult dispatchEditorShortcut(Editor* editor, std::string_view name,
                                    const EditorActionContext& context = {});

}  // namespace penlore::editor
