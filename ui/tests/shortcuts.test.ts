import { test } from "node:test";
import assert from "node:assert/strict";
import type { KeyBinding, Modifier, Platform } from "../bridge/api";
import { bindingsFromStore, displayText, matchEvent, pressedKeyName, setShortcutActions, type KeyPress } from "../editor/shortcuts";

// A fixture in the shape the core sends: its table order (which matching walks) and bindings as
// the ShortcutsStore mirror holds them. The table itself and its defaults are tested in the core.
const FIXTURE: [string, string, ("P" | Modifier)[]][] = [
  ["createProject", "p", ["P", "alt", "shift"]],
  ["openSearchDialog", "k", ["P", "shift"]],
  ["toggleHistoryPanel", "y", ["P", "alt", "shift"]],
  ["toggleScrollSync", "", []],
  ["openFloatingCommentInput", "k", ["P"]],
  ["formatHeading", "1", ["alt"]],
  ["formatCharacter", "4", ["alt"]],
  ["insertPageBreak", "Enter", ["P", "shift"]],
  ["applyOutlineLevel1", "1", ["alt", "shift"]],
  ["applyOutlineLevel2", "2", ["alt", "shift"]],
  ["applyOutlineLevel3", "3", ["alt", "shift"]],
  ["removeOutline", "0", ["alt", "shift"]],
  ["formatBold", "b", ["P"]],
];
setShortcutActions(FIXTURE.map(([id]) => ({ id, scope: "editor", category: "ui", labelKey: "", descriptionKey: "" })));

function bindingsFor(platform: Platform): Map<string, KeyBinding> {
  const primary: Modifier = platform === "mac" ? "meta" : "ctrl";
  return bindingsFromStore(Object.fromEntries(FIXTURE.map(([id, key, mods]) =>
    [id, { key, modifiers: mods.map((m) => (m === "P" ? primary : m)), enabled: key !== "" }])));
}

const press = (key: string, mods: string[] = []): KeyPress => ({
  key,
  ctrlKey: mods.includes("ctrl"),
  altKey: mods.includes("alt"),
  shiftKey: mods.includes("shift"),
  metaKey: mods.includes("meta"),
});

test("key presses match the default bindings exactly", () => {
  const linux = bindingsFor("linux");
  const mac = bindingsFor("mac");
  const cases: [string, ReturnType<typeof bindingsFor>, KeyPress, string | null][] = [
    ["Alt+4 is the character cue", linux, press("4", ["alt"]), "formatCharacter"],
    ["Alt+Shift+1 is an act heading", linux, press("1", ["alt", "shift"]), "applyOutlineLevel1"],
    ["Shift held where the binding has none", linux, press("4", ["alt", "shift"]), null],
    ["an extra Ctrl does not match", linux, press("4", ["alt", "ctrl"]), null],
    ["Ctrl+B is bold on Linux", linux, press("b", ["ctrl"]), "formatBold"],
    ["upper-case key names match", linux, press("B", ["ctrl"]), "formatBold"],
    ["Cmd+B is bold on macOS", mac, press("b", ["meta"]), "formatBold"],
    ["Ctrl+B is nothing on macOS", mac, press("b", ["ctrl"]), null],
    ["Ctrl+Alt+Shift+P creates a project", linux, press("P", ["ctrl", "alt", "shift"]), "createProject"],
    ["Cmd+Option+Shift+P on macOS", mac, press("p", ["meta", "alt", "shift"]), "createProject"],
    ["Ctrl+Shift+Enter is a page break", linux, press("Enter", ["ctrl", "shift"]), "insertPageBreak"],
    ["Ctrl+K is the quick note", linux, press("k", ["ctrl"]), "openFloatingCommentInput"],
    ["Ctrl+Shift+K is search", linux, press("k", ["ctrl", "shift"]), "openSearchDialog"],
    ["a press without a key name", linux, { ...press("", ["alt"]), key: undefined }, null],
  ];
  for (const [name, bindings, p, expected] of cases) assert.equal(matchEvent(bindings, p), expected, name);
});

test("a cleared binding no longer matches and an assigned one does", () => {
  const bindings = bindingsFromStore({
    formatCharacter: { key: "", modifiers: [], enabled: false },
    toggleScrollSync: { key: "4", modifiers: ["alt"], enabled: true },
    notABinding: 7,
    formatBold: { key: "b", modifiers: ["ctrl", "hyper"], enabled: true },
  });
  assert.equal(matchEvent(bindings, press("4", ["alt"])), "toggleScrollSync");
  assert.equal(bindings.has("notABinding"), false);
  assert.deepEqual(bindings.get("formatBold")?.modifiers, ["ctrl"], "unknown modifiers are dropped");
  // An action the core's table does not name is never matched.
  assert.equal(matchEvent(bindingsFromStore({ retired: { key: "j", modifiers: ["alt"], enabled: true } }), press("j", ["alt"])), null);
});

test("display texts, in the catalogue's words", () => {
  const linux = bindingsFor("linux");
  const mac = bindingsFor("mac");
  const cases: [string, string, string][] = [
    [displayText(linux.get("createProject")!, "linux"), "Ctrl+Alt+Shift+P", "Linux modifiers in order"],
    [displayText(mac.get("createProject")!, "mac"), "⌥⇧⌘P", "macOS symbols without separators"],
    [displayText(linux.get("insertPageBreak")!, "windows"), "Ctrl+Shift+Enter", "Enter by name"],
    [displayText(mac.get("insertPageBreak")!, "mac"), "⇧⌘↵", "Enter as a symbol"],
    [displayText(linux.get("toggleScrollSync")!, "linux"), "Not set", "unset binding"],
    [displayText({ key: "ArrowUp", modifiers: ["meta"], enabled: true }, "linux"), "Win+↑", "meta and arrows"],
    [displayText({ key: "Escape", modifiers: ["ctrl"], enabled: true }, "mac"), "⌃⎋", "escape on macOS"],
  ];
  for (const [actual, expected, name] of cases) assert.equal(actual, expected, name);
});

// What a key press reports on three layouts: `key` is what the layout types with the held
// modifiers, `code` is the physical key (US names).
const physical = (key: string, code: string, mods: string[] = []): KeyPress => ({ ...press(key, mods), code });

test("letters and digits match by the physical key on US, French and German layouts", () => {
  const linux = bindingsFor("linux");
  const mac = bindingsFor("mac");
  const cases: [string, ReturnType<typeof bindingsFor>, KeyPress, string | null][] = [
    // US: Shift turns the digit row into symbols.
    ["US Alt+Shift+1 (types !) is an act heading", linux, physical("!", "Digit1", ["alt", "shift"]), "applyOutlineLevel1"],
    ["US Alt+Shift+3 (types #) is a beat heading", linux, physical("#", "Digit3", ["alt", "shift"]), "applyOutlineLevel3"],
    ["US Alt+Shift+0 (types )) removes the outline", linux, physical(")", "Digit0", ["alt", "shift"]), "removeOutline"],
    ["US Alt+4 is the character cue", linux, physical("4", "Digit4", ["alt"]), "formatCharacter"],
    // French AZERTY: the digit row types &é"'( without Shift and digits with it.
    ["AZERTY Alt+& key is the scene heading", linux, physical("&", "Digit1", ["alt"]), "formatHeading"],
    ["AZERTY Alt+' key is the character cue", linux, physical("'", "Digit4", ["alt"]), "formatCharacter"],
    ["AZERTY Alt+Shift+1 is an act heading", linux, physical("1", "Digit1", ["alt", "shift"]), "applyOutlineLevel1"],
    ["AZERTY Alt+Shift+2 is a sequence heading", linux, physical("2", "Digit2", ["alt", "shift"]), "applyOutlineLevel2"],
    ["AZERTY Ctrl+B", linux, physical("b", "KeyB", ["ctrl"]), "formatBold"],
    // German QWERTZ: Y and Z trade places; the physical key decides.
    ["QWERTZ Ctrl+Alt+Shift on the Y key (types Z)", linux, physical("Z", "KeyY", ["ctrl", "alt", "shift"]), "toggleHistoryPanel"],
    ["QWERTZ Ctrl+Alt+Shift on the Z key (types Y)", linux, physical("Y", "KeyZ", ["ctrl", "alt", "shift"]), null],
    ["QWERTZ Alt+Shift+1 (types !)", linux, physical("!", "Digit1", ["alt", "shift"]), "applyOutlineLevel1"],
    // macOS: Option turns letters and digits into symbols.
    ["macOS Option+1 (types ¡)", mac, physical("¡", "Digit1", ["alt"]), "formatHeading"],
    ["macOS Cmd+Option+Shift+P (types ∏)", mac, physical("∏", "KeyP", ["meta", "alt", "shift"]), "createProject"],
    // Other keys go by their name.
    ["Ctrl+Shift+Enter", linux, physical("Enter", "Enter", ["ctrl", "shift"]), "insertPageBreak"],
    ["numpad digits by the digit they type", linux, physical("4", "Numpad4", ["alt"]), "formatCharacter"],
  ];
  for (const [name, bindings, p, expected] of cases) assert.equal(matchEvent(bindings, p), expected, name);
  // A recorded binding takes the same name the matcher uses.
  assert.equal(pressedKeyName(physical("!", "Digit1", ["shift"])), "1");
  assert.equal(pressedKeyName(physical("ф", "KeyA", ["ctrl"])), "a");
  assert.equal(pressedKeyName(physical("Escape", "Escape")), "escape");
});

test("a letter or digit binding shows the key cap of the user's layout where it is known", () => {
  const linux = bindingsFor("linux");
  const german = new Map([["KeyY", "z"], ["KeyZ", "y"], ["Digit1", "1"]]);
  const french = new Map([["Digit1", "&"], ["KeyQ", "a"]]);
  assert.equal(displayText(linux.get("toggleHistoryPanel")!, "linux", german), "Ctrl+Alt+Shift+Z");
  assert.equal(displayText(linux.get("toggleHistoryPanel")!, "linux"), "Ctrl+Alt+Shift+Y");
  assert.equal(displayText(linux.get("formatHeading")!, "linux", french), "Alt+&");
  assert.equal(displayText(linux.get("insertPageBreak")!, "linux", german), "Ctrl+Shift+Enter");
});
