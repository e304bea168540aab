// What the page does itself with key bindings: reads a KeyboardEvent as a key press by physical
// key, matches it against the mirrored bindings at once (a press cannot wait for a round trip
// before its default is prevented), and shows a binding as a key cap in the writer's keyboard
// layout. The actions, their scopes, the bindings and their defaults, the reserved combinations
// and the conflict rules are the core's (ShortcutsStore and app.definitions).

import type { KeyBinding, Modifier, Platform, ShortcutActionDefinition } from "../bridge/api";
import { t } from "../i18n/catalogue";

export type { KeyBinding, Modifier, Platform } from "../bridge/api";

const MODIFIERS: readonly Modifier[] = ["ctrl", "alt", "shift", "meta"];

let actions: readonly ShortcutActionDefinition[] = [];
let actionsById = new Map<string, ShortcutActionDefinition>();

/** The core's action table (app.definitions), in its order: what matching walks through. */
export function setShortcutActions(list: readonly ShortcutActionDefinition[]): void {
  actions = list;
  actionsById = new Map(list.map((action) => [action.id, action]));
}

export function shortcutActions(): readonly ShortcutActionDefinition[] {
  return actions;
}

export function getAction(id: string): ShortcutActionDefinition | undefined {
  return actionsById.get(id);
}

export interface KeyPress {
  key?: string;
  /** The physical key ("KeyP", "Digit1"), when the event reports one. */
  code?: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
}

/**
 * The key name a press is matched by: for the letter and digit keys, the key's place on the
 * keyboard ("KeyP" is "p", "Digit1" is "1"), whatever the layout and the held modifiers make it
 * type (Shift+1 types "!" on a US keyboard, a French one types "&" without Shift, Alt+letter
 * types symbols on macOS, a Russian layout types Cyrillic letters); for every other key, its
 * lower-cased name. Also what a recorded binding stores.
 */
export function pressedKeyName(press: KeyPress): string | null {
  const physical = press.code ? /^(?:Key([A-Z])|Digit([0-9]))$/.exec(press.code) : null;
  if (physical) return (physical[1] ?? physical[2]).toLowerCase();
  return press.key ? press.key.toLowerCase() : null;
}

/**
 * The first action, in the core's table order, whose enabled binding equals the press exactly
 * (the same rule as the core's matchEvent, on the mirror, so the press is answered at once).
 */
export function matchEvent(bindings: ReadonlyMap<string, KeyBinding>, press: KeyPress): string | null {
  if (!press.key) return null;
  const key = pressedKeyName(press);
  if (!key) return null;
  for (const { id } of actions) {
    const binding = bindings.get(id);
    if (!binding || !binding.enabled || binding.key.toLowerCase() !== key) continue;
    const has = (m: Modifier) => binding.modifiers.includes(m);
    if (has("ctrl") === press.ctrlKey && has("alt") === press.altKey && has("shift") === press.shiftKey && has("meta") === press.metaKey) {
      return id;
    }
  }
  return null;
}

/**
 * What the user's layout types on each letter and digit key, by physical key ("KeyY" -> "z" on a
 * German keyboard), where the browser can tell (the Keyboard Map API); see keyboardLayout().
 */
export type KeyboardLayout = ReadonlyMap<string, string>;

/** The physical key a letter or digit binding is matched by ("p" -> "KeyP", "1" -> "Digit1"). */
function physicalCode(key: string): string | null {
  if (/^[a-z]$/.test(key)) return `Key${key.toUpperCase()}`;
  if (/^[0-9]$/.test(key)) return `Digit${key}`;
  return null;
}

/** Keys with a name of their own in the catalogue (settings.shortcuts.keys). */
const NAMED_KEYS: Record<string, string> = {
  enter: "enter", escape: "escape", backspace: "backspace", delete: "delete", tab: "tab", " ": "space", space: "space",
  arrowup: "arrowUp", arrowdown: "arrowDown", arrowleft: "arrowLeft", arrowright: "arrowRight",
};

/**
 * The binding as tooltips and the settings list show it, in the catalogue's words: modifier
 * names and key names for the platform (settings.shortcuts.keys.mac / .other), "Not set" for a
 * cleared binding. With the user's layout, a letter or digit shows as the key cap of the key that
 * triggers it; without, as the bound key.
 */
export function displayText(binding: KeyBinding, platform: Platform, layout?: KeyboardLayout | null): string {
  if (!binding.enabled) return t("settings", "shortcuts.notSet");
  const mac = platform === "mac";
  const names = mac ? "shortcuts.keys.mac" : "shortcuts.keys.other";
  const lower = binding.key.toLowerCase();
  const code = physicalCode(lower);
  const named = NAMED_KEYS[lower];
  const keyName = named ? t("settings", `${names}.${named}`) : ((code && layout?.get(code)) || binding.key).toUpperCase();
  const mods = MODIFIERS.filter((m) => binding.modifiers.includes(m)).map((m) => t("settings", `${names}.${m}`));
  return [...mods, keyName].join(mac ? "" : "+");
}

/** The `shortcuts` field of the ShortcutsStore mirror as a map; entries that are not bindings are skipped. */
export function bindingsFromStore(value: unknown): Map<string, KeyBinding> {
  const result = new Map<string, KeyBinding>();
  if (!value || typeof value !== "object") return result;
  for (const [id, raw] of Object.entries(value as Record<string, unknown>)) {
    if (!raw || typeof raw !== "object") continue;
    const b = raw as Record<string, unknown>;
    if (typeof b.key !== "string" || !Array.isArray(b.modifiers)) continue;
    const modifiers = b.modifiers.filter((m): m is Modifier => MODIFIERS.includes(m as Modifier));
    result.set(id, { key: b.key, modifiers, enabled: b.enabled === true });
  }
  return result;
}

/**
 * The user's keyboard layout where the browser reports it (Chromium's navigator.keyboard);
 * resolves to null elsewhere (WebKitGTK), where the bound key itself is shown.
 */
export async function keyboardLayout(nav: unknown = globalThis.navigator): Promise<KeyboardLayout | null> {
  const keyboard = (nav as { keyboard?: { getLayoutMap?: () => Promise<ReadonlyMap<string, string>> } } | undefined)?.keyboard;
  if (!keyboard?.getLayoutMap) return null;
  try {
    return await keyboard.getLayoutMap();
  } catch {
    return null;
  }
}
