/*
 * Turns action names into editor commands. A table built once pairs each name with a function that
 * dispatches one command on the editor, and both the name list and the lookup read that table, so
 * a new entry reaches both. The comment box action stands outside it because it needs the caller's
 * context, which table functions don't receive. Shortcuts take the same path, with the outcome
 * logged.
 */
#include "editor/editor_actions.h"

#include "common/log.h"
#include "editor/editor.h"

namespace penlore::editor {

namespace {
struct ActionEntry {
  std::string_view name;
  std::function<void(Editor&)> run;
};

const std::vector<ActionEntry>& actionTable() {
  static const std::vector<ActionEntry> table = [] {
    std::vector<ActionEntry> t;
    auto type = [](std::string_view name) {
      // The captured view outlives this call because the callers below pass string literals. The
      // payload variant holds std::string, not a view, hence the conversion.
      return [name](Editor& e) { e.dispatchCommand(commands::kSetScriptType, std::string(name)); };
    };
    t.push_back({"formatHeading", type("heading")});
    t.push_back({"formatSubheading", type("subheading")});
    t.push_back({"formatAction", type("action")});
    t.push_back({"formatCharacter", type("character")});
    t.push_back({"formatDialogue", type("dialogue")});
    t.push_back({"formatParenthetical", type("parenthetical")});
    t.push_back({"formatTransition", type("transition")});
    t.push_back({"insertPageBreak", [](Editor& e) { e.dispatchCommand(commands::kInsertPageBreak); }});
    for (int level = 1; level <= 3; ++level) {
      static const char* names[] = {"applyOutlineLevel1", "applyOutlineLevel2", "applyOutlineLevel3"};
      // Level is captured by value, as the entry runs long after the loop has ended; level 2 takes
      // names[1], "applyOutlineLevel2", and sends the int 2.
      t.push_back({names[level - 1],
                   [level](Editor& e) { e.dispatchCommand(commands::kSetOutlineLevel, level); }});
    }
    t.push_back({"removeOutline", [](Editor& e) { e.dispatchCommand(commands::kRemoveOutline); }});
    auto format = [](std::int64_t bit) {
      return [bit](Editor& e) { e.dispatchCommand(commands::kFormatText, TextFormatPayload{bit}); };
    };
    t.push_back({"formatBold", format(format_bits::kBold)});
    t.push_back({"formatItalic", format(format_bits::kItalic)});
    t.push_back({"formatUnderline", format(format_bits::kUnderline)});
    return t;
  }();
  return table;
}
}  // namespace

const std::vector<std::string_view>& editorActionNames() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> out;
    for (const auto& entry : actionTable()) out.push_back(entry.name);
    // Added by hand since it has no table entry; the name must match the one executeEditorAction
    // compares.
    out.push_back("openFloatingCommentInput");
    return out;
  }();
  return names;
}

// The null check comes first, so a missing editor is reported even for an unknown name. For table
// actions, executed means the name was found and its command dispatched; the dispatch's own result
// is not consulted.
ActionResult executeEditorAction(Editor* editor, std::string_view name,
                                 const EditorActionContext& context) {
  if (!editor) return {false, kNoEditorAvailable};
  if (name == "openFloatingCommentInput") {
    if (!context.hasActiveScript) return {false, kNoActiveScript};
    if (context.openFloatingCommentInput) {
      // A 1200 by 900 window gives x = 600, y = 300.
      auto [x, y] = quickNotePosition(context.window);
      context.openFloatingCommentInput(x, y, context.window);
    }
    return {true, {}};
  }
  for (const auto& entry : actionTable()) {
    if (entry.name == name) {
      entry.run(*editor);
      return {true, {}};
    }
  }
  return {false, kUnknownEditorAction};
}

ActionResult dispatchEditorShortcut(Editor* editor, std::string_view name,
                                    const EditorActionContext& context) {
  ActionResult result = executeEditorAction(editor, name, context);
  if (result.executed)
    common::logInfo("[Shortcuts] Editor action triggered: " + std::string(name));
  else if (!result.reason.empty())
    common::logInfo("[Shortcuts] Editor action " + std::string(name) +
                    " not executed: " + result.reason);
  return result;
}

}  // namespace penlore::editor
