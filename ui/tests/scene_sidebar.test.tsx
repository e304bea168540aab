import { test } from "node:test";
import assert from "node:assert/strict";
import { renderToStaticMarkup } from "react-dom/server.edge";
import type { SceneSidebarItem, SceneSidebarSceneItem } from "../bridge/api";
import { displayedItems, movedItems, type OptimisticMove } from "../workspace/scenes/optimistic_order";
import { FIRST_ROWS } from "../workspace/scenes/first_rows";
import { SceneList } from "../workspace/scenes/scene_list";
import { SceneRow, type RowHandlers } from "../workspace/scenes/scene_rows";
import type { SceneTexts } from "../workspace/scenes/scene_texts";
import { ServicesContext, type WorkspaceServices } from "../workspace/services";
import { StoreMirror } from "../workspace/store_mirror";
import { StoresContext } from "../workspace/use_store_field";
import { ValueStore } from "../workspace/value_store";

const ids = (items: readonly { id: string }[]) => items.map((i) => i.id).join(" ");
const list = ["o0", "s1", "o1", "s2", "s3"].map((id) => ({ id }));

test("the optimistic move: the dragged row takes the index of the row it was dropped over", () => {
  const cases: [string, string, string][] = [
    ["s3", "s1", "o0 s3 s1 o1 s2"], // upwards: before the row dropped over
    ["s1", "s3", "o0 o1 s2 s3 s1"], // downwards: after it
    ["s1", "o1", "o0 o1 s1 s2 s3"], // past an outline row only
    ["s2", "s2", "o0 s1 o1 s2 s3"], // over itself: nothing
    ["s9", "s1", "o0 s1 o1 s2 s3"], // a row no longer there: nothing
  ];
  for (const [dragged, over, expected] of cases) assert.equal(ids(movedItems(list, dragged, over)), expected, `${dragged} over ${over}`);
  assert.equal(ids(list), "o0 s1 o1 s2 s3", "the store's list itself is left alone");
});

test("the optimistic order lasts until the store's items next change, and a cancelled drag shows the store's order", () => {
  const move: OptimisticMove = { base: list, draggedId: "s3", overId: "s1" };
  assert.equal(ids(displayedItems(list, move)), "o0 s3 s1 o1 s2");
  // The core's answer: a new list (even one in the old order, when nothing moved) replaces it.
  const fromCore = list.map((i) => ({ ...i }));
  assert.equal(ids(displayedItems(fromCore, move)), "o0 s1 o1 s2 s3");
  assert.equal(ids(displayedItems(list, null)), "o0 s1 o1 s2 s3");
});

// ---- which rows show what -----------------------------------------------------------------

// Each text is its name; the texts made from values show them.
const FILLED = new Set(["colorName", "sceneLabel", "outlineLabel", "drag", "placeBefore", "placeAfter"]);
const texts = new Proxy({}, {
  get: (_t, name: string) => FILLED.has(name) ? (...args: unknown[]) => `${name}(${args.join(",")})` : `${name}()`,
}) as unknown as SceneTexts;
const handlers = new Proxy({}, { get: () => () => undefined }) as unknown as RowHandlers;
const services = {
  definitions: { value: new ValueStore({ sceneColors: [{ name: "red", display: "hsl(0 84% 60%)" }, { name: "blue", display: "hsl(217 91% 60%)" }] }) },
} as unknown as WorkspaceServices;

const scene = (over: Partial<SceneSidebarSceneItem> = {}): SceneSidebarSceneItem => ({
  kind: "scene", id: "s1", number: 12, location: "Kitchen", badges: ["INT", "DAY", "FLASHBACK"], excerpt: "Steam rises.",
  color: "red", characters: [{ id: "c1", name: "ANNA", color: "blue" }, { id: "c2", name: "BOB", color: null }],
  notes: [{ id: "n1", content: "Tighten this", color: "yellow" }], ...over,
});

function render(item: SceneSidebarItem, flags: { showNotes?: boolean; active?: boolean; dragging?: boolean } = {}): string {
  return renderToStaticMarkup(
    <ServicesContext.Provider value={services}>
      <SceneRow item={item} texts={texts} handlers={handlers} tabbable active={!!flags.active} dragging={!!flags.dragging}
        dropTarget={false} showNotes={!!flags.showNotes} />
    </ServicesContext.Provider>);
}

test("a scene row: number in the strip, location and badges, excerpt, characters in their colours, a drag handle", () => {
  const html = render(scene());
  assert.match(html, /class="pl-scene-number"[^>]*>12</);
  assert.match(html, /aria-label="sceneStripTip\(\)"/);
  assert.match(html, /--pl-strip-color:var\(--pl-scene-color-red/);
  assert.match(html, /pl-scene-location[^>]*>Kitchen</);
  assert.deepEqual([...html.matchAll(/class="pl-scene-badge"[^>]*>([^<]*)</g)].map((m) => m[1]), ["INT", "DAY", "FLASHBACK"]);
  assert.match(html, /pl-scene-excerpt[^>]*>Steam rises\.</);
  assert.match(html, /--pl-badge-color:var\(--pl-scene-color-blue[^"]*"[^>]*>ANNA</);
  // A character without a colour is drawn in the neutral one.
  assert.match(html, /--pl-badge-color:var\(--pl-scene-color-neutral[^"]*"[^>]*>BOB</);
  assert.match(html, /class="pl-scene-handle"[^>]*aria-label="drag\(sceneLabel\(12,Kitchen\)\)"/);
  assert.doesNotMatch(html, /Tighten this/, "comments only while they are shown");
  assert.doesNotMatch(html, /data-active/);
});

test("a scene row's optional parts: comments while shown, the highlight, half opacity while dragged, nothing for what is missing", () => {
  const shown = render(scene(), { showNotes: true, active: true, dragging: true });
  assert.match(shown, /pl-scene-note-icon[^>]*style="color:var\(--pl-scene-color-yellow[^>]*>.*Tighten this/);
  assert.match(shown, /data-active="true"/);
  assert.match(shown, /data-dragging="true"/);
  const bare = render(scene({ color: null, badges: [], excerpt: "", characters: [], notes: [] }), { showNotes: true });
  assert.doesNotMatch(bare, /pl-strip-color|data-colored/);
  assert.doesNotMatch(bare, /pl-scene-badge|pl-scene-excerpt|pl-scene-characters|pl-scene-notes/);
});

test("an outline row: the strip without number, the level's marks and the title, room for the handle but no handle", () => {
  const html = render({ kind: "outline", id: "o1", level: 2, title: "Act One", color: null });
  assert.match(html, /class="pl-outline-row"/);
  assert.match(html, /aria-label="outlineStripTip\(\)"/);
  assert.doesNotMatch(html, /pl-scene-number|pl-scene-handle"/);
  assert.match(html, /pl-outline-marks[^>]*>##</);
  assert.match(html, /Act One/);
  assert.match(html, /pl-scene-handle-space/);
});

// ---- the list's first frame ---------------------------------------------------------------

function renderList(count: number): string {
  const items = Array.from({ length: count }, (_, i) => scene({ id: `s${i + 1}`, number: i + 1, location: `Place ${i + 1}` }));
  const withApi = { ...services, api: {}, editorCommands: {} } as unknown as WorkspaceServices;
  return renderToStaticMarkup(
    <StoresContext.Provider value={new StoreMirror()}>
      <ServicesContext.Provider value={withApi}>
        <SceneList items={items} activeSceneId={null} showNotes={false} sceneCount={count} />
      </ServicesContext.Provider>
    </StoresContext.Provider>);
}

test("a long list's first frame: the first screen of rows, the room of the rest kept, every row counted; a short list whole", () => {
  const long = renderList(200);
  assert.equal([...long.matchAll(/class="pl-scene-row"/g)].length, FIRST_ROWS);
  assert.match(long, /aria-rowcount="200"/);
  assert.match(long, new RegExp(`class="pl-scene-rows-pending"[^>]*style="--pl-rows-pending:${200 - FIRST_ROWS}"`));
  // No control of a row carries a tooltip or popover of its own: the list's one tooltip reads data-tip.
  assert.equal([...long.matchAll(/data-tip="/g)].length, FIRST_ROWS * 2);
  const short = renderList(FIRST_ROWS - 1);
  assert.equal([...short.matchAll(/class="pl-scene-row"/g)].length, FIRST_ROWS - 1);
  assert.doesNotMatch(short, /pl-scene-rows-pending/);
});
