// The tooltip of the workspace's buttons: the text, then the binding of the button's action in a
// key cap when it has one.

import type { ReactNode } from "react";
import { setInteractionModality, Tooltip, TooltipTrigger } from "react-aria-components";

// A tooltip opens on hover only while the last input was a pointer, and the input modality
// learns of a pointer from its moves, which arrive after the button has heard the pointer
// enter. A pointer that comes straight onto a button (the first move after the page loads or
// after typing in the editor) would get no tooltip. The boundary events come first: React
// derives the enter from the out of the element left (or, from outside the page, from the
// over), so they tell. Only while the focus is in nothing or in a text being typed: a button
// focused from the keyboard shows its own tooltip, which the pointer must not disturb.
if (typeof document !== "undefined") {
  let told = false;
  document.addEventListener("keydown", () => { told = false; }, true);
  const pointerMoved = (event: PointerEvent) => {
    if (told || (event.pointerType !== "mouse" && event.pointerType !== "pen")) return;
    const focused = document.activeElement;
    const typing = !focused || focused === document.body || (focused instanceof HTMLElement && focused.isContentEditable) ||
      focused.matches("input, textarea");
    if (!typing) return;
    told = true;
    setInteractionModality("pointer");
  };
  document.addEventListener("pointerout", pointerMoved, true);
  document.addEventListener("pointerover", pointerMoved, true);
}

export function Tip({ tooltip, binding, children }: { tooltip: string; binding: string | null; children: ReactNode }) {
  return (
    <TooltipTrigger delay={400} closeDelay={0}>
      {children}
      <Tooltip className="pl-tooltip" placement="top" offset={6}>
        {tooltip}
        {binding ? <kbd className="pl-keycap">{binding}</kbd> : null}
      </Tooltip>
    </TooltipTrigger>
  );
}
