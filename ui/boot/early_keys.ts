// Key presses made while the script's text is on screen but the editor is not live yet (its
// document still on its way over the bridge). Each press the editor would act on is held, in
// order, and handed to the editor once it is live, which carries them out as if they had just
// been typed; nothing typed in that time is lost. Presses aimed at another control (a field the
// page has drawn meanwhile) are left alone.

import { canDefer, snapshotPress, type DeferredPress } from "../editor/deferred_keys";

export class EarlyKeys {
  private readonly presses: DeferredPress[] = [];
  private readonly events = new AbortController();

  /** `wanted`: whether the editor acts on a press (typing keys and its own shortcuts). */
  constructor(private readonly win: Window, private readonly editorArea: HTMLElement, private readonly wanted: (press: DeferredPress) => boolean) {
    win.addEventListener("keydown", (e) => this.onKeyDown(e), { capture: true, signal: this.events.signal });
  }

  get held(): readonly DeferredPress[] {
    return this.presses;
  }

  /** Stops holding presses and returns those held, in the order they were made. */
  release(): DeferredPress[] {
    this.events.abort();
    return this.presses.splice(0);
  }

  private onKeyDown(e: KeyboardEvent): void {
    if (e.isComposing || e.defaultPrevented) return;
    const target = this.win.document.activeElement;
    const towardsEditor = !target || target === this.win.document.body || this.editorArea.contains(target);
    if (!towardsEditor) return;
    const press = snapshotPress(e);
    // A lone modifier, and the clipboard's keys (their events come only from the press itself).
    if (!canDefer(press) || !this.wanted(press)) return;
    e.preventDefault();
    e.stopPropagation();
    this.presses.push(press);
  }
}
