// The outline heading last scrolled past, pinned at the top of the editor's scroll area while
// outline headings are shown: among the outline headings whose top lies above the top of the
// view, the lowest. Tops come from the DOM for drawn headings and from the height map for the
// rest. The set of headings is rescanned on the frame after a document change; the choice is
// checked again on every frame in which the editor scrolls. Clicking the copy scrolls its heading
// to 32 px below the top.

import type { DocumentView } from "./document_view";
import { blockText, type BlockKey } from "./protocol";
import type { BlockScroller } from "./scene_navigation";

/** How far below the top of the view a clicked pinned heading comes to stand. */
export const PINNED_CLICK_MARGIN_PX = 32;

export class PinnedOutline {
  private readonly holder: HTMLElement;
  private readonly copy: HTMLElement;
  private headings: number[] = [];
  private pinned: BlockKey | null = null;
  private enabled = false;
  private visible = true;
  private scanQueued = false;
  private checkQueued = false;
  private disposed = false;
  private readonly onScroll = () => this.queueCheck();

  constructor(private readonly view: DocumentView, private readonly scroller: HTMLElement, private readonly root: HTMLElement, private readonly blocks: BlockScroller,
    private readonly colorOf: (key: BlockKey) => string) {
    // A sticky holder of no height before the document: the copy floats over the text without
    // taking room in it.
    this.holder = document.createElement("div");
    this.holder.className = "pl-pinned-outline-holder";
    this.copy = document.createElement("div");
    this.copy.className = "pl-pinned-outline";
    this.copy.setAttribute("aria-hidden", "true");
    this.copy.hidden = true;
    this.copy.addEventListener("click", () => {
      if (this.pinned !== null) void this.blocks.scrollToTop(this.pinned, PINNED_CLICK_MARGIN_PX);
    });
    this.holder.appendChild(this.copy);
    scroller.insertBefore(this.holder, root);
    scroller.addEventListener("scroll", this.onScroll, { passive: true });
  }

  /** Begins following the scroll (the editor has been shown a moment). */
  start(): void {
    this.enabled = true;
    this.documentChanged();
  }

  dispose(): void {
    this.disposed = true;
    this.scroller.removeEventListener("scroll", this.onScroll);
    this.holder.remove();
  }

  setVisible(visible: boolean): void {
    this.visible = visible;
    this.queueCheck();
  }

  /** The document changed: its outline headings are found again on the next frame. */
  documentChanged(): void {
    if (!this.enabled || this.scanQueued) return;
    this.scanQueued = true;
    requestAnimationFrame(() => {
      this.scanQueued = false;
      if (this.disposed) return;
      this.headings = [];
      for (let i = 0; i < this.view.blockCount; i++) {
        const block = this.view.blockAt(i);
        if (block?.type === "outline" && [1, 2, 3].includes(block.outlineLevel as number)) this.headings.push(i);
      }
      this.check();
    });
  }

  /** The headings' colours changed. */
  refresh(): void {
    this.queueCheck();
  }

  private queueCheck(): void {
    if (!this.enabled || this.checkQueued) return;
    this.checkQueued = true;
    requestAnimationFrame(() => {
      this.checkQueued = false;
      if (!this.disposed) this.check();
    });
  }

  /** The heading's top in the scroller's content coordinates. */
  private topOf(index: number): number {
    const key = this.view.keyAt(index);
    const el = key === undefined ? undefined : this.view.element(key);
    if (el?.isConnected) return el.getBoundingClientRect().top - this.scroller.getBoundingClientRect().top + this.scroller.scrollTop;
    return this.root.offsetTop + this.view.heights.offsetOf(index);
  }

  private check(): void {
    let chosen: number | null = null;
    if (this.visible) {
      const top = this.scroller.scrollTop;
      for (const index of this.headings) {
        if (this.topOf(index) < top) chosen = index;
        else break;
      }
    }
    const key = chosen === null ? null : this.view.keyAt(chosen) ?? null;
    const block = key === null ? undefined : this.view.block(key);
    if (key === null || !block) {
      this.pinned = null;
      this.copy.hidden = true;
      return;
    }
    this.pinned = key;
    const level = block.outlineLevel as number;
    const className = `pl-pinned-outline pl-outline pl-outline-${level}`;
    if (this.copy.className !== className) this.copy.className = className;
    const text = blockText(block);
    if (this.copy.textContent !== text) this.copy.textContent = text;
    const color = this.colorOf(key);
    if (this.copy.style.getPropertyValue("--pl-outline-color") !== color) {
      if (color) this.copy.style.setProperty("--pl-outline-color", color);
      else this.copy.style.removeProperty("--pl-outline-color");
    }
    const size = this.root.style.getPropertyValue("--pl-font-size");
    if (this.copy.style.getPropertyValue("--pl-font-size") !== size) this.copy.style.setProperty("--pl-font-size", size);
    this.copy.hidden = false;
  }
}
