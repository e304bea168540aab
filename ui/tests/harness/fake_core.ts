// A small stand-in for the C++ editor core, for the front end's own tests: blocks of one text
// run, a caret, element-type actions and a completion list. It answers
// editor.apply with patches shaped like the core's and records every operation it receives.

import type { Bridge, EventListener } from "../../bridge/bridge";
import type { BlockKey, CompletionState, EditorOp, KeyedBlock, Patch, Point, Selection, Snapshot, StoredBlock } from "../../editor/protocol";

// The element types the page's fixtures use. The keyboard flow and the actions are the real
// core's and are tested against it (e2e/web_editor.test.mjs); this stand-in only splits blocks.
const FIXTURE_TYPES = ["heading", "subheading", "action", "character", "dialogue", "parenthetical", "transition"];

const FIXTURE_BINDINGS = {
  formatHeading: { key: "1", modifiers: ["alt"], enabled: true },
  formatCharacter: { key: "4", modifiers: ["alt"], enabled: true },
};

interface FakeBlock {
  key: BlockKey;
  type: string;
  scriptType?: string;
  text: string;
  format: number;
  /** When set, the text from this offset on is a second, bold run. */
  boldFrom?: number;
}

export function storedBlock(b: FakeBlock): StoredBlock {
  if (b.type === "page-break") return { type: "page-break", version: 1 };
  const run = (text: string, format: number) => ({ detail: 0, format, mode: "normal", style: "", text, type: "text", version: 1 });
  const split = b.boldFrom !== undefined && b.boldFrom > 0 && b.boldFrom < b.text.length;
  const block: StoredBlock = {
    children: !b.text ? [] : split ? [run(b.text.slice(0, b.boldFrom), b.format), run(b.text.slice(b.boldFrom), b.format | 1)] : [run(b.text, b.format)],
    direction: "ltr", format: "", indent: 0, type: b.type, version: 1,
  };
  if (b.type === "script-paragraph") block.scriptType = b.scriptType;
  return block;
}

export class FakeCore {
  blocks: FakeBlock[] = [];
  selection: Selection = null;
  version = 1;
  loaded = true;
  characters: string[] = [];
  completion: CompletionState | null = null;
  readonly received: EditorOp[] = [];
  readonly requests: { method: string; version?: number; ops?: EditorOp[] }[] = [];
  private nextKey = 1;

  constructor(lines: ([string, string] | [string, string, number])[] = []) {
    for (const [type, text, boldFrom] of lines) {
      const block = this.make(type, text);
      if (boldFrom !== undefined) block.boldFrom = boldFrom;
      this.blocks.push(block);
    }
    if (this.blocks.length === 0) this.blocks.push(this.make("action", ""));
    const first = this.blocks[0].key;
    this.selection = { anchor: { key: first, offset: 0 }, focus: { key: first, offset: 0 } };
  }

  make(type: string, text: string): FakeBlock {
    const key = this.nextKey++;
    return type === "page-break" ? { key, type, text: "", format: 0 } : { key, type: "script-paragraph", scriptType: type, text, format: 0 };
  }

  snapshot(): Snapshot {
    return {
      version: this.version, loaded: this.loaded, selection: this.selection,
      blocks: this.blocks.map((b): KeyedBlock => ({ key: b.key, block: storedBlock(b) })),
      formatting: this.formatting(), completion: this.completion,
    };
  }

  private index(key: BlockKey): number {
    return this.blocks.findIndex((b) => b.key === key);
  }

  private caret(): Point | null {
    const sel = this.selection;
    return sel && "anchor" in sel ? sel.focus : null;
  }

  private setCaret(key: BlockKey, offset: number): void {
    this.selection = { anchor: { key, offset }, focus: { key, offset } };
  }

  formatting() {
    const caret = this.caret();
    const block = caret ? this.blocks[this.index(caret.key)] : undefined;
    return { isBold: !!block && (block.format & 1) === 1, isItalic: false, isUnderline: false, scriptType: block?.scriptType ?? null, isOutline: false, outlineLevel: null };
  }

  apply(version: number, ops: EditorOp[]): Patch {
    const base = this.version;
    void version;
    const changed = new Set<BlockKey>();
    const removed: BlockKey[] = [];
    let handled = true;
    for (const op of ops) {
      this.received.push(op);
      handled = this.applyOne(op, changed, removed);
    }
    this.updateCompletion();
    if (changed.size || removed.length) this.version++;
    return this.patch(base, changed, removed, handled);
  }

  /** A change the core makes on its own (an import, say), sent as an editor.patch event. */
  replaceAll(lines: [string, string][]): Patch {
    const base = this.version;
    const removed = this.blocks.map((b) => b.key);
    this.blocks = lines.map(([type, text]) => this.make(type, text));
    this.setCaret(this.blocks[0].key, 0);
    this.version++;
    return this.patch(base, new Set(this.blocks.map((b) => b.key)), removed, true);
  }

  patch(base: number, changed: Set<BlockKey>, removed: BlockKey[], handled: boolean): Patch {
    const upserts = this.blocks
      .map((b, i) => ({ b, i }))
      .filter(({ b }) => changed.has(b.key))
      .map(({ b, i }) => ({ key: b.key, after: i === 0 ? null : this.blocks[i - 1].key, block: storedBlock(b) }));
    return { version: this.version, base, tags: [], handled, removed: removed.filter((k) => this.index(k) < 0), upserts, selection: this.selection, formatting: this.formatting(), completion: this.completion, clipboard: null };
  }

  private updateCompletion(): void {
    const caret = this.caret();
    const block = caret ? this.blocks[this.index(caret.key)] : undefined;
    if (!caret || !block || block.scriptType !== "character" || caret.offset === 0) {
      this.completion = null;
      return;
    }
    const query = block.text.slice(0, caret.offset).toUpperCase();
    let options = this.characters.filter((c) => c.toUpperCase().startsWith(query));
    if (options.length === 1 && options[0].toUpperCase() === query) options = [];
    const highlighted = this.completion && this.completion.query === query ? this.completion.highlighted : 0;
    this.completion = options.length ? { open: true, options, highlighted, query, blockKey: block.key } : null;
  }

  private applyOne(op: EditorOp, changed: Set<BlockKey>, removed: BlockKey[]): boolean {
    const caret = this.caret();
    const i = caret ? this.index(caret.key) : -1;
    const block = this.blocks[i];
    switch (op.op) {
      case "setSelection":
        this.selection = { anchor: op.anchor, focus: op.focus };
        return true;
      case "selectNode":
        this.selection = { node: op.key };
        return true;
      case "insertText":
        if (!block || !caret) return false;
        block.text = block.text.slice(0, caret.offset) + op.text + block.text.slice(caret.offset);
        // Text typed at the end of the plain run joins the plain run.
        if (block.boldFrom !== undefined && caret.offset <= block.boldFrom) block.boldFrom += op.text.length;
        this.setCaret(block.key, caret.offset + op.text.length);
        changed.add(block.key);
        return true;
      case "insertParagraph": {
        if (!block || !caret) return false;
        const rest = block.text.slice(caret.offset);
        block.text = block.text.slice(0, caret.offset);
        const next = this.make(block.scriptType ?? "action", rest);
        this.blocks.splice(i + 1, 0, next);
        this.setCaret(next.key, 0);
        changed.add(block.key);
        changed.add(next.key);
        return true;
      }
      case "deleteBackward": {
        const sel = this.selection;
        if (sel && "node" in sel) {
          const at = this.index(sel.node);
          removed.push(sel.node);
          this.blocks.splice(at, 1);
          const target = this.blocks[Math.min(at, this.blocks.length - 1)];
          this.setCaret(target.key, 0);
          return true;
        }
        if (!block || !caret) return false;
        if (caret.offset > 0) {
          block.text = block.text.slice(0, caret.offset - 1) + block.text.slice(caret.offset);
          this.setCaret(block.key, caret.offset - 1);
          changed.add(block.key);
        } else if (i > 0 && this.blocks[i - 1].type !== "page-break") {
          const prev = this.blocks[i - 1];
          const offset = prev.text.length;
          prev.text += block.text;
          this.blocks.splice(i, 1);
          removed.push(block.key);
          changed.add(prev.key);
          this.setCaret(prev.key, offset);
        }
        return true;
      }
      case "key":
        if (this.completion && (op.key === "ArrowDown" || op.key === "ArrowUp")) {
          const n = this.completion.options.length;
          this.completion.highlighted = (this.completion.highlighted + (op.key === "ArrowDown" ? 1 : n - 1)) % n;
          return true;
        }
        if (this.completion && op.key === "Enter" && block) return this.accept(block, this.completion.highlighted, changed);
        if (this.completion && op.key === "Escape") {
          this.completion = null;
          return true;
        }
        return false;
      case "completion":
        if (op.command === "select" && block && this.completion) return this.accept(block, op.index ?? 0, changed);
        if (op.command === "highlight" && this.completion) this.completion.highlighted = op.index ?? 0;
        return true;
      case "action":
        if (op.name.startsWith("format") && block && ["Heading", "Subheading", "Action", "Character", "Dialogue", "Parenthetical", "Transition"].includes(op.name.slice(6))) {
          block.scriptType = op.name.slice(6).toLowerCase();
          changed.add(block.key);
        } else if (op.name === "formatBold" && block) {
          block.format ^= 1;
          changed.add(block.key);
        }
        return true;
      case "setScriptType":
        if (block) {
          block.scriptType = op.type;
          changed.add(block.key);
        }
        return true;
      default:
        return true;
    }
  }

  private accept(block: FakeBlock, index: number, changed: Set<BlockKey>): boolean {
    const name = this.completion?.options[index];
    if (!name) return false;
    block.text = name.toUpperCase();
    this.setCaret(block.key, block.text.length);
    this.completion = null;
    changed.add(block.key);
    return true;
  }
}

/** A bridge to the fake core. Replies come on a later task; `hold` keeps them until released. */
export class FakeBridge implements Bridge {
  readonly mode = "test" as const;
  holding = false;
  private held: (() => void)[] = [];
  private readonly listeners = new Map<string, Set<EventListener>>();

  constructor(readonly core: FakeCore) {}

  call<T>(method: string, params?: unknown): Promise<T> {
    const p = (params ?? {}) as { version?: number; ops?: EditorOp[] };
    this.core.requests.push({ method, version: p.version, ops: p.ops });
    return new Promise<T>((resolve, reject) => {
      const answer = () => {
        if (method === "editor.snapshot") resolve(this.core.snapshot() as T);
        else if (method === "editor.apply") resolve(this.core.apply(p.version ?? -1, p.ops ?? []) as T);
        // The element types this stand-in draws; its actions are judged by its apply.
        else if (method === "editor.definitions") resolve({ elementTypes: FIXTURE_TYPES, editorActions: [], keyboardFlow: [] } as T);
        else if (method === "app.definitions") {
          // The two shortcuts the page's tests press; the table and its rules are the real core's.
          this.emit("store", { store: "ShortcutsStore", changes: { platform: "linux", shortcuts: FIXTURE_BINDINGS } });
          this.emit("store", { store: "UIStore", changes: { editorFontSize: 16 } });
          // No bounds or defaults: the harness shows the editor, not the settings they rule.
          resolve({ uiBounds: {}, uiDefaults: {}, shortcutActions: Object.keys(FIXTURE_BINDINGS).map((id) => ({ id, scope: "editor", category: "scriptElement", labelKey: "", descriptionKey: "" })) } as T);
        }
        else reject(new Error(`Unknown method ${method}`));
      };
      if (this.holding) this.held.push(answer);
      else this.later(answer);
    });
  }

  /** A prompt later task, like a message arriving from a fast transport (timers are clamped). */
  private later(fn: () => void): void {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      fn();
    };
    channel.port2.postMessage(null);
  }

  /** Answers the oldest held request only; later ones stay held. */
  releaseOne(): void {
    this.held.shift()?.();
  }

  release(): void {
    this.holding = false;
    for (const answer of this.held.splice(0)) answer();
  }

  get heldCount(): number {
    return this.held.length;
  }

  on(event: string, listener: EventListener): () => void {
    let set = this.listeners.get(event);
    if (!set) this.listeners.set(event, (set = new Set()));
    set.add(listener);
    // The page's mirror starts with a script open, as the workspace has it once one is opened.
    if (event === "store") listener({ store: "ScriptStore", changes: { activeScriptId: "script-harness", activeScript: { id: "script-harness", title: "Harness" } } });
    return () => set!.delete(listener);
  }

  emit(event: string, data: unknown): void {
    for (const l of this.listeners.get(event) ?? []) l(data);
  }
}
