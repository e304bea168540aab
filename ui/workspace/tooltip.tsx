// The tooltip of the workspace's buttons: the text, then the binding of the button's action in a
// key cap when it has one.

import type { ReactNode } from "react";
import { Tooltip, TooltipTrigger } from "react-aria-components";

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
