// One observable value for state the front end keeps itself (the formatting state the editor
// reports, the mounted editor): components read it with `useValue`, which re-renders only them.

import { useSyncExternalStore } from "react";

export class ValueStore<T> {
  private readonly listeners = new Set<() => void>();
  /** `same` decides when a new value changes nothing (and so re-renders nothing). */
  constructor(private value: T, private readonly same: (a: T, b: T) => boolean = Object.is) {}

  get = (): T => this.value;

  set(value: T): void {
    if (this.same(value, this.value)) return;
    this.value = value;
    for (const listener of [...this.listeners]) listener();
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };
}

export function useValue<T>(store: ValueStore<T>): T {
  return useSyncExternalStore(store.subscribe, store.get, store.get);
}
