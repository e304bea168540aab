// The scene numbers in the editor's margin and the outline headings' colours, both the core's
// (editor.sceneDecorations: block key → number, block key → colour name). They are written on
// the block elements as data, which the stylesheet draws, so the keyed renderer's own work on an
// element (a patch, a redraw after scrolling) never has to know of them: an element that enters
// the DOM is given its marks as it arrives.

import type { BlockKey } from "./protocol";

export interface SceneDecorationData {
  headingNumbers: [BlockKey, number][];
  outlineColors: [BlockKey, string][];
}

/** The CSS colour of a colour name: the custom property the workspace sets from the core's list. */
export const sceneColorVar = (name: string) => `var(--pl-scene-color-${name}, var(--pl-outline-neutral))`;

export class SceneDecorations {
  private numbers = new Map<BlockKey, number>();
  private colors = new Map<BlockKey, string>();
  private readonly observer: MutationObserver;

  constructor(private readonly root: HTMLElement) {
    this.observer = new MutationObserver((records) => {
      for (const record of records) for (const node of record.addedNodes) if (node instanceof HTMLElement) this.mark(node);
    });
    this.observer.observe(root, { childList: true });
  }

  dispose(): void {
    this.observer.disconnect();
  }

  /** Takes the core's latest marks and puts them on every block in the DOM. */
  set(data: SceneDecorationData): void {
    this.numbers = new Map(data.headingNumbers ?? []);
    this.colors = new Map(data.outlineColors ?? []);
    for (const child of this.root.children) if (child instanceof HTMLElement) this.mark(child);
  }

  /** The colour an outline heading's bar is drawn in ("" for the neutral one). */
  colorOf(key: BlockKey): string {
    const color = this.colors.get(key);
    return color === undefined ? "" : sceneColorVar(color);
  }

  private mark(el: HTMLElement): void {
    const keyText = el.dataset.key;
    if (keyText === undefined) return;
    const key = Number(keyText);
    const number = this.numbers.get(key);
    const label = number === undefined ? undefined : String(number);
    if (el.dataset.sceneNumber !== label) {
      if (label === undefined) delete el.dataset.sceneNumber;
      else el.dataset.sceneNumber = label;
    }
    const value = this.colorOf(key);
    if (el.style.getPropertyValue("--pl-outline-color") !== value) {
      if (value) el.style.setProperty("--pl-outline-color", value);
      else el.style.removeProperty("--pl-outline-color");
    }
  }
}
