// Running something once the next frame has been painted.

/** A page in the background gets no frames: the paint is not waited for longer than this. */
export const PAINT_WAIT_MS = 100;

/** Calls `fn` once, after the next frame has been painted (or after PAINT_WAIT_MS, where no frame comes). */
export function afterNextPaint(win: Pick<Window, "requestAnimationFrame" | "setTimeout">, fn: () => void): void {
  let done = false;
  const once = () => {
    if (done) return;
    done = true;
    fn();
  };
  // A timer set in a frame's callback runs after that frame is painted.
  win.requestAnimationFrame(() => win.setTimeout(once, 0));
  win.setTimeout(once, PAINT_WAIT_MS);
}
