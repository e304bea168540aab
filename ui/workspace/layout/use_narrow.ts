// Whether the window is narrow, re-evaluated whenever its width crosses the boundary.

import { useSyncExternalStore } from "react";
import { NARROW_BELOW_PX } from "./view_rules";

const query = `(max-width: ${NARROW_BELOW_PX - 0.02}px)`;

function subscribe(changed: () => void): () => void {
  const list = window.matchMedia(query);
  list.addEventListener("change", changed);
  return () => list.removeEventListener("change", changed);
}

const read = () => window.matchMedia(query).matches;

export function useNarrow(): boolean {
  return useSyncExternalStore(subscribe, read, read);
}
