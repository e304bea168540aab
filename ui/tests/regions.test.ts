import { test } from "node:test";
import assert from "node:assert/strict";
import { nextRegion } from "../workspace/regions";

// Regions stand in as objects that contain the elements named in them.
const region = (name: string, ...inside: string[]) => ({ name, contains: (el: unknown) => el === name || inside.includes(el as string) }) as unknown as HTMLElement;

test("F6 goes to the next region and round again, Shift+F6 back; from outside every region to the first or last", () => {
  const regions = [region("sidebar", "tree-row"), region("toolbar"), region("editor", "editor-root"), region("formatting")];
  const name = (r: HTMLElement | null) => (r as unknown as { name: string } | null)?.name;
  const cases: [string | null, boolean, string][] = [
    ["tree-row", false, "toolbar"],
    ["editor-root", false, "formatting"],
    ["formatting", false, "sidebar"],
    ["tree-row", true, "formatting"],
    ["editor-root", true, "toolbar"],
    [null, false, "sidebar"],
    ["dialog-button", true, "formatting"],
  ];
  for (const [active, backwards, expected] of cases) {
    assert.equal(name(nextRegion(regions, active as unknown as Element, backwards)), expected, `${active} ${backwards ? "back" : "on"}`);
  }
  assert.equal(nextRegion([], null, false), null);
});
