// Store mirrors in components: one subscription per field, so a `store` event re-renders only
// the components that read one of the fields it changed.

import { createContext, useCallback, useContext, useSyncExternalStore } from "react";
import type { StoreMirror } from "./store_mirror";

export const StoresContext = createContext<StoreMirror | null>(null);

export function useStores(): StoreMirror {
  const stores = useContext(StoresContext);
  if (!stores) throw new Error("useStores outside the workspace's StoresContext");
  return stores;
}

/** The mirrored value of `store`.`field` (undefined until the core has sent it). */
export function useStoreField<T = unknown>(store: string, field: string): T | undefined {
  const stores = useStores();
  const subscribe = useCallback((changed: () => void) => stores.subscribe(store, field, changed), [stores, store, field]);
  const read = useCallback(() => stores.get(store, field) as T | undefined, [stores, store, field]);
  return useSyncExternalStore(subscribe, read, read);
}
