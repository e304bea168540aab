// One tooltip for a whole list: every control inside `container` that carries `data-tip` shows
// that text, after the workspace's 400 ms under a still pointer or at once on keyboard focus,
// and loses it when the pointer leaves, the focus moves, a press or Escape. Moving from one
// shown tooltip to the next control shows the next at once. A list of hundreds of rows thus
// holds one tooltip instead of one per control.

import { useEffect, useId, useRef, useState, type RefObject } from "react";
import { Tooltip, TooltipTriggerStateContext } from "react-aria-components";
import { useTooltipTriggerState } from "react-stately/useTooltipTriggerState";

const DELAY_MS = 400;

export function useSharedTooltip(container: RefObject<HTMLElement | null>) {
  const id = useId();
  const [shown, setShown] = useState<{ anchor: HTMLElement; text: string } | null>(null);
  const anchor = useRef<HTMLElement | null>(null);
  const current = useRef(shown);
  current.current = shown;

  useEffect(() => {
    const root = container.current;
    if (!root) return;
    let timer: number | undefined;
    const cancel = () => {
      window.clearTimeout(timer);
      timer = undefined;
    };
    const hide = () => {
      cancel();
      if (current.current) setShown(null);
    };
    const show = (el: HTMLElement) => {
      cancel();
      const text = el.dataset.tip ?? "";
      if (text) setShown({ anchor: el, text });
    };
    const tipOf = (target: EventTarget | null) =>
      target instanceof Element ? target.closest<HTMLElement>("[data-tip]") : null;

    const over = (e: PointerEvent) => {
      if (e.pointerType === "touch") return;
      const el = tipOf(e.target);
      if (!el || !root.contains(el) || el === current.current?.anchor) return;
      if (current.current) return show(el);
      cancel();
      timer = window.setTimeout(() => show(el), DELAY_MS);
    };
    const out = (e: PointerEvent) => {
      const el = tipOf(e.target);
      if (!el || (e.relatedTarget instanceof Node && el.contains(e.relatedTarget))) return;
      if (document.activeElement === el && current.current?.anchor === el) return;
      hide();
    };
    const focusIn = (e: FocusEvent) => {
      const el = tipOf(e.target);
      if (el && el === e.target && el.matches(":focus-visible")) show(el);
      else hide();
    };
    const keyDown = (e: KeyboardEvent) => {
      if (e.key === "Escape" && current.current) {
        e.stopPropagation();
        hide();
      }
    };
    root.addEventListener("pointerover", over);
    root.addEventListener("pointerout", out);
    root.addEventListener("pointerdown", hide);
    root.addEventListener("focusin", focusIn);
    root.addEventListener("focusout", hide);
    root.addEventListener("keydown", keyDown);
    return () => {
      cancel();
      root.removeEventListener("pointerover", over);
      root.removeEventListener("pointerout", out);
      root.removeEventListener("pointerdown", hide);
      root.removeEventListener("focusin", focusIn);
      root.removeEventListener("focusout", hide);
      root.removeEventListener("keydown", keyDown);
    };
  }, [container]);

  // The control names its tooltip while it is shown, as a tooltip trigger does.
  useEffect(() => {
    const el = shown?.anchor;
    if (!el) return;
    el.setAttribute("aria-describedby", id);
    return () => el.removeAttribute("aria-describedby");
  }, [shown, id]);

  anchor.current = shown?.anchor ?? null;
  // A control taken out of the page (its row gone) takes its tooltip with it.
  const open = !!shown && shown.anchor.isConnected;
  // The tooltip's own parts read the trigger's state from context, which a trigger would give.
  const state = useTooltipTriggerState({ isOpen: open, onOpenChange: (next) => { if (!next) setShown(null); } });
  return open ? (
    <TooltipTriggerStateContext.Provider value={state}>
      <Tooltip className="pl-tooltip" placement="top" offset={6} triggerRef={anchor}>
        <span id={id}>{shown.text}</span>
      </Tooltip>
    </TooltipTriggerStateContext.Provider>
  ) : null;
}
