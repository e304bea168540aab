// The pointer over the editor in commenting mode: which block is hovered (for the "Add comment"
// button beside it) and which comment mark the pointer rests on (for the preview card), with the
// grace of 100 ms that lets the pointer travel from the text to the button or the card. A click on
// a mark is reported and goes no further. Only a real move of the pointer shows anything: a
// scroll hides the button and the card at once, and the text scrolling under a still pointer
// brings nothing up. The views that draw the button and the card read the state from here and
// never touch the editor's DOM.

import type { BlockKey } from "./protocol";

/** A rectangle in window coordinates, copied when the state was taken. */
export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export interface HoveredBlock {
  key: BlockKey;
  rect: Box;
  /** The block's first comment mark, if it holds one. */
  firstMark: Box | null;
}

export interface RestingMark {
  markId: string;
  rect: Box;
}

export interface CommentPointerState {
  block: HoveredBlock | null;
  mark: RestingMark | null;
}

/** How long the button and the card stay after the pointer left them and their text. */
export const COMMENT_HOVER_GRACE_MS = 100;

const HOVERABLE_BLOCK = ".pl-script, .pl-outline, .pl-paragraph";

function box(el: Element): Box {
  const r = el.getBoundingClientRect();
  return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
}

export class CommentPointer {
  private state: CommentPointerState = { block: null, mark: null };
  private readonly listeners = new Set<(state: CommentPointerState) => void>();
  private enabled = false;
  private boxOpen = false;
  private last: { x: number; y: number } | null = null;
  private blockElement: HTMLElement | null = null;
  private markElement: HTMLElement | null = null;
  private onButton = false;
  private onCard = false;
  private blockTimer: ReturnType<typeof setTimeout> | null = null;
  private markTimer: ReturnType<typeof setTimeout> | null = null;
  private shaded: BlockKey | null = null;
  private readonly events = new AbortController();
  /** A click on a comment mark in commenting mode. */
  onMarkClick: ((mark: RestingMark) => void) | null = null;

  constructor(scroller: HTMLElement, private readonly root: HTMLElement) {
    const options = { signal: this.events.signal };
    root.addEventListener("pointermove", (e) => this.moved(e), options);
    root.addEventListener("pointerleave", () => this.leftText(), options);
    scroller.addEventListener("scroll", () => this.hideAll(), { ...options, passive: true });
    // Capture: the editor's own click handling does not see a click that opened a comment.
    root.addEventListener("click", (e) => this.clicked(e), { ...options, capture: true });
  }

  get current(): CommentPointerState {
    return this.state;
  }

  subscribe(listener: (state: CommentPointerState) => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  /** Commenting mode: marks are highlighted and the hover aids work only while it is on. */
  setEnabled(on: boolean): void {
    this.enabled = on;
    this.root.classList.toggle("pl-commenting", on);
    if (!on) this.hideAll();
  }

  /** While the comment box is open neither the button nor the card is shown. */
  setBoxOpen(open: boolean): void {
    this.boxOpen = open;
    if (open) this.hideAll();
    if (!open) this.shade(null);
  }

  /** The pointer entered (true) or left (false) the button or the card. */
  keep(what: "button" | "card", inside: boolean): void {
    if (what === "button") {
      this.onButton = inside;
      if (inside) this.cancel("block");
      else if (!this.blockElement) this.hideLater("block");
    } else {
      this.onCard = inside;
      if (inside) this.cancel("mark");
      else if (!this.markElement) this.hideLater("mark");
    }
  }

  /** Shades the block a new comment is written for while the box is open (null: none). */
  shade(key: BlockKey | null): void {
    if (this.shaded !== null) this.root.querySelector(`[data-key="${this.shaded}"]`)?.classList.remove("pl-comment-target");
    this.shaded = key;
    if (key !== null) this.root.querySelector(`[data-key="${key}"]`)?.classList.add("pl-comment-target");
  }

  dispose(): void {
    this.events.abort();
    this.cancel("block");
    this.cancel("mark");
    this.listeners.clear();
  }

  private moved(e: PointerEvent): void {
    // The same place again is no move (a browser repeats the last position after a scroll).
    if (this.last && this.last.x === e.clientX && this.last.y === e.clientY) return;
    this.last = { x: e.clientX, y: e.clientY };
    if (!this.enabled || this.boxOpen) return;
    const target = e.target instanceof Element ? e.target : null;
    const block = target?.closest<HTMLElement>("[data-key]") ?? null;
    const hoverable = block && this.root.contains(block) && block.matches(HOVERABLE_BLOCK) ? block : null;
    if (hoverable) {
      this.cancel("block");
      if (hoverable !== this.blockElement) {
        this.blockElement = hoverable;
        const mark = hoverable.querySelector(".pl-comment");
        this.set({ block: { key: Number(hoverable.dataset.key), rect: box(hoverable), firstMark: mark ? box(mark) : null } });
      }
    } else if (this.blockElement) {
      this.blockElement = null;
      this.hideLater("block");
    }
    const mark = target?.closest<HTMLElement>(".pl-comment") ?? null;
    if (mark && this.root.contains(mark)) {
      this.cancel("mark");
      if (mark !== this.markElement) {
        this.markElement = mark;
        this.set({ mark: { markId: mark.dataset.commentId ?? "", rect: box(mark) } });
      }
    } else if (this.markElement) {
      this.markElement = null;
      this.hideLater("mark");
    }
  }

  private leftText(): void {
    if (this.blockElement) {
      this.blockElement = null;
      this.hideLater("block");
    }
    if (this.markElement) {
      this.markElement = null;
      this.hideLater("mark");
    }
  }

  private clicked(e: MouseEvent): void {
    if (!this.enabled || e.button !== 0) return;
    const mark = e.target instanceof Element ? e.target.closest<HTMLElement>(".pl-comment") : null;
    if (!mark || !this.root.contains(mark) || !this.onMarkClick) return;
    e.stopPropagation();
    this.onMarkClick({ markId: mark.dataset.commentId ?? "", rect: box(mark) });
  }

  private hideAll(): void {
    this.cancel("block");
    this.cancel("mark");
    this.blockElement = null;
    this.markElement = null;
    this.onButton = false;
    this.onCard = false;
    if (this.state.block || this.state.mark) this.set({ block: null, mark: null });
  }

  private hideLater(what: "block" | "mark"): void {
    this.cancel(what);
    const timer = setTimeout(() => {
      if (what === "block") {
        this.blockTimer = null;
        if (!this.onButton && !this.blockElement) this.set({ block: null });
      } else {
        this.markTimer = null;
        if (!this.onCard && !this.markElement) this.set({ mark: null });
      }
    }, COMMENT_HOVER_GRACE_MS);
    if (what === "block") this.blockTimer = timer;
    else this.markTimer = timer;
  }

  private cancel(what: "block" | "mark"): void {
    const timer = what === "block" ? this.blockTimer : this.markTimer;
    if (timer !== null) clearTimeout(timer);
    if (what === "block") this.blockTimer = null;
    else this.markTimer = null;
  }

  private set(change: Partial<CommentPointerState>): void {
    this.state = { ...this.state, ...change };
    for (const listener of this.listeners) listener(this.state);
  }
}
