// Read-only mirrors of the core's stores. The core sends `store` events with the new values of
// the fields an operation changed; views subscribe to the fields they draw. The front end never
// writes a mirror itself: it invokes the store's operation and waits for the event.

import type { Bridge } from "../bridge/bridge";

export type FieldListener = (value: unknown, field: string) => void;

export class StoreMirror {
  private readonly values = new Map<string, Record<string, unknown>>();
  private readonly listeners = new Map<string, Set<FieldListener>>();

  constructor(bridge?: Bridge) {
    bridge?.on("store", (data) => {
      if (!data || typeof data !== "object") return;
      const { store, changes } = data as { store?: unknown; changes?: unknown };
      if (typeof store === "string" && changes && typeof changes === "object") this.apply(store, changes as Record<string, unknown>);
    });
  }

  get(store: string, field: string): unknown {
    return this.values.get(store)?.[field];
  }

  apply(store: string, changes: Record<string, unknown>): void {
    const current = this.values.get(store) ?? {};
    Object.assign(current, changes);
    this.values.set(store, current);
    for (const field of Object.keys(changes)) {
      for (const listener of [...(this.listeners.get(`${store}.${field}`) ?? [])]) listener(changes[field], field);
    }
  }

  /** Calls `listener` on every change of the field. */
  subscribe(store: string, field: string, listener: FieldListener): () => void {
    const name = `${store}.${field}`;
    let set = this.listeners.get(name);
    if (!set) this.listeners.set(name, (set = new Set()));
    set.add(listener);
    return () => set!.delete(listener);
  }

  /** Calls `listener` with the current value (when known) and on every change of the field. */
  watch(store: string, field: string, listener: FieldListener): () => void {
    const stop = this.subscribe(store, field, listener);
    const current = this.get(store, field);
    if (current !== undefined) listener(current, field);
    return stop;
  }
}
