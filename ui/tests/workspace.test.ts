import { test } from "node:test";
import assert from "node:assert/strict";
import { bindingsFromStore, setShortcutActions } from "../editor/shortcuts";
import { initialsOf } from "../workspace/account_menu";
import { GlobalActions, installShortcutDispatcher, isTextField, refusedBy } from "../workspace/shortcut_dispatcher";
import { effectiveAppearance } from "../workspace/theme";
import { DEFAULT_TOAST_MS, Toasts } from "../workspace/toast_queue";
import { hasToastAction } from "../workspace/toast_actions";

test("the effective appearance: the setting, or the desktop's preference for system", () => {
  const cases: [Parameters<typeof effectiveAppearance>, string][] = [
    [["light", true, true], "light"],
    [["dark", false, false], "dark"],
    [["system", true, false], "dark"],
    [["system", false, true], "light"],
    [["system", null, true], "dark"],
    [["system", null, false], "light"],
  ];
  for (const [args, expected] of cases) assert.equal(effectiveAppearance(...args), expected, JSON.stringify(args));
});

test("toasts: at most three, the oldest closes first; one per core id; a key replaces its toast", () => {
  const toasts = new Toasts();
  const titles = () => toasts.queue.visibleToasts.map((t) => (t.content.title as { text: string }[])[0].text);
  for (const text of ["a", "b", "c", "d"]) toasts.show({ type: "info", title: [{ text }] });
  assert.deepEqual(titles(), ["d", "c", "b"]);
  toasts.show({ id: 7, title: [{ text: "once" }] });
  toasts.show({ id: 7, title: [{ text: "once" }] });
  assert.equal(titles().filter((t) => t === "once").length, 1);
  toasts.show({ key: "sync", title: [{ text: "syncing" }] });
  toasts.show({ key: "sync", title: [{ text: "synced" }] });
  assert.deepEqual(titles().slice(0, 2), ["synced", "once"]);
  for (const bad of [null, {}, { title: [] }, { title: "" }]) toasts.show(bad as never);
  assert.equal(toasts.queue.visibleToasts.length, 3);
  assert.equal(toasts.queue.visibleToasts[0].timeout, DEFAULT_TOAST_MS);
  assert.equal(toasts.queue.visibleToasts[0].content.type, "info");
  toasts.queue.visibleToasts.forEach((t) => t.timer?.pause());
});

test("toasts: an action the core names is kept only with its id and a label, and the view knows only its own ids", () => {
  const toasts = new Toasts();
  const label = [{ key: "toasts.backup.reload" }];
  toasts.show({ id: 1, title: [{ text: "with" }], action: { id: "reloadWorkspace", label } });
  toasts.show({ id: 2, title: [{ text: "unlabelled" }], action: { id: "reloadWorkspace", label: [] } });
  toasts.show({ id: 3, title: [{ text: "nameless" }], action: { label } as never });
  const actions = toasts.queue.visibleToasts.map((t) => t.content.action ?? null);
  assert.deepEqual(actions, [null, null, { id: "reloadWorkspace", label }]);
  toasts.queue.visibleToasts.forEach((t) => t.timer?.pause());
  assert.equal(hasToastAction("reloadWorkspace"), true);
  assert.equal(hasToastAction("toString"), false, "only the table's own entries");
});

test("account initials: first letters of the name's words, the language's fallback letter when there are none", () => {
  assert.equal(initialsOf("ann lee", "U"), "AL");
  assert.equal(initialsOf("  Émile  ", "U"), "É");
  assert.equal(initialsOf("", "П"), "П");
});

test("the global dispatcher stops and forwards to the core the presses of the actions it runs, and leaves everything else alone", async () => {
  const target = new EventTarget();
  const actions = new GlobalActions();
  const forwarded: string[] = [];
  // The core's table and bindings as app.definitions and the ShortcutsStore mirror bring them.
  setShortcutActions([
    { id: "createProject", scope: "global", category: "project", globalDispatch: true, labelKey: "", descriptionKey: "" },
    { id: "openSearchDialog", scope: "global", category: "ui", globalDispatch: false, labelKey: "", descriptionKey: "" },
    { id: "toggleFocusMode", scope: "global", category: "ui", globalDispatch: true, labelKey: "", descriptionKey: "" },
    { id: "formatCharacter", scope: "editor", category: "scriptElement", globalDispatch: false, labelKey: "", descriptionKey: "" },
  ]);
  const bindings = bindingsFromStore({
    createProject: { key: "p", modifiers: ["ctrl", "alt", "shift"], enabled: true },
    openSearchDialog: { key: "k", modifiers: ["ctrl", "shift"], enabled: true },
    toggleFocusMode: { key: "f", modifiers: ["ctrl", "alt", "shift"], enabled: true },
    formatCharacter: { key: "4", modifiers: ["alt"], enabled: true },
  });
  let failing = false;
  let refusals: unknown = {};
  const stop = installShortcutDispatcher(target, () => bindings, actions, async (id) => {
    forwarded.push(id);
    if (failing) throw new Error("socket closed");
    return { executed: true };
  }, (id) => refusedBy(refusals, id));
  const errors: string[] = [];
  const original = console.error;
  console.error = (...args: unknown[]) => void errors.push(String(args[0]));
  const press = (key: string, code: string, mods: Partial<KeyboardEventInit>, eventTarget: unknown = null) => {
    const event = Object.assign(new Event("keydown", { cancelable: true }), { key, code, ctrlKey: false, altKey: false, shiftKey: false, metaKey: false, isComposing: false, ...mods });
    if (eventTarget) Object.defineProperty(event, "target", { value: eventTarget });
    target.dispatchEvent(event);
    return event.defaultPrevented;
  };
  const all = { ctrlKey: true, altKey: true, shiftKey: true };
  try {
    assert.equal(press("F", "KeyF", all), true, "focus mode goes to the core and the press stops");
    // A French layout types "p" elsewhere, but the physical key is what counts.
    assert.equal(press("π", "KeyP", all), true);
    assert.equal(press("F", "KeyF", all, { tagName: "INPUT", type: "text" }), false, "ignored in a text field");
    assert.equal(press("F", "KeyF", { ctrlKey: true, altKey: true }), false, "a press with other modifiers matches nothing");
    assert.equal(press("K", "KeyK", { ctrlKey: true, shiftKey: true }), false, "search is the search button's");
    assert.equal(press("4", "Digit4", { altKey: true }), false, "editor actions are the editor's");
    assert.deepEqual(forwarded, ["toggleFocusMode", "createProject"]);
    // The core's dry run refuses New Project (no user yet): the press goes on, the core still hears of it.
    refusals = { createProject: "No user logged in" };
    assert.equal(press("P", "KeyP", all), false);
    assert.deepEqual(forwarded.slice(2), ["createProject"]);
    refusals = {};
    failing = true;
    assert.equal(press("F", "KeyF", all), true);
    await new Promise((resolve) => setImmediate(resolve));
    assert.deepEqual(errors, ["[Shortcuts] Global action toggleFocusMode failed:"], "a failed call is logged, not thrown");
  } finally {
    console.error = original;
    stop();
  }
  assert.equal(isTextField({ tagName: "TEXTAREA" } as never), true);
  assert.equal(isTextField({ tagName: "INPUT", type: "text", readOnly: true } as never), false, "a read-only field is not typed in");
  assert.equal(isTextField({ tagName: "INPUT", type: "checkbox" } as never), false);
  assert.equal(isTextField({ tagName: "DIV" } as never), false);
});
