// When the workspace's views start. Their code runs in one long task; the core works out its first
// answers (the stores, the open script) meanwhile only if their requests went out before it. In
// web mode requests wait until the socket has said where the page stands, which comes as a task of
// its own, so the views start once it has (or after a bound, if it is slow to). With a script's
// first screen to show, that screen is painted before them too.

import type { Bridge } from "../bridge/bridge";
import { afterNextPaint } from "./after_paint";

/**
 * How long the views wait for the socket's first word before starting anyway: about three times
 * what it takes on a quiet machine, so that a slow server leaves the page idle only that long.
 */
export const SOCKET_WAIT_MS = 100;

/** Calls `fn` once, the first time any of the returned function's calls happens. */
function once(fn: () => void): () => void {
  let done = false;
  return () => {
    if (done) return;
    done = true;
    fn();
  };
}

/** Calls `start` once the first requests can have reached the core and, with `paintFirst`, a frame has been painted. */
export function startWorkspaceWhenReady(bridge: Bridge, win: Window, paintFirst: boolean, start: () => void): void {
  let waiting = paintFirst ? 2 : 1;
  const ready = () => {
    if (--waiting === 0) start();
  };
  const sent = once(() => {
    stopListening();
    ready();
  });
  let stopListening = () => {};
  if (bridge.mode === "web") {
    stopListening = bridge.on("bridge.state", sent);
    win.setTimeout(sent, SOCKET_WAIT_MS);
  } else {
    sent();
  }
  if (paintFirst) afterNextPaint(win, ready);
}
