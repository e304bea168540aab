// Read-only mirrors of the core's stores. The core sends `store` events with the new values of
// the fields an operation changed; views subscribe to the fields they draw. The front end never
// writes a mirror itself: it invokes the store's operation and waits for the event.
// A new value keeps the objects of the old one wherever they are equal, and a field whose value
// did not change notifies nobody: a view memoised on an object (a project of the tree) is drawn
// again only when that object changed.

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
    this.values.set(store, current);
    const changed: string[] = [];
    for (const [field, value] of Object.entries(changes)) {
      const known = field in current;
      const shared = sharedValue(current[field], value);
      if (known && shared === current[field]) continue;
      current[field] = shared;
      changed.push(field);
    }
    for (const field of changed) {
      for (const listener of [...(this.listeners.get(`${store}.${field}`) ?? [])]) listener(current[field], field);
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

/**
 * `next`, with every part that equals the same part of `previous` replaced by that part (so an
 * unchanged value is `previous` itself). Values are JSON: plain objects, arrays and scalars.
 * A new part is `next`'s own: the mirror never changes what it handed out.
 */
export function sharedValue(previous: unknown, next: unknown): unknown {
  if (previous === next) return previous;
  if (Array.isArray(previous) && Array.isArray(next)) {
    // Items with an id are matched by it, so a reordered list keeps its items.
    const byId = new Map<unknown, unknown>();
    for (const item of previous) if (isPlainObject(item) && typeof item.id === "string") byId.set(item.id, item);
    let same = previous.length === next.length;
    const out = next.map((item, i) => {
      const earlier = isPlainObject(item) && typeof item.id === "string" && byId.has(item.id) ? byId.get(item.id) : previous[i];
      const kept = earlier === undefined ? item : sharedValue(earlier, item);
      if (kept !== previous[i]) same = false;
      return kept;
    });
    return same ? previous : out;
  }
  if (isPlainObject(previous) && isPlainObject(next)) {
    const keys = Object.keys(next);
    let same = keys.length === Object.keys(previous).length;
    const out: Record<string, unknown> = {};
    for (const key of keys) {
      const kept = key in previous ? sharedValue(previous[key], next[key]) : next[key];
      if (kept !== previous[key] || !(key in previous)) same = false;
      out[key] = kept;
    }
    return same ? previous : out;
  }
  return next;
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}
