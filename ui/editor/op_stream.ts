// The ordered stream of editor operations to the core. Operations are queued in the order the
// events happened and sent in batches, one request at a time, each carrying the document version
// the front end has applied. Replies and the core's own patch events are applied in arrival order;
// a patch whose base is not the applied version triggers a snapshot and a rebuild.

import type { EditorOp, Patch, Snapshot } from "./protocol";
import type { PageStarts } from "./page_view";

export interface EditorTransport {
  apply(version: number, ops: EditorOp[]): Promise<Patch>;
  snapshot(): Promise<Snapshot>;
  /** The core's element types, editor actions and keyboard flow ("editor.definitions"). */
  definitions?(): Promise<unknown>;
  /** The page view's page starts of the open document ("editor.pageStarts"). */
  pageStarts?(): Promise<PageStarts>;
}

export interface PatchSink {
  /**
   * Called before a patch is taken, while the page still shows the version the patch is based
   * on: the last moment to send what the user did on it (a selection moved by the browser whose
   * selectionchange has not come yet), which the redraw would otherwise overwrite.
   */
  beforePatch?(): void;
  /** `settled` is true when no operation is queued or waiting for its answer. */
  applyPatch(patch: Patch, settled: boolean, ops: EditorOp[] | null): void;
  rebuild(snapshot: Snapshot): void;
}

/** Operations that end a batch: their answer (handled flag, clipboard) belongs to them alone. */
function endsBatch(op: EditorOp): boolean {
  return op.op === "key" || op.op === "copy" || op.op === "cut";
}

export class OpStream {
  private version = -1;
  private readonly queue: EditorOp[] = [];
  private busy = false;
  private resyncWanted = false;
  /** Nothing is sent before start(): the page cannot draw blocks before it has the core's definitions. */
  private started = false;
  private idleWaiters: (() => void)[] = [];
  /** base:version of the patches applied lately, so a repeated one is recognised. */
  private recent: string[] = [];

  constructor(private readonly transport: EditorTransport, private readonly sink: PatchSink) {}

  get appliedVersion(): number {
    return this.version;
  }

  /** Whether a selection the user made is still waiting to be sent. */
  get selectionQueued(): boolean {
    return this.queue.some((op) => op.op === "setSelection" || op.op === "selectNode");
  }

  get settled(): boolean {
    return !this.busy && this.queue.length === 0 && !this.resyncWanted;
  }

  /** Loads the whole document (at start). */
  start(): Promise<void> {
    this.started = true;
    this.resyncWanted = true;
    this.pump();
    return this.whenIdle();
  }

  enqueue(op: EditorOp): void {
    // A position is made on the document the page shows: the applied version, plus the typing
    // drawn ahead of the core (sent marked as shown, so the core does not count it twice).
    if ((op.op === "setSelection" || op.op === "selectNode") && op.version === undefined) op = { ...op, version: this.version };
    const last = this.queue[this.queue.length - 1];
    if (op.op === "setSelection" && last && (last.op === "setSelection" || last.op === "selectNode")) {
      this.queue[this.queue.length - 1] = op; // only the latest selection matters
    } else {
      this.queue.push(op);
    }
    this.pump();
  }

  /** A patch the core sent on its own (editor.patch event). */
  receiveEvent(patch: Patch): void {
    if (!patch || typeof patch.version !== "number") return;
    if (this.resyncWanted) return; // the coming snapshot includes it
    if (this.recent.includes(`${patch.base}:${patch.version}`)) return; // already applied
    if (patch.base !== this.version) {
      // Includes a document that starts again at a lower version (another script opened).
      this.requestResync();
      return;
    }
    this.sink.beforePatch?.();
    this.accept(patch);
    this.sink.applyPatch(patch, this.settled, null);
  }

  private accept(patch: Patch): void {
    this.version = patch.version;
    this.recent.push(`${patch.base}:${patch.version}`);
    if (this.recent.length > 16) this.recent.shift();
  }

  requestResync(): void {
    this.resyncWanted = true;
    this.pump();
  }

  /** Resolves once nothing is queued or in flight. */
  whenIdle(): Promise<void> {
    if (this.settled) return Promise.resolve();
    return new Promise((resolve) => this.idleWaiters.push(resolve));
  }

  private pump(): void {
    if (this.busy || !this.started) return;
    if (this.resyncWanted) {
      this.busy = true;
      this.resyncWanted = false;
      this.transport.snapshot().then(
        (snapshot) => {
          this.busy = false;
          this.version = snapshot.version;
          this.recent = [];
          this.sink.rebuild(snapshot);
          this.pump();
        },
        (error) => {
          this.busy = false;
          // With no script open there is no document to load (the writer left the script view).
          if (!isNoScriptRefusal(error)) console.error("[Editor] Could not load the document:", error instanceof Error ? error.message : error);
          this.pump();
        },
      );
      return;
    }
    if (this.queue.length === 0) {
      const waiters = this.idleWaiters.splice(0);
      for (const resolve of waiters) resolve();
      return;
    }
    let count = this.queue.findIndex(endsBatch) + 1;
    if (count === 0) count = this.queue.length;
    const ops = this.queue.splice(0, count);
    this.busy = true;
    this.transport.apply(this.version, ops).then(
      (patch) => {
        const usable = !!patch && typeof patch.version === "number" && patch.base === this.version;
        // Still busy: what the user did meanwhile is queued behind this answer, not sent past it.
        if (usable) this.sink.beforePatch?.();
        this.busy = false;
        if (!usable) {
          this.resyncWanted = true;
        } else {
          // A refused operation ends its batch: the page may show what came after it, so it
          // reloads the document once this patch is drawn.
          if (patch.refused) {
            console.warn("[Editor] Operation refused:", patch.refused.message);
            this.resyncWanted = true;
          }
          this.accept(patch);
          this.sink.applyPatch(patch, this.settled, ops);
        }
        this.pump();
      },
      (error) => {
        this.busy = false;
        console.error("[Editor] Operation refused:", error instanceof Error ? error.message : error);
        // The front end may show text the core never took: reload the document.
        this.resyncWanted = true;
        this.pump();
      },
    );
  }
}

function isNoScriptRefusal(error: unknown): boolean {
  return typeof error === "object" && error !== null && (error as { code?: unknown }).code === "no_script";
}
