#pragma once
// Editor actions: the named operations that shortcuts and the formatting bar trigger
// (formatHeading ... formatTransition, insertPageBreak, applyOutlineLevel1..3, removeOutline,
// formatBold/Italic/Underline, openFloatingCommentInput), each answering an action result.

#include <functional>
#include <string>
#include <string_view>
#include <utility>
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

// The window's inner size in CSS pixels, as the front end measured it with the request.
struct WindowSize {
  double width = 0;
  double height = 0;
};

struct EditorActionContext {
  bool hasActiveScript = true;
  WindowSize window;
  // Opens the floating comment box for a new comment at (x, y) in window coordinates, without
  // a target block (the marks then go on the selection's runs).
  std::function<void(double x, double y, WindowSize window)> openFloatingCommentInput;
};

// Where the Quick Note opens its box: half the window's width across, a third of its height down.
inline std::pair<double, double> quickNotePosition(WindowSize window) {
  return {window.width / 2, window.height / 3};
}

// The action names, in the order of the shortcut table.
const std::vector<std::string_view>& editorActionNames();

ActionResult executeEditorAction(Editor* editor, std::string_view name,
                                 const EditorActionContext& context = {});

// A shortcut matched to an editor action: executes it and logs the outcome
// ("[Shortcuts] Editor action triggered: <name>" or "... not executed: <reason>").
ActionResult dispatchEditorShortcut(Editor* editor, std::string_view name,
                                    const EditorActionContext& context = {});

}  // namespace penlore::editor
