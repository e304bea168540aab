// A write that happens once, a fixed time after the last of a stream of changes (a sidebar
// edge being dragged): each change replaces the waiting value and restarts the wait.

export interface Timers {
  set(run: () => void, ms: number): unknown;
  clear(handle: unknown): void;
}

export const windowTimers: Timers = {
  set: (run, ms) => setTimeout(run, ms),
  clear: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

export class DelayedWrite<T> {
  private handle: unknown = null;

  constructor(private readonly write: (value: T) => void, private readonly delayMs: number, private readonly timers: Timers = windowTimers) {}

  change(value: T): void {
    if (this.handle !== null) this.timers.clear(this.handle);
    this.handle = this.timers.set(() => {
      this.handle = null;
      this.write(value);
    }, this.delayMs);
  }

  cancel(): void {
    if (this.handle !== null) this.timers.clear(this.handle);
    this.handle = null;
  }
}
