import { test } from "node:test";
import assert from "node:assert/strict";
import { titlePageKeyAction, type TitlePageKeyAction, type TitlePageKeyPlace, type TitlePageKeyPress } from "../workspace/title_page/title_page_keys";

const press = (combo: string, extra: Partial<TitlePageKeyPress> = {}): TitlePageKeyPress => {
  const parts = combo.split("+");
  const key = parts.pop()!;
  return {
    key, shiftKey: parts.includes("Shift"), ctrlKey: parts.includes("Ctrl"), altKey: parts.includes("Alt"), metaKey: parts.includes("Meta"),
    defaultPrevented: false, isComposing: false, ...extra,
  };
};

test("the title page panel's keys: the bar, the panel's area, its fields and the rest of the window", () => {
  const cases: [string, TitlePageKeyPress, TitlePageKeyPlace, boolean, TitlePageKeyAction][] = [
    ["Down on the collapsed bar expands", press("ArrowDown"), "bar", true, "toggle"],
    ["Down on the expanded bar collapses", press("ArrowDown"), "bar", false, "toggle"],
    ["Enter on the bar is the button's own press", press("Enter"), "bar", true, null],
    ["Space on the bar is the button's own press", press(" "), "bar", false, null],
    ["Down elsewhere in the collapsed panel expands", press("ArrowDown"), "panel", true, "expand"],
    ["Down elsewhere in the expanded panel does nothing", press("ArrowDown"), "panel", false, null],
    ["Escape on the expanded bar collapses", press("Escape"), "bar", false, "collapse"],
    ["Escape in the editor collapses the expanded panel", press("Escape"), "outside", false, "collapse"],
    ["Escape with the panel collapsed does nothing", press("Escape"), "outside", true, null],
    ["Escape in a field stays in the field", press("Escape"), "field", false, null],
    ["Down in a field stays in the field", press("ArrowDown"), "field", true, null],
    ["Escape another handler took (a list, a dialog) is theirs", press("Escape", { defaultPrevented: true }), "outside", false, null],
    ["Escape ending a composition is the composition's", press("Escape", { isComposing: true }), "outside", false, null],
    ["Shift+Escape is not Escape", press("Shift+Escape"), "outside", false, null],
    ["Ctrl+Down on the bar is not Down", press("Ctrl+ArrowDown"), "bar", true, null],
    ["Down outside the panel does nothing", press("ArrowDown"), "outside", true, null],
  ];
  for (const [name, key, place, collapsed, expected] of cases) {
    assert.equal(titlePageKeyAction(key, place, collapsed), expected, name);
  }
});
