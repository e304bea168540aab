// Which presses the editor acts on, told before it is live: text, the editing keys, and the
// shortcuts bound to editor actions. The browser's own keys (reload, history, focus moves) are not.

import type { DeferredPress } from "../editor/deferred_keys";
import { getAction, matchEvent, type KeyBinding } from "../editor/shortcuts";

const EDITING_KEYS = new Set(["Enter", "Backspace", "Delete", "Tab"]);

export function editorTakes(press: DeferredPress, bindings: Map<string, KeyBinding>): boolean {
  const id = matchEvent(bindings, press);
  if (id) return getAction(id)?.scope === "editor";
  if (press.ctrlKey || press.metaKey || press.altKey) return false;
  return press.key.length === 1 || EDITING_KEYS.has(press.key);
}
