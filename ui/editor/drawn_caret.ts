// The editor's own caret: a 2 px bar with a blue gradient, blinking with a 0.5 s period, drawn at
// the caret rectangle of a collapsed selection while the editor has the keyboard focus. On an empty
// line, where the browser gives no rectangle, it is placed from the block's alignment instead.

export interface CaretBox {
  left: number;
  top: number;
  height: number;
}

/** Where the caret goes on an empty line of a block, in viewport coordinates. */
export function emptyLineCaret(blockRect: DOMRect, style: CSSStyleDeclaration, lineTop: number): CaretBox {
  const fontSize = parseFloat(style.fontSize);
  const height = Number.isFinite(fontSize) && fontSize > 0 ? fontSize * 1.2 : 20;
  const lineHeight = parseFloat(style.lineHeight);
  const line = Number.isFinite(lineHeight) && lineHeight > 0 ? lineHeight : height;
  const border = (name: string) => parseFloat(style.getPropertyValue(name)) || 0;
  const paddingLeft = blockRect.left + border("border-left-width") + border("padding-left");
  const paddingRight = blockRect.right - border("border-right-width") - border("padding-right");
  const align = style.textAlign;
  const rtl = style.direction === "rtl";
  let left = paddingLeft;
  if (align === "center" || align === "-webkit-center") left = (paddingLeft + paddingRight) / 2;
  else if (align === "right" || (align === "end" && !rtl) || (align === "start" && rtl)) left = paddingRight - 2;
  return { left, top: lineTop + (line - height) / 2, height };
}

const BLINK_PERIOD_MS = 500;

export class DrawnCaret {
  readonly element: HTMLElement;
  private pendingFrames = 0;
  private blinkTimer: ReturnType<typeof setTimeout> | null = null;
  private frameRequested = false;
  private disposed = false;
  private readonly onScroll = () => this.update();

  constructor(private readonly scroller: HTMLElement, private readonly root: HTMLElement) {
    this.element = document.createElement("div");
    this.element.className = "pl-caret";
    this.element.setAttribute("aria-hidden", "true");
    this.element.hidden = true;
    scroller.appendChild(this.element);
    scroller.addEventListener("scroll", this.onScroll, { passive: true });
  }

  /** Removes the caret, its listener and its timers. */
  dispose(): void {
    this.disposed = true;
    this.scroller.removeEventListener("scroll", this.onScroll);
    if (this.blinkTimer !== null) clearTimeout(this.blinkTimer);
    this.blinkTimer = null;
    this.element.remove();
  }

  /** Repositions at the next displayed frame (measuring now would force a layout mid-event). */
  schedule(): void {
    this.updateForFrames(1);
  }

  /** Repositions on each of the next `frames` displayed frames (layout is still settling). */
  updateForFrames(frames: number): void {
    this.pendingFrames = Math.max(this.pendingFrames, frames);
    this.requestFrame();
  }

  private requestFrame(): void {
    if (this.frameRequested || this.disposed) return;
    this.frameRequested = true;
    requestAnimationFrame(() => {
      this.frameRequested = false;
      if (this.disposed) return;
      this.update();
      if (--this.pendingFrames > 0) this.requestFrame();
    });
  }

  update(): void {
    const box = this.compute();
    if (!box) {
      this.element.hidden = true;
      return;
    }
    const scrollerRect = this.scroller.getBoundingClientRect();
    const left = box.left - scrollerRect.left + this.scroller.scrollLeft;
    const top = box.top - scrollerRect.top + this.scroller.scrollTop;
    const transform = `translate(${Math.round(left * 10) / 10}px, ${Math.round(top * 10) / 10}px)`;
    const moved = this.element.style.transform !== transform || this.element.hidden;
    this.element.style.transform = transform;
    this.element.style.height = `${box.height}px`;
    this.element.hidden = false;
    if (moved) this.restartBlink();
  }

  /**
   * The caret stays solid while it moves and blinks once it has rested for one period. A blink
   * animation running during typing would keep the browser rendering frames, and the core's
   * answers would then wait behind them.
   */
  private restartBlink(): void {
    this.element.classList.remove("pl-caret-blink");
    if (this.blinkTimer !== null) clearTimeout(this.blinkTimer);
    this.blinkTimer = setTimeout(() => {
      this.blinkTimer = null;
      if (!this.element.hidden) this.element.classList.add("pl-caret-blink");
    }, BLINK_PERIOD_MS);
  }

  /** The caret rectangle in viewport coordinates, or null when no caret is to be drawn. */
  compute(): CaretBox | null {
    const doc = this.root.ownerDocument;
    if (!this.root.contains(doc.activeElement) && doc.activeElement !== this.root) return null;
    const sel = doc.getSelection();
    if (!sel || sel.rangeCount === 0 || !sel.isCollapsed || !this.root.contains(sel.anchorNode)) return null;
    const range = sel.getRangeAt(0);
    const rects = range.getClientRects();
    const rect = rects.length ? rects[rects.length - 1] : range.getBoundingClientRect();
    if (rect && rect.height > 0) return { left: rect.left, top: rect.top, height: rect.height };
    let node: Node | null = sel.anchorNode;
    while (node && node.parentNode !== this.root) node = node.parentNode;
    if (!(node instanceof HTMLElement)) return null;
    const style = getComputedStyle(node);
    const blockRect = node.getBoundingClientRect();
    const border = parseFloat(style.borderTopWidth) || 0;
    const padding = parseFloat(style.paddingTop) || 0;
    return emptyLineCaret(blockRect, style, blockRect.top + border + padding);
  }
}
