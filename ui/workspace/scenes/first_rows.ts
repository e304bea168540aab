// A long list draws the rows of its first screen on its first frame and the rest once that frame
// is painted: opening a script shows its text and the sidebar's first rows without waiting for
// hundreds of rows below them. The rows not yet drawn keep their room (each row's own estimate,
// `contain-intrinsic-size` in scenes.css), so the scroll bar does not jump when they come.

import { useEffect, useState } from "react";
import { afterNextPaint } from "../../boot/after_paint";

/** More rows than the tallest sidebar shows. */
export const FIRST_ROWS = 24;

/** How many of `total` rows to draw: the first screen's at first, all from the frame after. */
export function useRowsDrawn(total: number): number {
  const [all, setAll] = useState(false);
  useEffect(() => {
    if (all) return;
    let live = true;
    afterNextPaint(window, () => { if (live) setAll(true); });
    return () => { live = false; };
  }, [all]);
  return all ? total : Math.min(total, FIRST_ROWS);
}
