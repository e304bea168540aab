// Smooth scrolling of one block to a place near the top of the editor's view, for blocks in the
// DOM or not: the goal is read from the height map (estimates for blocks never drawn), and once
// the scroll has settled the block, now drawn and measured, is put exactly in place.

import type { DocumentView } from "./document_view";
import type { BlockKey } from "./protocol";

/** How long a block the core named may take to reach the page (another script being opened). */
const BLOCK_WAIT_MS = 3000;
/** A smooth scroll has settled when the position stays the same for this many frames. */
const SETTLED_FRAMES = 3;
const SCROLL_LIMIT_MS = 2000;

export class BlockScroller {
  private run = 0;

  constructor(private readonly view: DocumentView, private readonly scroller: HTMLElement, private readonly root: HTMLElement) {}

  /**
   * Where the scroller's top must be for the block at `index` to stand `margin` px below it
   * ("centre": at the vertical centre of the view).
   */
  private goal(index: number, place: number | "centre"): number {
    const key = this.view.keyAt(index);
    const el = key === undefined ? undefined : this.view.element(key);
    const height = el?.isConnected ? el.getBoundingClientRect().height : this.view.heights.height(index);
    const margin = place === "centre" ? Math.max(0, (this.scroller.clientHeight - height) / 2) : place;
    if (el?.isConnected) {
      const delta = el.getBoundingClientRect().top - this.scroller.getBoundingClientRect().top;
      return Math.max(0, this.scroller.scrollTop + delta - margin);
    }
    return Math.max(0, this.root.offsetTop + this.view.heights.offsetOf(index) - margin);
  }

  /** Waits until the document holds `key` (a document being loaded), then scrolls it to `margin` px below the top. */
  /**
   * `farJump`: a goal further than one view's height away is reached at once instead of smoothly
   * (a far smooth scroll takes over a second to show its block).
   */
  async scrollToTop(key: BlockKey, margin: number | "centre" = 0, { farJump = false } = {}): Promise<boolean> {
    const run = ++this.run;
    const deadline = performance.now() + BLOCK_WAIT_MS;
    while (this.view.indexOf(key) < 0) {
      if (performance.now() > deadline || run !== this.run) return false;
      await nextFrame();
    }
    const top = this.goal(this.view.indexOf(key), margin);
    const far = farJump && Math.abs(top - this.scroller.scrollTop) > this.scroller.clientHeight;
    this.scroller.scrollTo({ top, behavior: far ? "instant" : "smooth" });
    if (far) {
      // One frame draws and measures the blocks around the goal; the end is then put exactly.
      await nextFrame();
      if (run !== this.run) return true;
      const index = this.view.indexOf(key);
      if (index < 0) return false;
      this.scroller.scrollTop = this.goal(index, margin);
      return true;
    }
    // The estimates of the blocks passed on the way are replaced by measurements: correct the end.
    const started = performance.now();
    let last = -1;
    let still = 0;
    while (run === this.run && performance.now() - started < SCROLL_LIMIT_MS) {
      await nextFrame();
      const top = this.scroller.scrollTop;
      still = Math.abs(top - last) < 0.5 ? still + 1 : 0;
      last = top;
      if (still >= SETTLED_FRAMES) break;
    }
    if (run !== this.run) return true;
    const index = this.view.indexOf(key);
    if (index < 0) return false;
    const goal = this.goal(index, margin);
    if (Math.abs(goal - this.scroller.scrollTop) > 1) this.scroller.scrollTop = goal;
    return true;
  }

  /** Gives up a scroll under way (the writer scrolled another way, the editor went). */
  cancel(): void {
    this.run++;
  }
}

const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));
