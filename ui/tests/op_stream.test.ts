import { test } from "node:test";
import assert from "node:assert/strict";
import { OpStream, type EditorTransport, type PatchSink } from "../editor/op_stream";
import type { EditorOp, Patch, Snapshot } from "../editor/protocol";

/** A transport whose answers the test gives by hand, in order. */
class ManualTransport implements EditorTransport {
  readonly requests: { kind: "apply" | "snapshot"; version?: number; ops?: EditorOp[]; resolve: (v: never) => void; reject: (e: unknown) => void }[] = [];
  apply(version: number, ops: EditorOp[]): Promise<Patch> {
    return new Promise((resolve, reject) => this.requests.push({ kind: "apply", version, ops, resolve: resolve as (v: never) => void, reject }));
  }
  snapshot(): Promise<Snapshot> {
    return new Promise((resolve, reject) => this.requests.push({ kind: "snapshot", resolve: resolve as (v: never) => void, reject }));
  }
  async answer(index: number, value: unknown): Promise<void> {
    this.requests[index].resolve(value as never);
    await new Promise((r) => setImmediate(r));
  }
  async fail(index: number, error: unknown = new Error("Stale edit refused")): Promise<void> {
    this.requests[index].reject(error);
    await new Promise((r) => setImmediate(r));
  }
}

class RecordingSink implements PatchSink {
  readonly events: string[] = [];
  applyPatch(patch: Patch, settled: boolean): void {
    this.events.push(`patch ${patch.base}->${patch.version}${settled ? " settled" : ""}`);
  }
  rebuild(snapshot: Snapshot): void {
    this.events.push(`rebuild ${snapshot.version}`);
  }
}

const snapshot = (version: number): Snapshot => ({ version, blocks: [], selection: null, loaded: true });
const patch = (base: number, version: number): Patch => ({ base, version, upserts: [], removed: [] });
const text = (t: string): EditorOp => ({ op: "insertText", text: t });

async function started() {
  const transport = new ManualTransport();
  const sink = new RecordingSink();
  const stream = new OpStream(transport, sink);
  void stream.start();
  await transport.answer(0, snapshot(5));
  return { transport, sink, stream };
}

test("nothing is asked of the core before start; then one snapshot, and the queued operations on it", async () => {
  const transport = new ManualTransport();
  const sink = new RecordingSink();
  const stream = new OpStream(transport, sink);
  stream.requestResync(); // another script opened before the editor started
  stream.enqueue(text("a"));
  stream.receiveEvent(patch(-1, 3));
  assert.equal(transport.requests.length, 0);
  assert.deepEqual(sink.events, []);
  void stream.start();
  assert.deepEqual(transport.requests.map((r) => r.kind), ["snapshot"]);
  await transport.answer(0, snapshot(5));
  assert.equal(transport.requests[1].kind, "apply");
  assert.equal(transport.requests[1].version, 5);
  assert.deepEqual(transport.requests[1].ops, [text("a")]);
  assert.deepEqual(sink.events, ["rebuild 5"]);
});

test("operations typed while a request is out go together, in order, with the new version", async () => {
  const { transport, sink, stream } = await started();
  stream.enqueue(text("a"));
  stream.enqueue(text("b"));
  stream.enqueue(text("c"));
  assert.equal(transport.requests.length, 2);
  assert.deepEqual(transport.requests[1].ops, [text("a")]);
  assert.equal(transport.requests[1].version, 5);
  await transport.answer(1, patch(5, 6));
  assert.deepEqual(transport.requests[2].ops, [text("b"), text("c")]);
  assert.equal(transport.requests[2].version, 6);
  await transport.answer(2, patch(6, 8));
  assert.deepEqual(sink.events, ["rebuild 5", "patch 5->6", "patch 6->8 settled"]);
  assert.equal(stream.appliedVersion, 8);
  assert.ok(stream.settled);
});

test("a key operation is sent alone so its answer belongs to it", async () => {
  const { transport, stream } = await started();
  stream.enqueue(text("x"));
  stream.enqueue(text("y"));
  stream.enqueue({ op: "key", key: "Tab", shift: false, ctrl: false, alt: false, meta: false });
  stream.enqueue(text("z"));
  await transport.answer(1, patch(5, 6));
  assert.deepEqual(transport.requests[2].ops!.map((o) => o.op), ["insertText", "key"]);
  await transport.answer(2, patch(6, 7));
  assert.deepEqual(transport.requests[3].ops, [text("z")]);
});

test("only the latest of consecutive selections is sent", async () => {
  const { transport, stream } = await started();
  stream.enqueue(text("a"));
  const sel = (offset: number): EditorOp => ({ op: "setSelection", anchor: { key: 1, offset }, focus: { key: 1, offset } });
  stream.enqueue(sel(1));
  stream.enqueue(sel(2));
  stream.enqueue(text("b"));
  stream.enqueue(sel(3));
  await transport.answer(1, patch(5, 6));
  const dated = (op: EditorOp) => ({ ...op, version: 5 });
  assert.deepEqual(transport.requests[2].ops, [dated(sel(2)), text("b"), dated(sel(3))]);
});

test("a version gap in a reply or an event loads a snapshot and rebuilds", async () => {
  const { transport, sink, stream } = await started();
  stream.enqueue(text("a"));
  await transport.answer(1, patch(4, 9)); // not based on what the front end has
  assert.equal(transport.requests[2].kind, "snapshot");
  await transport.answer(2, snapshot(9));
  stream.receiveEvent(patch(9, 10)); // the core's own change, in order
  stream.receiveEvent(patch(9, 10)); // already applied: ignored
  stream.receiveEvent(patch(12, 13)); // gap
  assert.equal(transport.requests[3].kind, "snapshot");
  await transport.answer(3, snapshot(13));
  assert.deepEqual(sink.events, ["rebuild 5", "rebuild 9", "patch 9->10 settled", "rebuild 13"]);
  assert.equal(stream.appliedVersion, 13);
});

test("a refused request reloads the document and the stream goes on", async () => {
  const { transport, sink, stream } = await started();
  stream.enqueue(text("a"));
  stream.enqueue(text("b"));
  await transport.fail(1);
  assert.equal(transport.requests[2].kind, "snapshot");
  await transport.answer(2, snapshot(7));
  assert.deepEqual(transport.requests[3].ops, [text("b")]);
  assert.equal(transport.requests[3].version, 7);
  assert.deepEqual(sink.events, ["rebuild 5", "rebuild 7"]);
});

test("a selection is dated by the version the page showed when it was made, not when it is sent", async () => {
  const { transport, stream } = await started();
  const at = { key: 1, offset: 2 };
  stream.enqueue({ op: "insertParagraph" });
  stream.enqueue({ op: "setSelection", anchor: at, focus: at }); // clicked before Enter's answer
  await transport.answer(1, patch(5, 6));
  assert.equal(transport.requests[2].version, 6);
  assert.deepEqual(transport.requests[2].ops, [{ op: "setSelection", anchor: at, focus: at, version: 5 }]);
});

test("a batch the core refused part of is drawn, then the document is reloaded", async () => {
  const { transport, sink, stream } = await started();
  stream.enqueue(text("a"));
  await transport.answer(1, { ...patch(5, 6), refused: { index: 0, message: "Stale position" } });
  assert.equal(transport.requests[2].kind, "snapshot");
  await transport.answer(2, snapshot(6));
  assert.deepEqual(sink.events, ["rebuild 5", "patch 5->6", "rebuild 6"]);
});

test("a resync refused because no script is open is not logged as an error; any other failure is", async () => {
  const { transport, stream } = await started();
  const logged: unknown[][] = [];
  const original = console.error;
  console.error = (...args: unknown[]) => void logged.push(args);
  try {
    stream.requestResync();
    await transport.fail(1, Object.assign(new Error("No script is open"), { code: "no_script" }));
    assert.deepEqual(logged, []);
    stream.requestResync();
    await transport.fail(2, new Error("The database is not open"));
    assert.deepEqual(logged, [["[Editor] Could not load the document:", "The database is not open"]]);
  } finally {
    console.error = original;
  }
});
