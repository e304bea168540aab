// The bridge methods of the shortcut store ("shortcuts.<operation>"). A binding travels as
// {key, modifiers, enabled}; a key press as {key, ctrlKey, altKey, shiftKey, metaKey}, its key
// the physical key's name for letters and digits.

#include <nlohmann/json.hpp>

#include "workspace/app.h"
#include "workspace/command_params.h"
#include "workspace/commands.h"
#include "workspace/initializer.h"
#include "workspace/shortcut_availability.h"
#include "workspace/shortcut_global_actions.h"
#include "workspace/shortcut_recording.h"
#include "workspace/shortcuts_store.h"

namespace penlore::workspace {

namespace {

using namespace params;

// An unknown id throws BadParams, which registerShortcut() turns into a "bad_params" failure.
// Handlers that use this function can therefore rely on the id being in the action table.
std::string actionId(const Json& params) {
  std::string id = text(params, "actionId");
  if (!findShortcutAction(id)) throw BadParams("actionId must be one of the keyboard actions");
  return id;
}

// Rejects whatever bindingFromJson() cannot read, before the store is asked anything. Whether the
// combination is reserved or already taken is not decided here but by the store.
KeyBinding binding(const Json& params) {
  auto parsed = bindingFromJson(param(params, "binding"));
  if (!parsed) throw BadParams("binding must be {key, modifiers, enabled} with a key when enabled");
  return *parsed;
}

// The values fill KeyPress by position, so their order has to follow its fields. A modifier left
// out counts as not held: {key: "k", ctrlKey: true} is Ctrl+K without alt, shift or meta.
KeyPress keyPress(const Json& params) {
  return KeyPress{text(params, "key"), boolean(params, "ctrlKey", false), boolean(params, "altKey", false),
                  boolean(params, "shiftKey", false), boolean(params, "metaKey", false)};
}

// An empty conflictWith becomes null, so the front end can tell "no conflict" from an action id.
Json availabilityJson(const ShortcutAvailability& availability) {
  return Json{{"available", availability.available},
              {"reserved", availability.reserved},
              {"conflictWith", availability.conflictWith.empty() ? Json(nullptr) : Json(availability.conflictWith)}};
}

using Operation = std::function<Json(ShortcutsStore&, const Json& params)>;

// Wraps an operation that returns its answer directly into a command that reports through a
// completion. The initializer is held by reference and must outlive the registered command; its
// shortcut store is fetched anew at each call.
void registerShortcut(App& app, AppInitializer& initializer, const std::string& operation, std::string summary,
                      Operation run) {
  app.registerCommand("shortcuts." + operation, std::move(summary),
                      [&initializer, run = std::move(run)](const Json& params, common::Completion<Json> done) {
                        Json result;
                        try {
                          result = run(initializer.shortcuts(), params);
                        } catch (const BadParams& bad) {
                          // Only BadParams is turned into a failure here; other exceptions pass on
                          // to the caller. The success call stands outside the try block, so an
                          // exception from the completion itself cannot cause a second completion.
                          return done(common::Result<Json>::failure(bad.what(), "bad_params"));
                        }
                        done(std::move(result));
                      });
}

}  // namespace

void registerShortcutCommands(App& app, AppInitializer& initializer) {
  // In desktop mode the name is not even read, and the answer is simply the platform the store
  // already has. In web mode the answer shows the platform after the change, for example "mac" for
  // "MacIntel".
  registerShortcut(app, initializer, "reportBrowserPlatform",
                   "Web mode: the browser's platform name, which decides the primary modifier",
                   [&initializer](ShortcutsStore& store, const Json& p) {
                     // The desktop host knows its platform; only a browser page tells it.
                     if (!initializer.options().desktopMode) store.setPlatform(detectPlatform(false, text(p, "name")));
                     return Json{{"platform", store.platform()}};
                   });
  registerShortcut(app, initializer, "updateShortcut", "Binds a key combination to an action, unless refused",
                   [](ShortcutsStore& store, const Json& p) {
                     const std::string id = actionId(p);
                     const KeyBinding wanted = binding(p);
                     // Asked before the update, so the answer describes the bindings as they were
                     // when the request came in. The action's own id goes along so the store knows
                     // who is asking.
                     const ShortcutAvailability availability = store.isShortcutAvailable(wanted, id);
                     // Success is taken from the update itself and not inferred from the
                     // availability above; any outcome other than Stored is reported as false,
                     // with the reasons beside it.
                     const bool stored = store.updateShortcut(id, wanted) == ShortcutUpdate::Stored;
                     Json answer = availabilityJson(availability);
                     answer["stored"] = stored;
                     return answer;
                   });
  registerShortcut(app, initializer, "resetShortcut", "Restores an action's default binding",
                   [](ShortcutsStore& store, const Json& p) {
                     // The id is checked before the store is called, so a wrong one fails without
                     // resetting anything.
                     store.resetShortcut(actionId(p));
                     return Json(nullptr);
                   });
  registerShortcut(app, initializer, "resetAllShortcuts", "Restores every default binding",
                   [](ShortcutsStore& store, const Json&) {
                     store.resetAllShortcuts();
                     return Json(nullptr);
                   });
  // The result is dereferenced without a test, which depends on actionId() having refused ids
  // outside the table.
  registerShortcut(app, initializer, "getShortcut", "An action's binding",
                   [](ShortcutsStore& store, const Json& p) { return bindingJson(*store.getShortcut(actionId(p))); });
  registerShortcut(app, initializer, "getShortcutString", "An action's binding as canonical text",
                   [](ShortcutsStore& store, const Json& p) { return Json(store.getShortcutString(actionId(p))); });
  registerShortcut(app, initializer, "isShortcutAvailable",
                   "Whether an action may take a binding: free, reserved, or the action that has it",
                   [](ShortcutsStore& store, const Json& p) {
                     // C++ leaves open which argument is evaluated first, so when both the binding
                     // and the id are wrong, either message may be returned.
                     return availabilityJson(store.isShortcutAvailable(binding(p), actionId(p)));
                   });
  registerShortcut(app, initializer, "matchEvent", "The action a key press triggers, or null",
                   [](ShortcutsStore& store, const Json& p) {
                     // No match is a normal answer, sent as null and not as a failure.
                     auto id = store.matchEvent(keyPress(p));
                     return id ? Json(*id) : Json(nullptr);
                   });
  registerShortcut(app, initializer, "recordKey",
                   "A key press while an action's field records: cancel, clear, wait, store or refuse",
                   [](ShortcutsStore& store, const Json& p) {
                     // The id is checked before the key press is read, and recordShortcutKey()
                     // receives the store itself because a recorded key may be stored at once.
                     const std::string id = actionId(p);
                     return recordedKeyJson(recordShortcutKey(store, id, keyPress(p)));
                   });
  registerShortcut(app, initializer, "runGlobal",
                   "A global action matched from a key press: runs it, or says why not",
                   [&initializer](ShortcutsStore&, const Json& p) {
                     // The id is read as plain text without actionId(), so an unknown one is
                     // answered with executed false and a reason instead of "bad_params". The
                     // targets are built anew for each call and so reflect the parts present at
                     // that moment.
                     const editor::ActionResult result = dispatchGlobalShortcut(text(p, "actionId"),
                                                                                globalActionTargets(initializer));
                     Json answer{{"executed", result.executed}};
                     if (!result.executed) answer["reason"] = result.reason;
                     return answer;
                   });
  registerShortcut(app, initializer, "exportShortcuts", "The whole map as the preferences store it",
                   [](ShortcutsStore& store, const Json&) { return Json(store.exportShortcuts()); });
}

}  // namespace penlore::workspace
