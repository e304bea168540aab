// The core's lists and rules for the session (app.definitions): the views and what each shows,
// the settings tabs, the languages, the theme settings, the UI store's initial values and
// bounds, and the keyboard actions. Asked for once, as the page starts; views that draw from
// them before the answer is here draw nothing of them.

import type { Api, AppDefinitions } from "../bridge/api";
import type { Bridge } from "../bridge/bridge";
import { setShortcutActions } from "../editor/shortcuts";
import { setLanguages } from "../i18n/languages";
import { useServices } from "./services";
import { useValue, ValueStore } from "./value_store";

export class Definitions {
  readonly value = new ValueStore<AppDefinitions | null>(null);

  /** Asks at once, and again when a page that could not ask (another tab was editing) may. */
  constructor(private readonly api: Api, bridge: Bridge) {
    void this.load();
    bridge.on("bridge.reconnected", () => {
      if (!this.get()) void this.load();
    });
  }

  /** The lists the page's modules keep (languages, actions) follow the answer. */
  private async load(): Promise<void> {
    const api = this.api;
    let answer: AppDefinitions;
    try {
      answer = await api.appDefinitions();
    } catch (error) {
      console.error("[Init] Failed to read the definitions:", error);
      return;
    }
    setLanguages(answer.languages ?? []);
    setShortcutActions(answer.shortcutActions ?? []);
    this.value.set(answer);
  }

  get(): AppDefinitions | null {
    return this.value.get();
  }
}

export function useDefinitions(): AppDefinitions | null {
  return useValue(useServices().definitions.value);
}

/** A bounded UI store field's range (font size, sidebar widths); null until the core's answer. */
export function useBounds(field: string): { min: number; max: number } | null {
  return useDefinitions()?.uiBounds[field] ?? null;
}
