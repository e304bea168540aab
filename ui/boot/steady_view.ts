// Keeps the script's text still while the editor changes hands: from the first screen's place to
// the workspace's layout, and from the first screen's blocks to the whole document (where the
// blocks above the first screen come in). The block at the top of the view is noted with its
// place on screen, and put back there after each change.

import type { EditorController } from "../editor/editor_controller";
import type { BlockKey } from "../editor/protocol";

export class SteadyView {
  private anchor: { key: BlockKey; top: number } | null = null;
  private readonly events = new AbortController();

  constructor(private readonly editor: EditorController, private readonly scroller: HTMLElement) {
    // The writer may scroll the first screen: the block then at the top is the one kept.
    scroller.addEventListener("scroll", () => this.mark(), { passive: true, signal: this.events.signal });
  }

  /** Notes the first block whose lower edge is inside the view, and where it is on screen. */
  mark(): void {
    const top = this.scroller.getBoundingClientRect().top;
    for (const el of this.editor.root.querySelectorAll<HTMLElement>(":scope > [data-key]")) {
      const box = el.getBoundingClientRect();
      if (box.bottom <= top) continue;
      this.anchor = { key: Number(el.dataset.key) as BlockKey, top: box.top };
      return;
    }
  }

  /** Puts the noted block back where it was on screen. */
  restore(): void {
    const anchor = this.anchor;
    if (!anchor) return;
    const view = this.editor.view;
    let el = view.element(anchor.key);
    if (!el) {
      const index = view.indexOf(anchor.key);
      if (index < 0) return;
      view.scrollToIndex(index);
      el = view.element(anchor.key);
    }
    if (!el) return;
    const shift = el.getBoundingClientRect().top - anchor.top;
    if (shift !== 0) this.scroller.scrollTop += shift;
  }

  /** Stops following the writer's scrolling; the editor keeps its scroll position from here. */
  stop(): void {
    this.events.abort();
  }
}
