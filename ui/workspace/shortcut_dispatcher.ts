// The global shortcut dispatcher: sees every key press in the window before the focused control
// does, matches it against the mirrored bindings (at once: the press must be stopped before the
// browser or the editor acts on it) and hands the matched action to the core
// (shortcuts.runGlobal), which decides whether it runs, runs it and logs the outcome. Which
// actions this dispatcher forwards is the core's table (`globalDispatch`: search belongs to the
// search button, editor actions to the editor). The core's dry run, mirrored as ShortcutsStore
// `globalActionRefusals`, says at the press which actions would not run now: their presses go
// on (to the focused control, the browser) while the core still hears of them and logs why.

import { getAction, matchEvent, type KeyBinding } from "../editor/shortcuts";

export interface ActionResult {
  executed: boolean;
  reason?: string;
}

const TEXT_INPUT_TYPES = new Set(["text", "search", "email", "password", "url", "tel", "number", "date", "datetime-local", "month", "time", "week"]);

/**
 * A single-line or multi-line text field being typed in (the editor is neither, nor is a
 * read-only field such as a shortcut's binding).
 */
export function isTextField(target: EventTarget | null): boolean {
  const el = target as { tagName?: string; type?: string; readOnly?: boolean } | null;
  if (!el || typeof el.tagName !== "string" || el.readOnly === true) return false;
  if (el.tagName === "TEXTAREA") return true;
  return el.tagName === "INPUT" && TEXT_INPUT_TYPES.has((el.type ?? "text").toLowerCase());
}

/** Where a shortcut field that records takes every key press from the dispatcher. */
export class GlobalActions {
  private capturing: ((event: KeyboardEvent) => void) | null = null;

  /**
   * Hands every key press to `take` instead of matching it (a shortcut field recording): the
   * press is stopped before any action, the editor or the focused control sees it.
   */
  captureKeys(take: (event: KeyboardEvent) => void): () => void {
    this.capturing = take;
    return () => {
      if (this.capturing === take) this.capturing = null;
    };
  }

  /** The capture in place, if any. */
  capture(): ((event: KeyboardEvent) => void) | null {
    return this.capturing;
  }
}

/** Whether the mirrored dry run (ShortcutsStore `globalActionRefusals`) refuses `actionId`. */
export function refusedBy(refusals: unknown, actionId: string): boolean {
  return !!refusals && typeof refusals === "object" && typeof (refusals as Record<string, unknown>)[actionId] === "string";
}

export function installShortcutDispatcher(
  target: EventTarget,
  bindings: () => Map<string, KeyBinding>,
  actions: GlobalActions,
  runGlobal: (actionId: string) => Promise<ActionResult>,
  refused: (actionId: string) => boolean = () => false,
): () => void {
  const onKeyDown = (event: Event) => {
    const e = event as KeyboardEvent;
    if (e.isComposing) return;
    const capture = actions.capture();
    if (capture) {
      // Also kept from the window's other listeners (the footer's search shortcut).
      e.preventDefault();
      e.stopImmediatePropagation();
      capture(e);
      return;
    }
    if (isTextField(e.target)) return;
    const id = matchEvent(bindings(), e);
    if (!id || getAction(id)?.globalDispatch !== true) return;
    if (!refused(id)) {
      e.preventDefault();
      e.stopPropagation();
    }
    runGlobal(id).catch((error: unknown) => console.error(`[Shortcuts] Global action ${id} failed:`, error));
  };
  target.addEventListener("keydown", onKeyDown, true);
  return () => target.removeEventListener("keydown", onKeyDown, true);
}
