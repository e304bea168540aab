import { test } from "node:test";
import assert from "node:assert/strict";
import { BridgeCallError, MessageBridge, webSocketUrl } from "../bridge/bridge";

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
});
