import { test } from "node:test";
import assert from "node:assert/strict";
import { BridgeCallError, MAX_MESSAGE_BYTES, MessageBridge, RECONNECT_DELAYS_MS, WebSocketBridge, webSocketUrl, type SocketLike } from "../bridge/bridge";

class LoopBridge extends MessageBridge {
  readonly mode = "test" as const;
  readonly sent: { id: number; method: string; params: unknown }[] = [];
  protected send(text: string): void {
    this.sent.push(JSON.parse(text));
  }
}

test("replies reach their calls by id, errors reject, events fan out", async () => {
  const bridge = new LoopBridge();
  const first = bridge.call("editor.snapshot");
  const second = bridge.call("editor.apply", { version: 3, ops: [] });
  assert.deepEqual(bridge.sent.map((m) => m.method), ["editor.snapshot", "editor.apply"]);
  assert.notEqual(bridge.sent[0].id, bridge.sent[1].id);
  const events: unknown[] = [];
  bridge.on("editor.patch", (d) => events.push(d));
  bridge.receive(JSON.stringify({ id: bridge.sent[1].id, error: { message: "Script not found" } }));
  bridge.receive({ id: bridge.sent[0].id, result: { version: 1 } });
  bridge.receive("{not json");
  bridge.receive(JSON.stringify({ id: 999, result: 1 })); // unknown id: dropped
  bridge.receive(JSON.stringify({ event: "editor.patch", data: { version: 2 } }));
  assert.deepEqual(await first, { version: 1 });
  await assert.rejects(second, (e: unknown) => e instanceof BridgeCallError && e.message === "Script not found" && e.method === "editor.apply");
  assert.deepEqual(events, [{ version: 2 }]);
});

test("the web bridge address keeps the origin and carries the page's token", () => {
  const at = (protocol: string, search: string, hash = "") => webSocketUrl({ protocol, host: "127.0.0.1:4321", search, hash });
  assert.equal(at("http:", "?token=a%2Bb"), "ws://127.0.0.1:4321/bridge?token=a%2Bb");
  assert.equal(at("https:", "", "#token=xyz"), "wss://127.0.0.1:4321/bridge?token=xyz");
  assert.equal(at("http:", "?other=1"), "ws://127.0.0.1:4321/bridge");
  assert.equal(webSocketUrl({ protocol: "http:", host: "h:1", search: "?token=t", hash: "" }, "tab-1"), "ws://h:1/bridge?token=t&tab=tab-1");
  assert.equal(webSocketUrl({ protocol: "http:", host: "h:1", search: "", hash: "" }, "tab-1"), "ws://h:1/bridge?tab=tab-1");
});

/** The server's side of each socket the bridge opens, and the timers it sets, run by hand. */
class Line {
  readonly sockets: FakeSocket[] = [];
  readonly timers: { run: () => void; ms: number }[] = [];
  readonly events: [string, unknown][] = [];
  readonly bridge: WebSocketBridge;
  constructor() {
    this.bridge = new WebSocketBridge("ws://h/bridge?tab=a", {
      createSocket: (url) => {
        const socket = new FakeSocket(url);
        this.sockets.push(socket);
        return socket;
      },
      setTimer: (run, ms) => void this.timers.push({ run, ms }),
    });
    for (const event of ["bridge.state", "bridge.reconnected"]) this.bridge.on(event, (data) => this.events.push([event, data]));
  }
  get socket(): FakeSocket {
    return this.sockets[this.sockets.length - 1];
  }
  runTimers(): number[] {
    const due = this.timers.splice(0);
    for (const timer of due) timer.run();
    return due.map((t) => t.ms);
  }
  states(): unknown[] {
    return this.events.filter(([e]) => e === "bridge.state").map(([, d]) => (d as { state: string }).state);
  }
}

class FakeSocket implements SocketLike {
  readyState = 0;
  readonly sent: { id: number; method: string }[] = [];
  onopen: ((event: unknown) => void) | null = null;
  onmessage: ((event: { data: unknown }) => void) | null = null;
  onclose: ((event: { code: number }) => void) | null = null;
  constructor(readonly url: string) {}
  send(text: string): void {
    if (this.readyState !== 1) throw new Error("not open");
    this.sent.push(JSON.parse(text));
  }
  close(): void {
    this.readyState = 3;
  }
  // The server's side.
  open(editing: boolean): void {
    this.readyState = 1;
    this.onopen?.({});
    this.say({ event: "bridge.editing", data: { editing } });
  }
  say(message: unknown): void {
    this.onmessage?.({ data: JSON.stringify(message) });
  }
  drop(code = 1006): void {
    this.readyState = 3;
    this.onclose?.({ code });
  }
}

const refusedWith = (code: string) => (e: unknown) => e instanceof BridgeCallError && e.code === code;

test("calls wait for the server's first word; a dropped socket reconnects, refusing calls meanwhile", async () => {
  const line = new Line();
  const early = line.bridge.call("app.stores");
  assert.equal(line.bridge.connectionState, "connected"); // loading is not a fault
  line.socket.open(true);
  assert.deepEqual(line.socket.sent.map((m) => m.method), ["app.stores"]);
  line.socket.say({ id: line.socket.sent[0].id, result: { ok: 1 } });
  assert.deepEqual(await early, { ok: 1 });

  const inFlight = line.bridge.call("editor.apply");
  line.socket.drop();
  await assert.rejects(inFlight, refusedWith("reconnecting"));
  await assert.rejects(line.bridge.call("editor.apply"), refusedWith("reconnecting"));
  assert.equal(line.bridge.connectionState, "reconnecting");
  assert.deepEqual(line.runTimers(), [RECONNECT_DELAYS_MS[0]]);
  assert.equal(line.sockets.length, 2);
  assert.equal(line.socket.url, "ws://h/bridge?tab=a");
  line.socket.open(true);
  assert.deepEqual(line.states(), ["connected", "reconnecting", "connected"]);
  assert.deepEqual(line.events.at(-1), ["bridge.reconnected", {}]);
  const after = line.bridge.call("editor.snapshot");
  line.socket.say({ id: line.socket.sent[0].id, result: 2 });
  assert.equal(await after, 2);

  // A message the server would not take is refused here, and the socket stays.
  const overhead = JSON.stringify({ id: 99, method: "m", params: { pad: "" } }).length;
  await assert.rejects(line.bridge.call("m", { pad: "é".repeat(MAX_MESSAGE_BYTES / 2) }), (e: unknown) => e instanceof BridgeCallError && e.message === "Message too large");
  const fits = line.bridge.call("m", { pad: "x".repeat(MAX_MESSAGE_BYTES - overhead - 8) });
  assert.equal(line.socket.sent.at(-1)?.method, "m");
  line.socket.say({ id: line.socket.sent.at(-1)!.id, result: "ok" });
  assert.equal(await fits, "ok");
  assert.equal(line.bridge.connectionState, "connected");
});

test("Penlore has stopped: when no new socket opens, or at once when the server goes away", async () => {
  const unreachable = new Line();
  unreachable.socket.open(true);
  const waiting = unreachable.bridge.call("editor.apply");
  unreachable.socket.drop();
  await assert.rejects(waiting, refusedWith("reconnecting"));
  const delays: number[] = [];
  while (unreachable.timers.length) {
    delays.push(...unreachable.runTimers());
    unreachable.socket.drop(); // connection refused
  }
  assert.deepEqual(delays, RECONNECT_DELAYS_MS);
  assert.deepEqual(unreachable.states(), ["connected", "reconnecting", "stopped"]);
  await assert.rejects(unreachable.bridge.call("app.info"), refusedWith("stopped"));

  const shutDown = new Line();
  shutDown.socket.open(true);
  const pending = shutDown.bridge.call("editor.apply");
  shutDown.socket.drop(1001);
  await assert.rejects(pending, (e: unknown) => refusedWith("stopped")(e) && (e as BridgeCallError).key === "connection.stoppedTitle");
  assert.deepEqual(shutDown.states(), ["connected", "stopped"]);
  assert.equal(shutDown.timers.length, 0);

  // Never reached at all (the page came from the offline cache): stopped after the same tries.
  const never = new Line();
  const first = never.bridge.call("app.stores");
  never.socket.drop();
  while (never.timers.length) {
    never.runTimers();
    never.socket.drop();
  }
  await assert.rejects(first, refusedWith("stopped"));
  assert.equal(never.sockets.length, RECONNECT_DELAYS_MS.length);
  assert.deepEqual(never.states(), ["stopped"]);
});

test("another tab edits: calls are refused until this page takes over", async () => {
  const line = new Line();
  const boot = line.bridge.call("app.stores");
  line.socket.open(false);
  await assert.rejects(boot, refusedWith("elsewhere"));
  assert.equal(line.socket.sent.length, 0);
  await assert.rejects(line.bridge.call("editor.apply"), refusedWith("elsewhere"));
  assert.equal(line.bridge.connectionState, "elsewhere");

  const taken = line.bridge.takeOver();
  assert.deepEqual(line.socket.sent.map((m) => m.method), ["bridge.takeOver"]);
  line.socket.say({ event: "bridge.editing", data: { editing: true } });
  line.socket.say({ id: line.socket.sent[0].id, result: { editing: true } });
  await taken;
  assert.deepEqual(line.states(), ["elsewhere", "connected"]);
  assert.deepEqual(line.events.at(-1), ["bridge.reconnected", {}]);

  // Editing moved to another tab again: what this page was waiting for is refused.
  const waiting = line.bridge.call("editor.apply");
  line.socket.say({ event: "bridge.editing", data: { editing: false } });
  await assert.rejects(waiting, refusedWith("elsewhere"));
  assert.equal(line.bridge.connectionState, "elsewhere");
});
