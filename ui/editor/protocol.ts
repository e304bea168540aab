// Shapes exchanged with the editor core over the bridge: stored-form blocks, points, selections,
// patches and snapshots. Blocks are kept exactly as the core sends them (their stored JSON form),
// so the renderer needs a single mapping from stored form to DOM.

export type BlockKey = number;

export interface StoredRun {
  type: string; // "text" | "tab" | "linebreak" | "inline-comment"
  text?: string;
  format?: number;
  detail?: number;
  mode?: string;
  style?: string;
  commentId?: string;
  color?: string;
  version?: number;
}

export interface StoredBlock {
  type: string; // "script-paragraph" | "outline" | "page-break" | "paragraph"
  children?: StoredRun[];
  scriptType?: string;
  outlineLevel?: number;
  format?: string;
  direction?: string | null;
  indent?: number;
  version?: number;
}

export interface KeyedBlock {
  key: BlockKey;
  block: StoredBlock;
}

export interface Point {
  key: BlockKey;
  offset: number; // UTF-16 code units in the block's text
}

export type Selection = { anchor: Point; focus: Point } | { node: BlockKey } | null;

export interface FormattingState {
  isBold?: boolean;
  isItalic?: boolean;
  isUnderline?: boolean;
  scriptType?: string | null;
  isOutline?: boolean;
  outlineLevel?: number | null;
}

export interface CompletionState {
  open: boolean;
  options: string[];
  highlighted: number;
  query?: string;
  blockKey?: BlockKey;
}

export interface ClipboardContent {
  private?: string;
  text?: string;
  html?: string;
}

export interface Upsert {
  key: BlockKey;
  after: BlockKey | null;
  block: StoredBlock;
}

/** A patch tag: the core asks the view to bring the selection into sight. */
export const SCROLL_INTO_VIEW_TAG = "scroll-into-view";

export interface Patch {
  version: number;
  base: number;
  tags?: string[];
  handled?: boolean;
  removed?: BlockKey[];
  upserts?: Upsert[];
  selection?: Selection;
  formatting?: FormattingState | null;
  completion?: CompletionState | null;
  clipboard?: ClipboardContent | null;
  /** The operation the core refused; the ones after it in the batch were not applied. */
  refused?: { index: number; message: string };
}

export interface Snapshot {
  version: number;
  blocks: KeyedBlock[];
  selection: Selection;
  loaded: boolean;
  formatting?: FormattingState | null;
  completion?: CompletionState | null;
}

export interface KeyModifiers {
  shift: boolean;
  ctrl: boolean;
  alt: boolean;
  meta: boolean;
}

export type EditorOp =
  /** `shown`: the front end drew the text before the core answered. */
  | { op: "insertText"; text: string; shown?: boolean }
  | { op: "insertParagraph" }
  | { op: "insertLineBreak" }
  | { op: "deleteBackward" }
  | { op: "deleteForward" }
  | { op: "deleteWordBackward" }
  | { op: "deleteWordForward" }
  | ({ op: "key"; key: string } & KeyModifiers)
  /** Positions carry the document version they were made against (set by the stream). */
  | { op: "setSelection"; anchor: Point; focus: Point; version?: number }
  | { op: "selectNode"; key: BlockKey; version?: number }
  | { op: "selectAll" }
  | { op: "undo" }
  | { op: "redo" }
  | { op: "paste"; private: string; text?: string }
  | { op: "paste"; html: string; text?: string }
  | { op: "paste"; text: string }
  | { op: "copy" }
  | { op: "cut" }
  /** `window`: the window's inner size, for an action that places a box (the Quick Note). */
  | { op: "action"; name: string; shortcut?: boolean; window?: { width: number; height: number } }
  | { op: "setScriptType"; type: string }
  | { op: "toggleFormat"; format: string }
  | { op: "completion"; command: string; index?: number };

export function isRangeSelection(sel: Selection | undefined): sel is { anchor: Point; focus: Point } {
  return !!sel && "anchor" in sel;
}

export function isNodeSelection(sel: Selection | undefined): sel is { node: BlockKey } {
  return !!sel && "node" in sel;
}

export function samePoint(a: Point, b: Point): boolean {
  return a.key === b.key && a.offset === b.offset;
}

export function sameSelection(a: Selection | undefined, b: Selection | undefined): boolean {
  if (!a || !b) return !a && !b;
  if (isNodeSelection(a)) return isNodeSelection(b) && a.node === b.node;
  if (isNodeSelection(b)) return false;
  return samePoint(a.anchor, b.anchor) && samePoint(a.focus, b.focus);
}

/** Length of a run in the block's text: line breaks and tabs count as one unit. */
export function runLength(run: StoredRun): number {
  if (run.type === "linebreak") return 1;
  if (run.type === "tab") return 1;
  return (run.text ?? "").length;
}

export function blockText(block: StoredBlock): string {
  let text = "";
  for (const run of block.children ?? []) {
    if (run.type === "linebreak") text += "\n";
    else if (run.type === "tab") text += "\t";
    else text += run.text ?? "";
  }
  return text;
}
