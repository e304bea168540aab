// What makes a press a drag, shared by the lists whose rows are dragged (the project tree, the
// scene sidebar): the pointer has moved this far from where it was pressed.
export const DRAG_THRESHOLD_PX = 8;

/** Whether a pointer pressed at (x0, y0) and now at (x, y) has started a drag. */
export function dragStarted(x0: number, y0: number, x: number, y: number): boolean {
  return Math.hypot(x - x0, y - y0) >= DRAG_THRESHOLD_PX;
}
