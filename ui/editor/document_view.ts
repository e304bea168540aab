// The keyed renderer. It holds the core's document as a list of keyed stored-form blocks and keeps
// in the DOM only the blocks in and around the viewport plus the blocks holding the selection;
// spacers sized from the height map stand in for the rest. Patches replace blocks by key; an
// element is left alone when it already shows what the patch says.

import { blockClassName, createBlockElement, domSignature, blockSignature, gapAbove, takesNoSpace, updateBlockElement } from "./block_view";
import { blockElementOf, domFromOffset, pointFromDom } from "./dom_mapping";
import { orderWithPlaced } from "./document_order";
import { HeightMap } from "./height_map";
import {
  blockText,
  isNodeSelection,
  isRangeSelection,
  type BlockKey,
  type Point,
  type Selection,
  type StoredBlock,
  type Upsert,
} from "./protocol";

/** Extra room above a block: a class on its element and the room the height map gives it. */
export interface BlockSpacing {
  className: string;
  /** Space above the element's box (a margin), in px. */
  above: number;
  /** Space inside the element's box at its top (a padding), in px. */
  inside: number;
}

export interface ViewSettings {
  fontSize: number;
  outlinesVisible: boolean;
}

const OVERSCAN_SCREENS = 1;

export class DocumentView {
  readonly heights = new HeightMap();
  private keys: BlockKey[] = [];
  private blocks = new Map<BlockKey, StoredBlock>();
  private indexOfKey = new Map<BlockKey, number>();
  private rendered = new Map<BlockKey, HTMLElement>();
  private spacers: HTMLElement[] = [];
  private selection: Selection = null;
  private settings: ViewSettings = { fontSize: 16, outlinesVisible: true };
  private measureQueued = false;
  private measuredHeights = new Map<BlockKey, number>();
  private spacing = new Map<BlockKey, BlockSpacing>();
  private renderQueued = false;
  /** Set while the view itself writes the DOM selection, so its echo is not reported. */
  private writingSelection = false;
  private disposed = false;
  private readonly onScroll = () => this.scheduleRender();

  constructor(readonly scroller: HTMLElement, readonly root: HTMLElement) {
    scroller.addEventListener("scroll", this.onScroll, { passive: true });
  }

  /** Stops listening and drops the drawn blocks; frames already requested do nothing. */
  dispose(): void {
    this.disposed = true;
    this.scroller.removeEventListener("scroll", this.onScroll);
    for (const el of this.rendered.values()) el.remove();
    for (const spacer of this.spacers) spacer.remove();
    this.rendered.clear();
  }

  // ---- model -------------------------------------------------------------------------------

  get blockCount(): number {
    return this.keys.length;
  }
  blockAt(index: number): StoredBlock | undefined {
    return this.blocks.get(this.keys[index]);
  }
  keyAt(index: number): BlockKey | undefined {
    return this.keys[index];
  }
  block(key: BlockKey): StoredBlock | undefined {
    return this.blocks.get(key);
  }
  indexOf(key: BlockKey): number {
    return this.indexOfKey.get(key) ?? -1;
  }
  element(key: BlockKey): HTMLElement | undefined {
    return this.rendered.get(key);
  }
  get currentSelection(): Selection {
    return this.selection;
  }
  get isWritingSelection(): boolean {
    return this.writingSelection;
  }
  isEmptyDocument(): boolean {
    return this.keys.length === 0 || (this.keys.length === 1 && blockText(this.blocks.get(this.keys[0])!) === "");
  }

  setSettings(settings: Partial<ViewSettings>): void {
    const next = { ...this.settings, ...settings };
    const changed = next.fontSize !== this.settings.fontSize || next.outlinesVisible !== this.settings.outlinesVisible;
    this.settings = next;
    if (!changed) return;
    this.root.style.setProperty("--pl-font-size", `${next.fontSize}px`);
    this.root.classList.toggle("pl-outlines-hidden", !next.outlinesVisible);
    this.measuredHeights.clear();
    this.resetHeights();
    for (const [key, el] of this.rendered) this.applyGap(key, el);
    this.render();
  }

  /** Replaces the whole document. */
  load(blocks: { key: BlockKey; block: StoredBlock }[], selection: Selection): void {
    this.keys = blocks.map((b) => b.key);
    this.blocks = new Map(blocks.map((b) => [b.key, b.block]));
    this.reindex();
    for (const el of this.rendered.values()) el.remove();
    this.rendered.clear();
    this.measuredHeights.clear();
    this.resetHeights();
    this.selection = selection;
    this.render();
  }

  /** Applies removals and upserts; returns the keys whose blocks changed. */
  applyChanges(removed: BlockKey[], upserts: Upsert[], skipDom: Set<BlockKey>): BlockKey[] {
    let structural = false;
    for (const key of removed) {
      if (!this.blocks.has(key)) continue;
      this.blocks.delete(key);
      const el = this.rendered.get(key);
      if (el) {
        el.remove();
        this.rendered.delete(key);
      }
      structural = true;
    }
    if (structural) {
      this.keys = this.keys.filter((k) => this.blocks.has(k));
      this.reindex();
    }
    const changed: BlockKey[] = [];
    // Blocks that are new or moved are placed in one pass over the document (placing them one
    // by one rebuilt the index each time: a paste of thousands of blocks took seconds).
    const placed = new Map<BlockKey | null, BlockKey[]>();
    const moved = new Set<BlockKey>();
    for (const upsert of upserts) {
      const exists = this.blocks.has(upsert.key);
      this.blocks.set(upsert.key, upsert.block);
      changed.push(upsert.key);
      const afterIndex = upsert.after === null ? -1 : this.indexOf(upsert.after);
      if (exists && !moved.has(upsert.after as BlockKey) && this.indexOf(upsert.key) === afterIndex + 1) continue;
      moved.add(upsert.key);
      const list = placed.get(upsert.after) ?? [];
      list.push(upsert.key);
      placed.set(upsert.after, list);
    }
    if (moved.size > 0) {
      this.keys = orderWithPlaced(this.keys.filter((k) => !moved.has(k)), placed);
      this.reindex();
      structural = true;
    }
    // A changed block keeps its last measured height until the next frame measures it again.
    for (const key of removed) this.measuredHeights.delete(key);
    if (structural) {
      this.resetHeights();
    } else {
      for (const key of changed) {
        const i = this.indexOf(key);
        if (!this.heights.isMeasured(i)) this.heights.set(i, this.estimateHeight(i), false);
      }
    }
    for (const key of changed) {
      const el = this.rendered.get(key);
      if (!el) continue;
      const spacingClass = this.spacing.get(key)?.className;
      if (!skipDom.has(key)) this.redraw(key, el);
      else if (el.className.split(" ").filter((c) => c !== "pl-active" && c !== "pl-selected" && c !== spacingClass).join(" ") !== blockClassName(this.blocks.get(key)!)) {
        this.redraw(key, el);
      }
    }
    // Spacing depends on the previous block: refresh the neighbours of what changed.
    for (const key of changed) {
      const next = this.keys[this.indexOf(key) + 1];
      for (const k of [key, next]) {
        const el = k === undefined ? undefined : this.rendered.get(k);
        if (el && k !== undefined) this.applyGap(k, el);
      }
    }
    if (structural || changed.length) this.render();
    return changed;
  }

  /** Re-renders a block from the model (after optimistic edits were not confirmed as shown). */
  refreshBlock(key: BlockKey): void {
    const el = this.rendered.get(key);
    const block = this.blocks.get(key);
    if (el && block && domSignature(el) !== blockSignature(block)) this.redraw(key, el);
  }

  private redraw(key: BlockKey, el: HTMLElement): void {
    updateBlockElement(el, this.blocks.get(key)!);
    const spacing = this.spacing.get(key);
    if (spacing) el.classList.add(spacing.className);
  }

  /**
   * Gives block `key` extra room above it, or takes it off (null): the class on its element
   * whenever it is in the DOM, and the room in the height map, so that offsets stay right for
   * blocks off screen. Spacing for a key the document does not hold (yet) applies once it does.
   */
  setBlockSpacing(key: BlockKey, spacing: BlockSpacing | null): void {
    const old = this.spacing.get(key);
    if (spacing) this.spacing.set(key, spacing);
    else this.spacing.delete(key);
    const el = this.rendered.get(key);
    if (el) {
      if (old) el.classList.remove(old.className);
      if (spacing) el.classList.add(spacing.className);
    }
    this.heights.setExtra(this.indexOf(key), spacing ? spacing.above + spacing.inside : 0);
    this.queueMeasure();
  }

  hasBlockSpacing(key: BlockKey): boolean {
    return this.spacing.has(key);
  }

  private reindex(): void {
    this.indexOfKey = new Map(this.keys.map((k, i) => [k, i]));
  }

  // ---- heights ------------------------------------------------------------------------------

  private previousSpaced(index: number): StoredBlock | null {
    for (let i = index - 1; i >= 0; i--) {
      const b = this.blocks.get(this.keys[i])!;
      if (!takesNoSpace(b, this.settings.outlinesVisible)) return b;
    }
    return null;
  }

  private applyGap(key: BlockKey, el: HTMLElement): void {
    const i = this.indexOf(key);
    const block = this.blocks.get(key);
    if (i < 0 || !block) return;
    const gap = takesNoSpace(block, this.settings.outlinesVisible) ? 0 : gapAbove(block, this.previousSpaced(i));
    const value = `${gap}rem`;
    if (el.style.getPropertyValue("--pl-gap") !== value) el.style.setProperty("--pl-gap", value);
  }

  private estimateHeight(index: number): number {
    const block = this.blocks.get(this.keys[index])!;
    if (takesNoSpace(block, this.settings.outlinesVisible)) return 0;
    const fontSize = this.settings.fontSize;
    const lineHeight = fontSize * 1.625;
    const width = block.scriptType === "dialogue" ? 26 * 16 : block.type === "paragraph" ? this.scroller.clientWidth || 736 : 46 * 16;
    const perLine = Math.max(10, Math.floor(width / (fontSize * 0.6)));
    let lines = 0;
    for (const part of blockText(block).split("\n")) lines += Math.max(1, Math.ceil(part.length / perLine));
    return lines * lineHeight + gapAbove(block, this.previousSpaced(index)) * 16;
  }

  private resetHeights(): void {
    // Measured heights are kept by key so a structural change needs no layout to rebuild the map.
    const old = this.measuredHeights;
    const heights = this.keys.map((_, i) => this.estimateHeight(i));
    const measured = this.keys.map((k) => old.has(k));
    this.keys.forEach((k, i) => {
      if (old.has(k)) heights[i] = old.get(k)!;
    });
    const extras = this.keys.map((k) => {
      const spacing = this.spacing.get(k);
      return spacing ? spacing.above + spacing.inside : 0;
    });
    this.heights.reset(heights, measured, extras);
  }

  private measure(): void {
    this.measureQueued = false;
    for (const [key, el] of this.rendered) {
      const i = this.indexOf(key);
      if (i >= 0 && el.isConnected) {
        // The block's own height: its extra room is counted apart (the padding part is inside the box).
        const height = el.getBoundingClientRect().height - (this.spacing.get(key)?.inside ?? 0);
        this.measuredHeights.set(key, height);
        this.heights.set(i, height, true);
      }
    }
    this.updateSpacers();
  }

  private queueMeasure(): void {
    if (this.measureQueued) return;
    this.measureQueued = true;
    requestAnimationFrame(() => !this.disposed && this.measure());
  }

  // ---- rendering ----------------------------------------------------------------------------

  scheduleRender(): void {
    if (this.renderQueued) return;
    this.renderQueued = true;
    requestAnimationFrame(() => {
      this.renderQueued = false;
      if (!this.disposed) this.render();
    });
  }

  /** The block indices that should be in the DOM now, ascending. */
  wantedIndices(): number[] {
    const n = this.keys.length;
    if (n === 0) return [];
    const viewport = this.scroller.clientHeight || 800;
    const top = this.scroller.scrollTop - this.root.offsetTop;
    const from = this.heights.indexAt(top - viewport * OVERSCAN_SCREENS);
    const to = this.heights.indexAt(top + viewport * (1 + OVERSCAN_SCREENS));
    const wanted = new Set<number>();
    for (let i = from; i <= to && i < n; i++) wanted.add(i);
    for (const key of this.selectionKeys()) {
      const i = this.indexOf(key);
      if (i >= 0) wanted.add(i);
    }
    return [...wanted].sort((a, b) => a - b);
  }

  private selectionKeys(): BlockKey[] {
    const sel = this.selection;
    if (isNodeSelection(sel)) return [sel.node];
    if (isRangeSelection(sel)) return [sel.anchor.key, sel.focus.key];
    return [];
  }

  /** Makes the DOM hold exactly the wanted blocks, in order, with spacers in the gaps. */
  render(): void {
    const wanted = this.wantedIndices();
    const wantedKeys = new Set(wanted.map((i) => this.keys[i]));
    for (const [key, el] of this.rendered) {
      if (!wantedKeys.has(key)) {
        el.remove();
        this.rendered.delete(key);
      }
    }
    const sequence: HTMLElement[] = [];
    let spacerIndex = 0;
    let previous = -1;
    const spacerFor = (from: number, to: number) => {
      let spacer = this.spacers[spacerIndex];
      if (!spacer) {
        spacer = document.createElement("div");
        spacer.className = "pl-spacer";
        spacer.contentEditable = "false";
        this.spacers.push(spacer);
      }
      spacerIndex++;
      spacer.dataset.from = String(from);
      spacer.dataset.to = String(to);
      spacer.style.height = `${this.heights.between(from, to)}px`;
      return spacer;
    };
    for (const i of wanted) {
      if (i > previous + 1) sequence.push(spacerFor(previous + 1, i));
      const key = this.keys[i];
      let el = this.rendered.get(key);
      if (!el) {
        el = createBlockElement(key, this.blocks.get(key)!);
        const spacing = this.spacing.get(key);
        if (spacing) el.classList.add(spacing.className);
        this.rendered.set(key, el);
        this.applyGap(key, el);
      }
      sequence.push(el);
      previous = i;
    }
    if (previous + 1 < this.keys.length) sequence.push(spacerFor(previous + 1, this.keys.length));
    for (const spacer of this.spacers.slice(spacerIndex)) spacer.remove();

    // Put the sequence in place, moving only what is out of order.
    let cursor: ChildNode | null = this.root.firstChild;
    for (const el of sequence) {
      while (cursor && !(cursor instanceof HTMLElement && (cursor.dataset.key !== undefined || cursor.classList.contains("pl-spacer")))) {
        const next: ChildNode | null = cursor.nextSibling;
        cursor.remove(); // stray nodes (left by the browser) do not belong here
        cursor = next;
      }
      if (cursor === el) {
        cursor = el.nextSibling;
      } else {
        this.root.insertBefore(el, cursor);
      }
    }
    while (cursor) {
      const next: ChildNode | null = cursor.nextSibling;
      cursor.remove();
      cursor = next;
    }
    this.queueMeasure();
  }

  private updateSpacers(): void {
    for (const spacer of this.spacers) {
      if (!spacer.isConnected) continue;
      const from = Number(spacer.dataset.from);
      const to = Number(spacer.dataset.to);
      const height = `${this.heights.between(from, to)}px`;
      if (spacer.style.height !== height) spacer.style.height = height;
    }
  }

  /**
   * Brings block `key` into sight when it is not: it is placed a third of the way down the
   * viewport (a restored caret, whose block may be pages away).
   */
  revealBlock(key: BlockKey): void {
    const index = this.indexOf(key);
    if (index < 0) return;
    const el = this.rendered.get(key);
    const area = this.scroller.getBoundingClientRect();
    if (el) {
      const box = el.getBoundingClientRect();
      if (box.top >= area.top && box.bottom <= area.bottom) return;
    }
    const viewport = this.scroller.clientHeight || area.height;
    this.scroller.scrollTop = Math.max(0, this.root.offsetTop + this.heights.offsetOf(index) - viewport / 3);
    this.render();
  }

  /** Scrolls so that block `index` starts at the top of the viewport (used for jumps). */
  scrollToIndex(index: number): void {
    this.scroller.scrollTop = this.root.offsetTop + this.heights.offsetOf(index);
    this.render();
  }

  // ---- selection ----------------------------------------------------------------------------

  /** Reads the DOM selection as a document selection (null when it is outside the blocks). */
  readDomSelection(): Selection {
    const sel = this.root.ownerDocument.getSelection();
    if (!sel || sel.rangeCount === 0 || !this.root.contains(sel.anchorNode)) return null;
    if (sel.anchorNode === this.root && sel.focusNode === this.root && Math.abs(sel.anchorOffset - sel.focusOffset) === 1) {
      const node = this.root.childNodes[Math.min(sel.anchorOffset, sel.focusOffset)];
      if (node instanceof HTMLElement && node.classList.contains("pl-page-break")) return { node: Number(node.dataset.key) };
    }
    const anchor = pointFromDom(this.root, sel.anchorNode, sel.anchorOffset);
    const focus = pointFromDom(this.root, sel.focusNode, sel.focusOffset);
    if (!anchor || !focus) return null;
    return { anchor, focus };
  }

  /** Records the selection the document now has; `write` also puts it into the DOM. */
  setSelection(selection: Selection, write: boolean): void {
    const needRender = this.selectionKeys().join() !== this.selectionKeysOf(selection).join();
    this.selection = selection;
    for (const el of this.root.querySelectorAll(".pl-selected")) el.classList.remove("pl-selected");
    if (isNodeSelection(selection)) this.rendered.get(selection.node)?.classList.add("pl-selected");
    if (needRender) this.render();
    if (write) this.writeDomSelection();
  }

  private selectionKeysOf(selection: Selection): BlockKey[] {
    if (isNodeSelection(selection)) return [selection.node];
    if (isRangeSelection(selection)) return [selection.anchor.key, selection.focus.key];
    return [];
  }

  domPoint(point: Point): { node: Node; offset: number } | null {
    const el = this.rendered.get(point.key);
    return el ? domFromOffset(el, point.offset) : null;
  }

  writeDomSelection(): void {
    const sel = this.root.ownerDocument.getSelection();
    if (!sel) return;
    const selection = this.selection;
    this.writingSelection = true;
    try {
      if (isNodeSelection(selection)) {
        const el = this.rendered.get(selection.node);
        if (!el) return;
        const index = Array.prototype.indexOf.call(this.root.childNodes, el);
        sel.setBaseAndExtent(this.root, index, this.root, index + 1);
        return;
      }
      if (!isRangeSelection(selection)) return;
      const anchor = this.domPoint(selection.anchor);
      const focus = this.domPoint(selection.focus);
      if (!anchor || !focus) return;
      if (sel.anchorNode === anchor.node && sel.anchorOffset === anchor.offset &&
          sel.focusNode === focus.node && sel.focusOffset === focus.offset) return;
      sel.setBaseAndExtent(anchor.node, anchor.offset, focus.node, focus.offset);
    } finally {
      // selectionchange is delivered later; the echo is recognised by comparing with the model.
      this.writingSelection = false;
    }
  }

  /** The block element holding the selection's anchor, if rendered. */
  anchorElement(): HTMLElement | null {
    const sel = this.selection;
    if (isRangeSelection(sel)) return this.rendered.get(sel.anchor.key) ?? null;
    return null;
  }

  blockElementFor(node: Node | null): HTMLElement | null {
    return blockElementOf(node, this.root);
  }
}

