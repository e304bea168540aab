import { test } from "node:test";
import assert from "node:assert/strict";
import { HeightMap } from "../editor/height_map";
import { offsetFromHeights, PAGE_GAP_PX, PAGE_PADDING_PX, PageView, type PageStart, type PageStarts, type PageSurface, type Separator } from "../editor/page_view";

/** Frames run only when the test says so. */
class Frames {
  private queue: (() => void)[] = [];
  request = (fn: () => void) => {
    this.queue.push(fn);
  };
  get pending(): number {
    return this.queue.length;
  }
  run(count = 1): void {
    for (let i = 0; i < count; i++) {
      const now = this.queue;
      this.queue = [];
      for (const fn of now) fn();
    }
  }
}

const CONTENT_TOP = 32;

/** Blocks 1..n of height 20 in a real height map; marking gives a block the page-start gap there. */
class FakeSurface implements PageSurface {
  readonly heights = new HeightMap();
  readonly marks: string[] = [];
  draws: Separator[][] = [];
  reads = 0;
  starts: PageStart[] = [];
  constructor(blocks: number) {
    this.heights.reset(new Array<number>(blocks).fill(20));
  }
  mark(key: number, on: boolean): void {
    this.marks.push(`${on ? "+" : "-"}${key}`);
    this.heights.setExtra(key - 1, on ? PAGE_GAP_PX + PAGE_PADDING_PX : 0);
  }
  separatorOffset(key: number): number | null {
    return key >= 1 && key <= this.heights.length ? offsetFromHeights(this, key - 1, CONTENT_TOP) : null;
  }
  draw(separators: readonly Separator[]): void {
    this.draws.push([...separators]);
  }
  read(): Promise<PageStarts> {
    this.reads++;
    return Promise.resolve({ starts: this.starts });
  }
  get drawn(): Separator[] | undefined {
    return this.draws.at(-1);
  }
}

const starts = (...list: [number, number, boolean?][]): PageStarts => ({ starts: list.map(([key, page, manual]) => ({ key, page, manual: manual ?? false })) });
const settle = () => new Promise((resolve) => setImmediate(resolve));

function enabledView(blocks = 10) {
  const frames = new Frames();
  const surface = new FakeSurface(blocks);
  const view = new PageView(surface, frames.request);
  return { frames, surface, view };
}

test("starts are applied once per frame, the latest of a burst, touching only blocks whose status changes", async () => {
  const { frames, surface, view } = enabledView();
  view.setEnabled(true);
  frames.run(2);
  await settle();
  surface.marks.length = 0;
  view.receive(starts([3, 2]));
  view.receive(starts([5, 2]));
  view.receive(starts([4, 2], [8, 3, true]));
  assert.deepEqual(surface.marks, [], "nothing before the frame");
  frames.run();
  assert.deepEqual(surface.marks, ["+4", "+8"], "only the latest starts of the burst");
  frames.run(2);
  // Block 8's gap begins after 7 blocks of 20 px and block 4's gap.
  assert.deepEqual(surface.drawn?.map((s) => [s.key, s.page, s.manual, s.offset]), [
    [4, 2, false, CONTENT_TOP + 3 * 20],
    [8, 3, true, CONTENT_TOP + 7 * 20 + PAGE_GAP_PX + PAGE_PADDING_PX],
  ]);

  surface.marks.length = 0;
  view.receive(starts([4, 2], [9, 3, true]));
  frames.run();
  assert.deepEqual(surface.marks, ["-8", "+9"], "block 4 keeps its spacing untouched");
  surface.marks.length = 0;
  frames.run(2);
  view.receive(starts([9, 2]));
  frames.run();
  assert.deepEqual(surface.marks, ["-4"]);
  // Nothing new to lay out: positioned in the same frame, page numbers as the core says.
  assert.deepEqual(surface.drawn?.map((s) => [s.key, s.page, s.offset]), [[9, 2, CONTENT_TOP + 8 * 20]]);
  assert.equal(view.isBusy, false);
});

test("new spacing settles for two frames; starts arriving meanwhile are applied afterwards, not dropped", async () => {
  const { frames, surface, view } = enabledView();
  view.setEnabled(true);
  frames.run(2);
  await settle();
  view.receive(starts([2, 2]));
  frames.run();
  assert.equal(view.isBusy, true);
  const drawsBefore = surface.draws.length;
  view.receive(starts([6, 2]));
  frames.run();
  assert.equal(surface.draws.length, drawsBefore, "no separators while the layout settles");
  assert.ok(!surface.marks.includes("+6"), "the later starts wait for the busy calculation");
  frames.run();
  assert.deepEqual(surface.drawn?.map((s) => s.key), [2]);
  assert.equal(view.isBusy, false);
  frames.run(3);
  assert.deepEqual(surface.drawn?.map((s) => s.key), [6]);
  assert.deepEqual(surface.marks.slice(-2), ["-2", "+6"]);
});

test("switching on reads the core's starts after two frames; off takes every mark and separator away; on again gives the same", async () => {
  const { frames, surface, view } = enabledView();
  surface.starts = starts([3, 2], [7, 4, true]).starts;
  view.receive(starts([5, 2]));
  frames.run(3);
  assert.deepEqual([surface.marks, surface.reads], [[], 0], "off: starts are ignored and nothing is read");

  view.setEnabled(true);
  frames.run();
  assert.equal(surface.reads, 0);
  frames.run();
  assert.equal(surface.reads, 1);
  await settle();
  frames.run(3);
  const first = surface.drawn;
  assert.deepEqual(first?.map((s) => [s.key, s.page, s.manual]), [[3, 2, false], [7, 4, true]]);

  view.receive(starts([4, 2]));
  view.setEnabled(false);
  frames.run(3);
  assert.deepEqual(surface.drawn, []);
  assert.deepEqual(surface.marks.filter((m) => m.startsWith("-")).sort(), ["-3", "-7"]);
  assert.equal(surface.heights.total(), 10 * 20, "no gap left in the height map");
  assert.ok(!surface.marks.includes("+4"), "a frame queued before switching off does nothing");

  view.setEnabled(true);
  frames.run(2);
  await settle();
  frames.run(3);
  assert.deepEqual(surface.drawn, first);
});

test("a read answered after switching off is not applied", async () => {
  const { frames, surface, view } = enabledView();
  surface.starts = starts([3, 2]).starts;
  view.setEnabled(true);
  frames.run(2);
  view.setEnabled(false);
  await settle();
  frames.run(3);
  assert.deepEqual(surface.marks, []);
});

test("scrolling and resizing reposition at the next frame, once, without applying starts again", async () => {
  const { frames, surface, view } = enabledView();
  view.setEnabled(true);
  frames.run(2);
  await settle();
  view.receive(starts([5, 2]));
  frames.run(3);
  const marks = surface.marks.length;
  const draws = surface.draws.length;
  // A block above the start was measured taller (it came into the DOM).
  surface.heights.set(1, 50);
  view.scheduleReposition();
  view.scheduleReposition();
  view.documentChanged();
  assert.equal(surface.draws.length, draws);
  frames.run();
  assert.equal(surface.draws.length, draws + 1);
  assert.equal(surface.marks.length, marks);
  assert.deepEqual(surface.drawn?.map((s) => s.offset), [CONTENT_TOP + 3 * 20 + 50]);
  assert.equal(surface.reads, 1);
});

test("starts whose block the page does not hold draw no separator; offsets never go above 0", async () => {
  const frames = new Frames();
  const surface = new FakeSurface(4);
  surface.separatorOffset = (key) => (key === 99 ? null : key === 1 ? -40 : 100);
  const view = new PageView(surface, frames.request);
  view.setEnabled(true);
  frames.run(2);
  await settle();
  view.receive(starts([1, 2], [99, 3], [3, 4]));
  frames.run(3);
  assert.deepEqual(surface.drawn?.map((s) => [s.key, s.offset]), [[1, 0], [3, 100]]);
});
