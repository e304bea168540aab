// The global shortcut dispatcher: sees every key press in the window before the focused control
// does, matches it against the bindings and runs the global action it names. Actions are
// registered by the parts of the workspace that own them; an action nobody registered is not
// executed ("Unknown global action") and the press goes on as if nothing had matched.

import { getAction, matchEvent, type KeyBinding } from "../editor/shortcuts";

export interface ActionResult {
  executed: boolean;
  reason?: string;
}

export type GlobalActionHandler = () => ActionResult;

/** Dispatched by the main sidebar's footer, which owns the search dialog. */
const DISPATCHED_ELSEWHERE = new Set(["openSearchDialog"]);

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

export class GlobalActions {
  private readonly handlers = new Map<string, GlobalActionHandler>();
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

  register(id: string, handler: GlobalActionHandler): () => void {
    this.handlers.set(id, handler);
    return () => {
      if (this.handlers.get(id) === handler) this.handlers.delete(id);
    };
  }

  execute(id: string): ActionResult {
    const handler = this.handlers.get(id);
    return handler ? handler() : { executed: false, reason: "Unknown global action" };
  }
}

export function installShortcutDispatcher(target: EventTarget, bindings: () => Map<string, KeyBinding>, actions: GlobalActions): () => void {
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
    if (!id || DISPATCHED_ELSEWHERE.has(id) || getAction(id)?.scope !== "global") return;
    const result = actions.execute(id);
    if (result.executed) {
      e.preventDefault();
      e.stopPropagation();
      console.log("[Shortcuts] Global action triggered:", id);
    } else {
      console.log(`[Shortcuts] Global action ${id} not executed: ${result.reason ?? "unknown reason"}`);
    }
  };
  target.addEventListener("keydown", onKeyDown, true);
  return () => target.removeEventListener("keydown", onKeyDown, true);
}
