// The key bindings every dispatcher and tooltip uses: the ShortcutsStore mirror (its `shortcuts`
// map and the `platform` the core decided), and the writer's keyboard layout for the key caps.

import { useCallback, useSyncExternalStore } from "react";
import type { Api } from "../bridge/api";
import type { Bridge } from "../bridge/bridge";
import { bindingsFromStore, displayText, keyboardLayout, type KeyboardLayout, type KeyBinding, type Platform } from "../editor/shortcuts";
import { subscribeLanguage } from "../i18n/catalogue";
import type { StoreMirror } from "./store_mirror";
import { ValueStore } from "./value_store";

export class Bindings {
  private readonly map = new ValueStore<Map<string, KeyBinding>>(new Map());
  private readonly shownPlatform = new ValueStore<Platform>("windows");
  private readonly layout = new ValueStore<KeyboardLayout | null>(null);

  constructor(stores: StoreMirror, nav: Navigator | undefined, core?: { api: Api; bridge: Bridge }) {
    // The core decides the primary modifier; in web mode it needs the browser's platform name,
    // told once per connection that may edit.
    if (core && core.bridge.mode === "web" && nav) {
      const report = () => void core.api.shortcutsReportBrowserPlatform(nav.platform).catch((error: unknown) => console.error("[Shortcuts] Failed to report the platform:", error));
      report();
      core.bridge.on("bridge.reconnected", report);
    }
    stores.watch("ShortcutsStore", "shortcuts", (value) => this.map.set(bindingsFromStore(value)));
    stores.watch("ShortcutsStore", "platform", (value) => {
      if (value === "mac" || value === "linux" || value === "windows") this.shownPlatform.set(value);
    });
    void keyboardLayout(nav).then((layout) => this.layout.set(layout));
  }

  current = (): Map<string, KeyBinding> => this.map.get();

  platform = (): Platform => this.shownPlatform.get();

  /** Called on the bindings, the platform, the keyboard layout or the language changing. */
  subscribe = (listener: () => void): (() => void) => {
    const stops = [this.map.subscribe(listener), this.shownPlatform.subscribe(listener), this.layout.subscribe(listener), subscribeLanguage(listener)];
    return () => stops.forEach((stop) => stop());
  };

  /** A binding as the settings list shows it ("Not set" when unset), in the writer's layout. */
  show(binding: KeyBinding): string {
    return displayText(binding, this.platform(), this.layout.get());
  }

  /** The binding of `actionId` as tooltips show it, or null when it is unset. */
  text(actionId: string, map: Map<string, KeyBinding> = this.current()): string | null {
    const binding = map.get(actionId);
    return binding && binding.enabled ? displayText(binding, this.platform(), this.layout.get()) : null;
  }
}

/** The display text of an action's binding, following later changes of the binding. */
export function useBindingText(bindings: Bindings, actionId: string | null): string | null {
  const read = useCallback(() => (actionId ? bindings.text(actionId) : null), [bindings, actionId]);
  return useSyncExternalStore(bindings.subscribe, read, read);
}
