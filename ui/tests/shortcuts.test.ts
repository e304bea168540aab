import { test } from "node:test";
import assert from "node:assert/strict";
import { bindingsFromStore, canonicalText, defaultBindings, displayText, matchEvent, type KeyPress } from "../editor/shortcuts";

const press = (key: string, mods: string[] = []): KeyPress => ({
  key,
  ctrlKey: mods.includes("ctrl"),
  altKey: mods.includes("alt"),
  shiftKey: mods.includes("shift"),
  metaKey: mods.includes("meta"),
});

test("key presses match the default bindings exactly", () => {
  const linux = defaultBindings("linux");
  const mac = defaultBindings("mac");
  const cases: [string, ReturnType<typeof defaultBindings>, KeyPress, string | null][] = [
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
  const bindings = bindingsFromStore(
    {
      formatCharacter: { key: "", modifiers: [], enabled: false },
      toggleScrollSync: { key: "4", modifiers: ["alt"], enabled: true },
      notABinding: 7,
    },
    defaultBindings("linux"),
  );
  assert.equal(matchEvent(bindings, press("4", ["alt"])), "toggleScrollSync");
  assert.equal(bindings.has("notABinding"), false);
  // Bindings saved on macOS keep meta on another platform.
  const saved = bindingsFromStore({ formatBold: { key: "b", modifiers: ["meta"], enabled: true } }, defaultBindings("linux"));
  assert.equal(matchEvent(saved, press("b", ["meta"])), "formatBold");
  assert.equal(matchEvent(saved, press("b", ["ctrl"])), null);
});

test("canonical and display texts", () => {
  const linux = defaultBindings("linux");
  const mac = defaultBindings("mac");
  assert.equal(canonicalText(linux.get("createProject")!), "alt+ctrl+shift+p");
  assert.equal(canonicalText(linux.get("toggleScrollSync")!), "");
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
