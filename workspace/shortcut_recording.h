#pragma once
// Recording a new binding from the settings list: what one key press does while an action's field
// records. Escape cancels, Backspace and Delete clear the binding, a modifier alone waits for the
// rest of the combination, anything else is offered to the store, which stores it or refuses it
// (reserved, or another action's); a refusal keeps the field recording and says why.

#include <nlohmann/json_fwd.hpp>

#include <string>

#include "workspace/shortcuts_store.h"

namespace penlore::workspace {

struct RecordedKey {
  enum class Outcome { Cancelled, Cleared, Ignored, Reserved, Conflict, Stored };
  Outcome outcome = Outcome::Ignored;
  // The combination pressed (for Reserved, Conflict and Stored), the field shows it.
  KeyBinding binding;
  std::string conflictWith;

  // Whether the field goes on recording after this press.
  bool recording() const;
};

// The binding a press makes: single-character keys lower-cased, the held modifiers in the order
// ctrl, alt, shift, meta.
KeyBinding bindingFromPress(const KeyPress& press);

RecordedKey recordShortcutKey(ShortcutsStore& store, const std::string& actionId, const KeyPress& press);

// {outcome, recording, binding, conflictWith, message}: `message` is the refusal's text as
// catalogue segments (the reserved notice, or Already used by "<label>"), else null.
nlohmann::json recordedKeyJson(const RecordedKey& recorded);

}  // namespace penlore::workspace
