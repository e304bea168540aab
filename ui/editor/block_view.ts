// Stored-form block → DOM. One element per block, one span per run; the element's classes carry
// the display rules of its element type, the stylesheet does the rest. A block's signature is
// compared with the signature read back from the DOM, so a patch can leave an element alone when
// the DOM already shows what the core says (plain typing applied at once).

import type { BlockKey, StoredBlock, StoredRun } from "./protocol";

/** The element types the core knows (its definitions); a block of any other type shows as unknown. */
let elementTypes: ReadonlySet<string> = new Set();
export function setElementTypes(types: readonly string[]): void {
  elementTypes = new Set(types);
}

const FORMAT_CLASSES: [number, string][] = [
  [1, "pl-b"],
  [2, "pl-i"],
  [4, "pl-s"],
  [8, "pl-u"],
  [16, "pl-code"],
  [32, "pl-sub"],
  [64, "pl-sup"],
  [128, "pl-mark"],
  [256, "pl-lower"],
  [512, "pl-upper"],
  [1024, "pl-cap"],
];

/** Vertical space of each kind of block, in rem: [above, below]. */
function spacing(block: StoredBlock): [number, number] {
  switch (block.type) {
    case "script-paragraph":
      switch (block.scriptType ?? "") {
        case "heading":
          return [3, 1];
        case "subheading":
        case "action":
          return [1, 1];
        default:
          return [0, 0];
      }
    case "outline":
      return isKnownOutlineLevel(block.outlineLevel) ? [0.75, 0.75] : [0, 0];
    case "paragraph":
      return [1, 1];
    default:
      return [0, 0];
  }
}

function isKnownOutlineLevel(level: unknown): boolean {
  return level === 1 || level === 2 || level === 3;
}

/** Blocks that take no room in the text flow and are skipped when spacing their neighbours. */
export function takesNoSpace(block: StoredBlock, outlinesVisible: boolean): boolean {
  return block.type === "page-break" || (block.type === "outline" && !outlinesVisible);
}

/**
 * Space above a block, in rem: the larger of its own space above and the space below the
 * previous block that takes room (the way adjacent margins collapse), with the character cue's
 * rule of 1rem above when it directly follows dialogue.
 */
export function gapAbove(block: StoredBlock, previous: StoredBlock | null): number {
  const [above] = spacing(block);
  if (!previous) return above;
  if (block.type === "script-paragraph" && block.scriptType === "character" &&
      previous.type === "script-paragraph" && previous.scriptType === "dialogue") {
    return 1;
  }
  return Math.max(above, spacing(previous)[1]);
}

export function blockClassName(block: StoredBlock): string {
  switch (block.type) {
    case "script-paragraph": {
      const type = block.scriptType;
      return type !== undefined && elementTypes.has(type) ? `pl-block pl-script pl-${type}` : "pl-block pl-script pl-unknown";
    }
    case "outline":
      return isKnownOutlineLevel(block.outlineLevel)
        ? `pl-block pl-outline pl-outline-${block.outlineLevel}`
        : "pl-block pl-outline pl-outline-unknown";
    case "page-break":
      return "pl-block pl-page-break";
    case "paragraph":
      return "pl-block pl-paragraph";
    default:
      return "pl-block pl-unknown-block";
  }
}

function runClassName(run: StoredRun): string {
  let name = run.type === "inline-comment" ? "pl-run pl-comment" : run.type === "tab" ? "pl-run pl-tab" : "pl-run";
  const format = run.format ?? 0;
  for (const [bit, cls] of FORMAT_CLASSES) if (format & bit) name += ` ${cls}`;
  return name;
}

export function createRunNode(run: StoredRun): Node {
  if (run.type === "linebreak") {
    const br = document.createElement("br");
    br.className = "pl-run pl-br";
    return br;
  }
  const span = document.createElement("span");
  span.className = runClassName(run);
  if (run.type === "inline-comment") {
    span.dataset.commentId = run.commentId ?? "";
    span.dataset.color = run.color || "yellow";
  }
  if (run.style) {
    // Through the style object: the page policy refuses inline style attributes.
    span.style.cssText = run.style;
    span.dataset.style = run.style;
  }
  span.appendChild(document.createTextNode(run.type === "tab" ? "\t" : run.text ?? ""));
  return span;
}

/** Fills `el` with the runs of `block`; an empty block or a trailing line break gets a filler
 * <br> so the line has height and can hold the caret. */
export function fillBlock(el: HTMLElement, block: StoredBlock): void {
  el.textContent = "";
  const runs = block.children ?? [];
  for (const run of runs) el.appendChild(createRunNode(run));
  const last = runs[runs.length - 1];
  if (runs.length === 0 || last.type === "linebreak" || runs.every((r) => (r.type === "text" || r.type === "inline-comment") && !r.text)) {
    const filler = document.createElement("br");
    filler.className = "pl-filler";
    el.appendChild(filler);
  }
}

export function createBlockElement(key: BlockKey, block: StoredBlock): HTMLElement {
  const el = document.createElement("div");
  el.dataset.key = String(key);
  updateBlockElement(el, block);
  return el;
}

/** Brings the element's attributes in line with `block`; rebuilds its runs only when they differ. */
export function updateBlockElement(el: HTMLElement, block: StoredBlock): void {
  const className = blockClassName(block);
  if (el.className.replace(/ ?pl-(active|selected)\b/g, "") !== className) {
    const keep = ["pl-active", "pl-selected"].filter((c) => el.classList.contains(c));
    el.className = [className, ...keep].join(" ");
  }
  if (block.type === "page-break") {
    el.contentEditable = "false";
    el.textContent = "";
    return;
  }
  const align = block.format && block.format !== "" ? block.format : "";
  if (el.style.textAlign !== align) el.style.textAlign = align;
  if (block.direction === "rtl") el.dir = "rtl";
  else el.removeAttribute("dir");
  if (domSignature(el) !== blockSignature(block)) fillBlock(el, block);
}

function runSignature(kind: string, className: string, extra: string, text: string): string {
  return `${kind}\u0001${className}\u0001${extra}\u0001${text}`;
}

export function blockSignature(block: StoredBlock): string {
  const parts: string[] = [];
  for (const run of block.children ?? []) {
    if (run.type === "linebreak") parts.push("br");
    else {
      const extra = run.type === "inline-comment" ? `${run.commentId ?? ""}/${run.color || "yellow"}` : "";
      parts.push(runSignature("span", runClassName(run), `${extra}|${run.style ?? ""}`, run.type === "tab" ? "\t" : run.text ?? ""));
    }
  }
  return parts.join("\u0002");
}

/** The signature of what the element shows now (filler <br>s are not runs). */
export function domSignature(el: HTMLElement): string {
  const parts: string[] = [];
  for (const child of Array.from(el.childNodes)) {
    if (child instanceof HTMLBRElement) {
      if (child.classList.contains("pl-filler")) continue;
      parts.push("br");
    } else if (child instanceof HTMLSpanElement) {
      const extra = child.classList.contains("pl-comment") ? `${child.dataset.commentId ?? ""}/${child.dataset.color ?? ""}` : "";
      parts.push(runSignature("span", child.className, `${extra}|${child.dataset.style ?? ""}`, child.textContent ?? ""));
    } else {
      parts.push(`?${child.nodeName}:${child.textContent ?? ""}`);
    }
  }
  return parts.join("\u0002");
}
