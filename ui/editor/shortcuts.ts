// The program's keyboard actions, their default bindings and the matching of key presses.
// Bindings themselves are owned by the core's ShortcutsStore; the front end holds a mirror of
// its `shortcuts` map (or the platform defaults until the mirror arrives) and matches against it.

export type Platform = "mac" | "linux" | "windows";
export type Modifier = "ctrl" | "alt" | "shift" | "meta";
export type ActionScope = "global" | "editor";
export type ActionCategory = "project" | "ui" | "scriptElement" | "textFormat";

export interface KeyBinding {
  key: string;
  modifiers: Modifier[];
  enabled: boolean;
}

export interface ShortcutAction {
  id: string;
  label: string;
  description: string;
  scope: ActionScope;
  category: ActionCategory;
  /** Default binding; "P" stands for the platform's primary modifier. */
  defaults: { key: string; modifiers: ("P" | Modifier)[] } | null;
}

const action = (
  id: string,
  label: string,
  description: string,
  scope: ActionScope,
  category: ActionCategory,
  defaults: ShortcutAction["defaults"],
): ShortcutAction => ({ id, label, description, scope, category, defaults });

export const ACTIONS: readonly ShortcutAction[] = [
  action("createProject", "New Project", "Create a new project", "global", "project", { key: "p", modifiers: ["P", "alt", "shift"] }),
  action("createScript", "New Script", "Create a new script in the current project", "global", "project", { key: "n", modifiers: ["P", "alt", "shift"] }),
  action("openSearchDialog", "Search", "Open the search dialog to search across all scripts", "global", "ui", { key: "k", modifiers: ["P", "shift"] }),
  action("toggleFocusMode", "Focus Mode", "Toggle distraction-free writing mode", "global", "ui", { key: "f", modifiers: ["P", "alt", "shift"] }),
  action("togglePagination", "Pagination", "Toggle page break indicators", "global", "ui", { key: "g", modifiers: ["P", "alt", "shift"] }),
  action("toggleCommentingMode", "Commenting Mode", "Toggle inline commenting mode", "global", "ui", { key: "m", modifiers: ["P", "alt", "shift"] }),
  action("toggleOutlineVisible", "Toggle Outlines", "Show or hide outline markers in editor", "global", "ui", { key: "o", modifiers: ["P", "alt", "shift"] }),
  action("toggleHistoryPanel", "Version History", "Toggle the version history panel", "global", "ui", { key: "y", modifiers: ["P", "alt", "shift"] }),
  action("toggleScrollSync", "Scroll Sync", "Toggle scroll synchronization with sidebar", "global", "ui", null),
  action("toggleShowSceneNotes", "Scene Notes", "Show or hide scene notes in sidebar", "global", "ui", null),
  action("toggleShowOutlinesInSidebar", "Sidebar Outlines", "Show or hide outlines in scene sidebar", "global", "ui", null),
  action("openFloatingCommentInput", "Quick Note", "Open floating comment input for quick notes", "editor", "ui", { key: "k", modifiers: ["P"] }),
  action("setMinimalLayout", "Minimal Layout", "Switch to editor-only mode (hide sidebars)", "global", "ui", { key: "e", modifiers: ["P", "alt", "shift"] }),
  action("formatHeading", "Scene Heading", "Format as scene heading (INT./EXT.)", "editor", "scriptElement", { key: "1", modifiers: ["alt"] }),
  action("formatSubheading", "Subheading", "Format as subheading", "editor", "scriptElement", { key: "2", modifiers: ["alt"] }),
  action("formatAction", "Action", "Format as action/description", "editor", "scriptElement", { key: "3", modifiers: ["alt"] }),
  action("formatCharacter", "Character", "Format as character name", "editor", "scriptElement", { key: "4", modifiers: ["alt"] }),
  action("formatDialogue", "Dialogue", "Format as dialogue", "editor", "scriptElement", { key: "5", modifiers: ["alt"] }),
  action("formatParenthetical", "Parenthetical", "Format as parenthetical direction", "editor", "scriptElement", { key: "6", modifiers: ["alt"] }),
  action("formatTransition", "Transition", "Format as transition (CUT TO:, etc.)", "editor", "scriptElement", { key: "7", modifiers: ["alt"] }),
  action("insertPageBreak", "Page Break", "Insert a page break", "editor", "scriptElement", { key: "Enter", modifiers: ["P", "shift"] }),
  action("applyOutlineLevel1", "Outline Level 1", "Apply Act-level outline heading", "editor", "scriptElement", { key: "1", modifiers: ["alt", "shift"] }),
  action("applyOutlineLevel2", "Outline Level 2", "Apply Sequence-level outline heading", "editor", "scriptElement", { key: "2", modifiers: ["alt", "shift"] }),
  action("applyOutlineLevel3", "Outline Level 3", "Apply Beat-level outline heading", "editor", "scriptElement", { key: "3", modifiers: ["alt", "shift"] }),
  action("removeOutline", "Remove Outline", "Remove outline formatting from current line", "editor", "scriptElement", { key: "0", modifiers: ["alt", "shift"] }),
  action("formatBold", "Bold", "Apply bold formatting", "editor", "textFormat", { key: "b", modifiers: ["P"] }),
  action("formatItalic", "Italic", "Apply italic formatting", "editor", "textFormat", { key: "i", modifiers: ["P"] }),
  action("formatUnderline", "Underline", "Apply underline formatting", "editor", "textFormat", { key: "u", modifiers: ["P"] }),
];

const actionsById = new Map(ACTIONS.map((a) => [a.id, a]));

export function getAction(id: string): ShortcutAction | undefined {
  return actionsById.get(id);
}

export const UNSET_BINDING: KeyBinding = { key: "", modifiers: [], enabled: false };

export function detectPlatform(nav: { platform?: string; userAgent?: string }, desktopHost: boolean): Platform {
  const name = `${nav.platform ?? ""} ${nav.userAgent ?? ""}`;
  if (name.includes("Mac")) return "mac";
  return desktopHost ? "linux" : "windows";
}

export function primaryModifier(platform: Platform): Modifier {
  return platform === "mac" ? "meta" : "ctrl";
}

export function defaultBindings(platform: Platform): Map<string, KeyBinding> {
  const primary = primaryModifier(platform);
  const map = new Map<string, KeyBinding>();
  for (const a of ACTIONS) {
    if (!a.defaults) {
      map.set(a.id, { ...UNSET_BINDING, modifiers: [] });
      continue;
    }
    const modifiers = a.defaults.modifiers.map((m) => (m === "P" ? primary : m));
    map.set(a.id, { key: a.defaults.key, modifiers, enabled: true });
  }
  return map;
}

/** Modifiers sorted alphabetically, then the lower-cased key, joined by "+"; "" when disabled. */
export function canonicalText(binding: KeyBinding): string {
  if (!binding.enabled) return "";
  return [...[...binding.modifiers].sort(), binding.key.toLowerCase()].join("+");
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

/** The first action, in map order, whose enabled binding equals the press exactly. */
export function matchEvent(bindings: Map<string, KeyBinding>, press: KeyPress): string | null {
  if (!press.key) return null;
  const key = pressedKeyName(press);
  if (!key) return null;
  for (const [id, binding] of bindings) {
    if (!binding.enabled || binding.key.toLowerCase() !== key) continue;
    const has = (m: Modifier) => binding.modifiers.includes(m);
    if (
      has("ctrl") === press.ctrlKey &&
      has("alt") === press.altKey &&
      has("shift") === press.shiftKey &&
      has("meta") === press.metaKey
    ) {
      return id;
    }
  }
  return null;
}

const MODIFIER_ORDER: Modifier[] = ["ctrl", "alt", "shift", "meta"];
const MAC_SYMBOLS: Record<Modifier, string> = { ctrl: "⌃", alt: "⌥", shift: "⇧", meta: "⌘" };
const OTHER_NAMES: Record<Modifier, string> = { ctrl: "Ctrl", alt: "Alt", shift: "Shift", meta: "Win" };
const MAC_KEYS: Record<string, string> = { enter: "↵", escape: "⎋", backspace: "⌫", delete: "⌦", tab: "⇥", " ": "␣", space: "␣" };
const OTHER_KEYS: Record<string, string> = { enter: "Enter", escape: "Esc", backspace: "Backspace", delete: "Delete", tab: "Tab", " ": "Space", space: "Space" };
const ARROWS: Record<string, string> = { arrowup: "↑", arrowdown: "↓", arrowleft: "←", arrowright: "→" };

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

/**
 * The binding as tooltips and the settings list show it. With the user's layout, a letter or
 * digit shows as the key cap of the key that triggers it; without, as the bound key.
 */
export function displayText(binding: KeyBinding, platform: Platform, layout?: KeyboardLayout): string {
  if (!binding.enabled) return "Not set";
  const lower = binding.key.toLowerCase();
  const mac = platform === "mac";
  const code = physicalCode(lower);
  const shown = (code && layout?.get(code)) || binding.key;
  const keyName = ARROWS[lower] ?? (mac ? MAC_KEYS : OTHER_KEYS)[lower] ?? shown.toUpperCase();
  const mods = MODIFIER_ORDER.filter((m) => binding.modifiers.includes(m)).map((m) => (mac ? MAC_SYMBOLS : OTHER_NAMES)[m]);
  return mac ? [...mods, keyName].join("") : [...mods, keyName].join("+");
}

/** Reads the `shortcuts` field of the ShortcutsStore mirror; entries that are not bindings are skipped. */
export function bindingsFromStore(value: unknown, fallback: Map<string, KeyBinding>): Map<string, KeyBinding> {
  if (!value || typeof value !== "object") return fallback;
  const result = new Map(fallback);
  for (const [id, raw] of Object.entries(value as Record<string, unknown>)) {
    if (!raw || typeof raw !== "object") continue;
    const b = raw as Record<string, unknown>;
    if (typeof b.key !== "string" || !Array.isArray(b.modifiers)) continue;
    const modifiers = b.modifiers.filter((m): m is Modifier => MODIFIER_ORDER.includes(m as Modifier));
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
