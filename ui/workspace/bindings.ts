// The key bindings every dispatcher and tooltip uses: the ShortcutsStore mirror's map over the
// platform's defaults (the defaults alone until the mirror arrives).

import { useCallback, useSyncExternalStore } from "react";
import { bindingsFromStore, defaultBindings, displayText, type KeyBinding, type Platform } from "../editor/shortcuts";
import type { StoreMirror } from "./store_mirror";
import { ValueStore } from "./value_store";

export class Bindings {
  private readonly value: ValueStore<Map<string, KeyBinding>>;

  constructor(stores: StoreMirror, readonly platform: Platform) {
    const defaults = defaultBindings(platform);
    this.value = new ValueStore(defaults);
    stores.watch("ShortcutsStore", "shortcuts", (map) => this.value.set(bindingsFromStore(map, defaults)));
  }

  current = (): Map<string, KeyBinding> => this.value.get();

  subscribe = (listener: () => void): (() => void) => this.value.subscribe(listener);

  /** The binding of `actionId` as tooltips show it, or null when it is unset. */
  text(actionId: string, map: Map<string, KeyBinding> = this.current()): string | null {
    const binding = map.get(actionId);
    return binding && binding.enabled ? displayText(binding, this.platform) : null;
  }
}

/** The display text of an action's binding, following later changes of the binding. */
export function useBindingText(bindings: Bindings, actionId: string | null): string | null {
  const read = useCallback(() => (actionId ? bindings.text(actionId) : null), [bindings, actionId]);
  return useSyncExternalStore(bindings.subscribe, read, read);
}
