import { test } from "node:test";
import assert from "node:assert/strict";
import type { Bridge } from "../bridge/bridge";
import { PAINT_WAIT_MS } from "../boot/after_paint";
import { SOCKET_WAIT_MS, startWorkspaceWhenReady } from "../boot/workspace_start";

/** A window whose clock, timers and frames are run by hand, and a bridge whose socket state is told by hand. */
function setUp(mode: "web" | "desktop", paintFirst: boolean) {
  let now = 0;
  let timers: { at: number; run: () => void }[] = [];
  let frames: (() => void)[] = [];
  const win = {
    setTimeout: (run: () => void, ms: number) => timers.push({ at: now + ms, run }),
    requestAnimationFrame: (run: () => void) => frames.push(run),
  } as unknown as Window;
  const listeners = new Set<() => void>();
  const bridge = {
    mode,
    on: (event: string, listener: () => void) => {
      assert.equal(event, "bridge.state");
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  } as unknown as Bridge;
  let starts = 0;
  startWorkspaceWhenReady(bridge, win, paintFirst, () => starts++);
  const advance = (ms: number) => {
    now += ms;
    const due = timers.filter((t) => t.at <= now);
    timers = timers.filter((t) => t.at > now);
    due.forEach((t) => t.run());
  };
  return {
    starts: () => starts,
    listening: () => listeners.size,
    advance,
    socketSays: () => [...listeners].forEach((listener) => listener()),
    paint: () => {
      const due = frames;
      frames = [];
      due.forEach((frame) => frame());
      advance(0);
    },
  };
}

test("web mode: the views start once the socket has spoken, never twice, and stop listening", () => {
  const page = setUp("web", false);
  page.advance(SOCKET_WAIT_MS - 1);
  assert.equal(page.starts(), 0);
  page.socketSays();
  assert.equal(page.starts(), 1);
  assert.equal(page.listening(), 0);
  page.advance(SOCKET_WAIT_MS);
  assert.equal(page.starts(), 1);
});

test("web mode: a socket slow to speak holds the views back only up to the bound", () => {
  const page = setUp("web", false);
  page.advance(SOCKET_WAIT_MS - 1);
  assert.equal(page.starts(), 0);
  page.advance(1);
  assert.equal(page.starts(), 1);
  page.socketSays();
  assert.equal(page.starts(), 1);
});

test("with a first screen the views wait for its paint as well as for the socket, whichever comes last", () => {
  const socketFirst = setUp("web", true);
  socketFirst.socketSays();
  assert.equal(socketFirst.starts(), 0, "the first screen is not painted yet");
  socketFirst.paint();
  assert.equal(socketFirst.starts(), 1);

  const paintFirst = setUp("web", true);
  paintFirst.paint();
  assert.equal(paintFirst.starts(), 0, "the requests are not out yet");
  paintFirst.socketSays();
  assert.equal(paintFirst.starts(), 1);

  // A page in the background gets no frames: the paint is waited for only so long.
  const background = setUp("web", true);
  background.socketSays();
  background.advance(PAINT_WAIT_MS);
  assert.equal(background.starts(), 1);
  background.paint();
  background.advance(SOCKET_WAIT_MS);
  assert.equal(background.starts(), 1);
});

test("desktop mode sends at once: the views start at once, or after the first screen's paint", () => {
  const plain = setUp("desktop", false);
  assert.equal(plain.starts(), 1);
  assert.equal(plain.listening(), 0);
  const withScreen = setUp("desktop", true);
  assert.equal(withScreen.starts(), 0);
  withScreen.paint();
  assert.equal(withScreen.starts(), 1);
});
