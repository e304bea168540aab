// Whether the panels that need not be on the tree's first frame may be drawn: the project tree is
// drawn from the stores' first answer, and a panel beside it (the scene sidebar with a row per
// scene, each holding its buttons and pickers) would otherwise make that first frame wait for
// its own rows. Such a panel keeps its place meanwhile and fills it on the frame after.

import { useEffect, useState } from "react";
import { afterNextPaint } from "../../boot/after_paint";
import { whenStoresFilled } from "../../boot/stores";
import { useServices } from "../services";

let treeDrawn = false;

/** True once the stores' first answer has been drawn and painted; then for the rest of the page's life. */
export function useAfterTreeDrawn(): boolean {
  const services = useServices();
  const [drawn, setDrawn] = useState(treeDrawn);
  useEffect(() => {
    if (drawn) return;
    let live = true;
    void whenStoresFilled(services).then(() =>
      afterNextPaint(window, () => {
        treeDrawn = true;
        if (live) setDrawn(true);
      }),
    );
    return () => { live = false; };
  }, [services, drawn]);
  return drawn;
}
