#pragma once
// The global shortcut dispatcher's decisions: whether a global action matched from a key press
// runs, and with what reason it does not. The eight toggles and the minimal layout are UI store
// operations; the two creation actions open their dialogs (the UI store's fields) once a user and,
// for a script, a private project exist. Search is not run here: the search button owns it.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "editor/editor_actions.h"

namespace penlore::workspace {

class UIStore;

inline constexpr const char* kNoUserLoggedIn = "No user logged in";
inline constexpr const char* kNoProjectsAvailable = "No projects available";
inline constexpr const char* kUnknownGlobalAction = "Unknown global action";

struct GlobalActionTargets {
  UIStore* ui = nullptr;  // none before the database is open
  std::function<bool()> hasCurrentUser;
  std::function<bool()> hasPrivateProjects;
  // Opens the new-script dialog without asking for a project.
  std::function<void()> openNewScriptDialog;
};

// Whether the global dispatcher runs `actionId` (the twelve global actions but search).
bool runsInGlobalDispatcher(std::string_view actionId);

// The dry run: why the action would not run now, or none when it would.
std::optional<std::string> globalActionRefusal(std::string_view actionId, const GlobalActionTargets& targets);
// The dry run of every action the global dispatcher runs: those refused, with the reason.
std::map<std::string, std::string> globalActionRefusals(const GlobalActionTargets& targets);

// Runs the action and logs the outcome ("[Shortcuts] Global action triggered: <id>" or
// "[Shortcuts] Global action <id> not executed: <reason>").
editor::ActionResult dispatchGlobalShortcut(std::string_view actionId, const GlobalActionTargets& targets);

}  // namespace penlore::workspace
