// The page view: while it is on, the page starts the core computes for the open document get
// their page-start spacing, and a numbered separator is drawn above each of them. The core sends
// the starts when they change ("editor.pageStarts"); the view reads them itself when it is switched
// on and when a document is loaded. It applies them at most once per frame, touching only the
// blocks whose page-start status changed; when it gave a block new spacing it lets the layout
// settle for two frames before it positions the separators. Scrolling and resizing only move the
// separators, at the next frame.

import type { BlockKey } from "./protocol";
import type { BlockSpacing, DocumentView } from "./document_view";

export interface PageStart {
  key: BlockKey;
  page: number;
  /** Started by a manual page break. */
  manual: boolean;
}

export interface PageStarts {
  starts: PageStart[];
}

export interface Separator extends PageStart {
  /** Top of the band, from the top of the scroll area's content, in px. */
  offset: number;
}

/** Extra space above a page's first block (the separator's band fills it), in px. */
export const PAGE_GAP_PX = 80;
/** Extra padding at the top of a page's first block, in px. */
export const PAGE_PADDING_PX = 8;
export const PAGE_START_CLASS = "pl-page-start";
export const PAGE_START_SPACING: BlockSpacing = { className: PAGE_START_CLASS, above: PAGE_GAP_PX, inside: PAGE_PADDING_PX };

/** What the page view does to the page: the DOM in the editor, a record of calls in tests. */
export interface PageSurface {
  /** Puts the page-start spacing on block `key`, or takes it off. */
  mark(key: BlockKey, on: boolean): void;
  /** Where the band above block `key` goes; null when the document has no such block. */
  separatorOffset(key: BlockKey): number | null;
  draw(separators: readonly Separator[]): void;
  /** The core's page starts of the open document. */
  read(): Promise<PageStarts>;
}

export type FrameRequest = (callback: () => void) => void;

export class PageView {
  private enabled = false;
  private starts: PageStart[] = [];
  /** The blocks that carry the page-start spacing now. */
  private readonly marked = new Set<BlockKey>();
  private separators: Separator[] = [];
  /** Set from applying starts until the separators are positioned for them. */
  private busy = false;
  /** The latest starts not applied yet (they replace older ones still waiting). */
  private waiting: PageStart[] | null = null;
  private applyQueued = false;
  private repositionQueued = false;
  /** Raised on every switch, so frames and reads of an earlier state do nothing. */
  private generation = 0;
  private disposed = false;

  constructor(private readonly surface: PageSurface, private readonly frame: FrameRequest) {}

  get isEnabled(): boolean {
    return this.enabled;
  }
  get isBusy(): boolean {
    return this.busy;
  }
  get currentSeparators(): readonly Separator[] {
    return this.separators;
  }

  setEnabled(on: boolean): void {
    if (on === this.enabled || this.disposed) return;
    this.enabled = on;
    this.generation++;
    if (!on) return this.clear();
    // Switched on: once the page has shown the switch (two frames), read the starts.
    this.later(() => this.later(() => this.read()));
  }

  /** The editor shows another document (or its first one): read its starts. */
  documentLoaded(): void {
    if (this.enabled) this.read();
  }

  /** Starts the core sent. */
  receive(data: PageStarts): void {
    if (!this.enabled || this.disposed || !Array.isArray(data?.starts)) return;
    this.waiting = data.starts;
    this.queueApply();
  }

  /** The document's blocks changed on the page: the separators follow them. */
  documentChanged(): void {
    this.scheduleReposition();
  }

  /** Scrolling and resizing move the separators without recalculating. */
  scheduleReposition(): void {
    if (!this.enabled || this.repositionQueued) return;
    this.repositionQueued = true;
    this.later(() => {
      this.repositionQueued = false;
      if (!this.busy) this.reposition();
    });
  }

  dispose(): void {
    if (this.disposed) return;
    this.enabled = false;
    this.generation++;
    this.clear();
    this.disposed = true;
  }

  /** Runs `fn` at the next frame unless the view was switched or disposed meanwhile. */
  private later(fn: () => void): void {
    const generation = this.generation;
    this.frame(() => {
      if (generation === this.generation && !this.disposed) fn();
    });
  }

  private read(): void {
    const generation = this.generation;
    this.surface.read().then(
      (data) => {
        if (generation === this.generation) this.receive(data);
      },
      (error: unknown) => console.error("[PageView] Could not read the page starts:", error instanceof Error ? error.message : error),
    );
  }

  private queueApply(): void {
    if (this.applyQueued) return;
    this.applyQueued = true;
    this.later(() => {
      this.applyQueued = false;
      // A calculation still settling takes the waiting starts when it is done.
      if (this.busy || !this.waiting) return;
      const starts = this.waiting;
      this.waiting = null;
      this.apply(starts);
    });
  }

  private apply(starts: PageStart[]): void {
    this.busy = true;
    const wanted = new Set(starts.map((s) => s.key));
    for (const key of [...this.marked]) {
      if (wanted.has(key)) continue;
      this.surface.mark(key, false);
      this.marked.delete(key);
    }
    let added = false;
    for (const key of wanted) {
      if (this.marked.has(key)) continue;
      this.surface.mark(key, true);
      this.marked.add(key);
      added = true;
    }
    this.starts = starts;
    const settle = () => {
      this.reposition();
      this.busy = false;
      if (this.waiting) this.queueApply();
    };
    if (added) this.later(() => this.later(settle));
    else settle();
  }

  private reposition(): void {
    const separators: Separator[] = [];
    for (const start of this.starts) {
      const offset = this.surface.separatorOffset(start.key);
      if (offset !== null) separators.push({ ...start, offset: Math.max(0, offset) });
    }
    this.separators = separators;
    this.surface.draw(separators);
  }

  private clear(): void {
    for (const key of this.marked) this.surface.mark(key, false);
    this.marked.clear();
    this.starts = [];
    this.waiting = null;
    this.busy = false;
    this.applyQueued = false;
    this.repositionQueued = false;
    this.separators = [];
    this.surface.draw([]);
  }
}

/** The band's offset of a block that is not in the DOM: where its page-start gap begins. */
export function offsetFromHeights(view: Pick<DocumentView, "heights">, index: number, contentTop: number): number {
  return contentTop + view.heights.offsetOf(index);
}

/** The page view of an editor: spacing through the document view, separators in a layer of the scroll area. */
export class DomPageSurface implements PageSurface {
  private readonly layer: HTMLElement;
  private readonly bands: HTMLElement[] = [];
  /** Where the document's first block starts in the scroll area's content. */
  private contentTop: number | null = null;

  constructor(
    private readonly view: DocumentView,
    private readonly scroller: HTMLElement,
    private readonly root: HTMLElement,
    readonly read: () => Promise<PageStarts>,
  ) {
    this.layer = scroller.ownerDocument.createElement("div");
    this.layer.className = "pl-page-separators";
    scroller.appendChild(this.layer);
  }

  mark(key: BlockKey, on: boolean): void {
    this.view.setBlockSpacing(key, on ? PAGE_START_SPACING : null);
  }

  separatorOffset(key: BlockKey): number | null {
    const el = this.view.element(key);
    if (el?.isConnected && el.parentElement === this.root) {
      const top = el.getBoundingClientRect().top - this.scroller.getBoundingClientRect().top - this.scroller.clientTop;
      return top + this.scroller.scrollTop - PAGE_GAP_PX;
    }
    const index = this.view.indexOf(key);
    if (index < 0) return null;
    // Read once per repositioning (draw ends it).
    this.contentTop ??= this.root.offsetTop + (parseFloat(getComputedStyle(this.root).paddingTop) || 0);
    return offsetFromHeights(this.view, index, this.contentTop);
  }

  draw(separators: readonly Separator[]): void {
    this.contentTop = null;
    const doc = this.layer.ownerDocument;
    separators.forEach((separator, i) => {
      let band = this.bands[i];
      if (!band) {
        // A separator named by its page number. What it shows is drawn by the stylesheet from
        // data-page: decoration over the text, never selected or copied with it.
        band = doc.createElement("div");
        band.className = "pl-page-separator";
        band.setAttribute("role", "separator");
        const label = doc.createElement("span");
        label.className = "pl-page-label";
        label.setAttribute("aria-hidden", "true");
        const sign = doc.createElement("span");
        sign.className = "pl-page-manual";
        const number = doc.createElement("span");
        number.className = "pl-page-number";
        label.append(sign, number);
        band.appendChild(label);
        this.bands.push(band);
      }
      if (band.parentElement !== this.layer) this.layer.appendChild(band);
      const top = `${separator.offset}px`;
      if (band.style.top !== top) band.style.top = top;
      const page = String(separator.page);
      band.dataset.key = String(separator.key);
      if (band.dataset.page !== page) {
        band.dataset.page = page;
        band.setAttribute("aria-label", page);
        band.querySelector<HTMLElement>(".pl-page-number")!.dataset.page = page;
      }
      band.classList.toggle("pl-manual", separator.manual);
    });
    for (const band of this.bands.splice(separators.length)) band.remove();
  }

  dispose(): void {
    this.layer.remove();
  }
}

/** The page view of an editor's document view, repositioned when its scroll area scrolls. */
export function createPageView(view: DocumentView, scroller: HTMLElement, root: HTMLElement, read: () => Promise<PageStarts>): {
  pages: PageView;
  dispose: () => void;
} {
  const surface = new DomPageSurface(view, scroller, root, read);
  const pages = new PageView(surface, (fn) => requestAnimationFrame(fn));
  const onScroll = () => pages.scheduleReposition();
  scroller.addEventListener("scroll", onScroll, { passive: true });
  return {
    pages,
    dispose: () => {
      scroller.removeEventListener("scroll", onScroll);
      pages.dispose();
      surface.dispose();
    },
  };
}
