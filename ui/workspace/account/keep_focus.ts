// A form disables its fields and buttons while its request runs, and the browser drops the focus
// of a control that becomes disabled (to the page's body: a dialog then no longer hears Escape).
// When the run ends with the form still on screen, this gives the focus back to the control that
// had it, or else to the form's first field.

import { useLayoutEffect, useRef, type RefObject } from "react";

const FOCUSABLE = "input:not([disabled]):not([type=hidden]), button:not([disabled]), textarea:not([disabled])";

export function useFocusKeptWhileRunning(running: boolean, container: RefObject<HTMLElement | null>): void {
  const held = useRef<HTMLElement | null>(null);
  const wasRunning = useRef(false);
  if (running && !wasRunning.current) {
    // Read during the render that disables the controls, before the browser drops the focus.
    const active = container.current?.ownerDocument.activeElement;
    held.current = active instanceof HTMLElement && container.current?.contains(active) ? active : null;
  }
  useLayoutEffect(() => {
    const ended = wasRunning.current && !running;
    wasRunning.current = running;
    const root = container.current;
    if (!ended || !root?.isConnected) return;
    // Focus anywhere but the body is where the writer has put it since.
    const active = root.ownerDocument.activeElement;
    if (active && active !== root.ownerDocument.body) return;
    const back = held.current;
    held.current = null;
    const target = back?.isConnected && root.contains(back) && back.matches(FOCUSABLE) ? back : root.querySelector<HTMLElement>(FOCUSABLE);
    target?.focus();
  }, [running, container]);
}
