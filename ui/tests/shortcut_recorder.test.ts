import { test } from "node:test";
import assert from "node:assert/strict";
import type { KeyBinding, RecordedKey, ShortcutKeyPress } from "../bridge/api";
import { bindingsFromStore, setShortcutActions } from "../editor/shortcuts";
import { GlobalActions, installShortcutDispatcher } from "../workspace/shortcut_dispatcher";
import { recordedPress, ShortcutRecorder } from "../workspace/settings/shortcut_recorder";

// The recorder's own part: which field records, when a click ends it, and what the field shows
// from the answers. What each press means (cancel, clear, store, refuse) is the core's
// shortcuts.recordKey, tested there; here its answers come from a list, released one at a time.

const unset: KeyBinding = { key: "", modifiers: [], enabled: false };
const taken = (binding: KeyBinding, label: string): RecordedKey => ({
  outcome: "conflict", recording: true, binding, conflictWith: label,
  message: [{ key: "settings.shortcuts.conflicts.alreadyUsedByPrefix" }, { key: `settings.shortcuts.actions.${label}.label` }, { key: "settings.shortcuts.conflicts.alreadyUsedBySuffix" }],
});
const stored = (binding: KeyBinding): RecordedKey => ({ outcome: "stored", recording: false, binding, conflictWith: null, message: null });
const ignored: RecordedKey = { outcome: "ignored", recording: true, binding: unset, conflictWith: null, message: null };

function scripted() {
  let clock = 0;
  const asked: [string, string][] = [];
  const waiting: ((answer: RecordedKey) => void)[] = [];
  const recorder = new ShortcutRecorder((actionId, press) => {
    asked.push([actionId, press.key]);
    return new Promise((resolve) => waiting.push(resolve));
  }, () => clock);
  const answer = async (value: RecordedKey) => {
    // The recorder sends the next press only once the one before is answered.
    for (let i = 0; i < 5 && waiting.length === 0; i++) await Promise.resolve();
    waiting.shift()!(value);
  };
  return { recorder, asked, answer, advance: (ms: number) => (clock += ms) };
}

const key = (k: string, mods: Partial<ShortcutKeyPress> = {}): ShortcutKeyPress => ({ key: k, ctrlKey: false, altKey: false, shiftKey: false, metaKey: false, ...mods });

test("one field records at a time; pressing it again or a click outside after 100 ms stops it", () => {
  const { recorder, advance } = scripted();
  recorder.fieldPressed("formatHeading");
  assert.equal(recorder.state().actionId, "formatHeading");
  recorder.fieldPressed("formatAction");
  assert.equal(recorder.state().actionId, "formatAction", "another field takes over");
  recorder.fieldPressed("formatAction");
  assert.equal(recorder.state().actionId, null, "its own field again stops");

  recorder.fieldPressed("formatHeading");
  advance(99);
  recorder.pointerDown({ onShortcutField: false, inTextField: false });
  assert.equal(recorder.state().actionId, "formatHeading", "the click that started it is not outside");
  advance(1);
  recorder.pointerDown({ onShortcutField: false, inTextField: true });
  recorder.pointerDown({ onShortcutField: true, inTextField: true });
  assert.equal(recorder.state().actionId, "formatHeading", "text fields and shortcut fields do not stop it");
  recorder.pointerDown({ onShortcutField: false, inTextField: false });
  assert.equal(recorder.state().actionId, null);
});

test("a refused combination shows with its reason until a press is stored", async () => {
  const { recorder, asked, answer } = scripted();
  recorder.fieldPressed("createProject");
  const pressed = { key: "f", modifiers: ["ctrl", "alt", "shift"], enabled: true } satisfies KeyBinding;
  const first = recorder.key(key("f", { ctrlKey: true, altKey: true, shiftKey: true }));
  await answer(taken(pressed, "toggleFocusMode"));
  await first;
  assert.equal(recorder.state().actionId, "createProject", "still recording");
  assert.deepEqual(recorder.state().refused?.binding, pressed);
  assert.deepEqual(recorder.state().refused?.message[1], { key: "settings.shortcuts.actions.toggleFocusMode.label" });

  const modifierAlone = recorder.key(key("Control", { ctrlKey: true }));
  await answer(ignored);
  await modifierAlone;
  assert.deepEqual(recorder.state().refused?.binding, pressed, "a modifier alone leaves the field as it was");

  const last = recorder.key(key("j", { ctrlKey: true, altKey: true, shiftKey: true }));
  await answer(stored({ key: "j", modifiers: ["ctrl", "alt", "shift"], enabled: true }));
  await last;
  assert.deepEqual(recorder.state(), { actionId: null, refused: null });
  assert.deepEqual(asked, [["createProject", "f"], ["createProject", "Control"], ["createProject", "j"]]);
  await recorder.key(key("x"));
  assert.equal(asked.length, 3, "no recording, nothing sent");
});

test("presses are answered in order and an ended recording's answers are dropped", async () => {
  const { recorder, asked, answer } = scripted();
  recorder.fieldPressed("formatBold");
  const a = recorder.key(key("t", { ctrlKey: true }));
  const b = recorder.key(key("Escape"));
  await new Promise((resolve) => setImmediate(resolve));
  assert.deepEqual(asked, [["formatBold", "t"]], "the second waits for the first");
  recorder.stop();
  recorder.fieldPressed("formatItalic");
  await answer({ outcome: "reserved", recording: true, binding: { key: "t", modifiers: ["ctrl"], enabled: true }, conflictWith: null, message: [{ key: "settings.shortcuts.conflicts.reservedByBrowser" }] });
  await a;
  await b;
  assert.deepEqual(recorder.state(), { actionId: "formatItalic", refused: null }, "the earlier field's refusal is not shown on this one");
  assert.deepEqual(asked, [["formatBold", "t"]], "the press made for the ended recording is not sent");
});

test("letters and digits are recorded by physical key, other keys by name", () => {
  const cases: [Partial<KeyboardEvent>, string][] = [
    [{ key: "a", code: "KeyQ" }, "q"],            // AZERTY
    [{ key: "&", code: "Digit1" }, "1"],          // AZERTY digit row, no Shift
    [{ key: "ф", code: "KeyA" }, "a"],            // Russian
    [{ key: "H", code: "KeyH", shiftKey: true }, "h"],
    [{ key: "Enter", code: "Enter" }, "Enter"],
    [{ key: "F5", code: "F5" }, "F5"],
    [{ key: "Escape", code: "Escape" }, "Escape"],
    [{ key: "Control", code: "ControlLeft", ctrlKey: true }, "Control"],
  ];
  for (const [event, expected] of cases) {
    const press = recordedPress({ ctrlKey: false, altKey: false, shiftKey: false, metaKey: false, ...event });
    assert.equal(press.key, expected, JSON.stringify(event));
  }
  assert.deepEqual(recordedPress({ key: "1", code: "Digit1", ctrlKey: true, altKey: true, shiftKey: false, metaKey: true }),
    { key: "1", ctrlKey: true, altKey: true, shiftKey: false, metaKey: true });
});

test("while a field records, the global dispatcher hands it every press and runs no action", () => {
  setShortcutActions([{ id: "toggleFocusMode", scope: "global", category: "ui", globalDispatch: true, labelKey: "", descriptionKey: "" }]);
  const bindings = bindingsFromStore({ toggleFocusMode: { key: "f", modifiers: ["ctrl", "alt", "shift"], enabled: true } });
  const target = new EventTarget();
  const actions = new GlobalActions();
  let toggled = 0;
  const stop = installShortcutDispatcher(target, () => bindings, actions, async () => ((toggled += 1), { executed: true }));
  let laterListener = 0;
  target.addEventListener("keydown", () => (laterListener += 1), true);
  const captured: string[] = [];
  const press = (targetTag?: string) => {
    const event = Object.assign(new Event("keydown", { cancelable: true }), { key: "F", code: "KeyF", ctrlKey: true, altKey: true, shiftKey: true, metaKey: false, isComposing: false });
    if (targetTag) Object.defineProperty(event, "target", { value: { tagName: targetTag, type: "text" } });
    target.dispatchEvent(event);
    return event.defaultPrevented;
  };
  try {
    const release = actions.captureKeys((e) => captured.push(e.code));
    assert.equal(press(), true);
    assert.equal(press("INPUT"), true, "a text field's presses too");
    assert.deepEqual([toggled, laterListener, captured], [0, 0, ["KeyF", "KeyF"]]);
    release();
    assert.equal(press(), true);
    assert.deepEqual([toggled, laterListener], [1, 1], "released, the binding triggers its action again");
  } finally {
    stop();
  }
});
