// The script toolbar's statistics button. The dialog's code (charts included) is loaded the first
// time the writer opens it, so it weighs nothing on the editor's start.

import { ChartColumn } from "lucide-react";
import { lazy, Suspense, useState } from "react";
import { Button } from "react-aria-components";
import { useT } from "../../i18n/use_t";
import { Tip } from "../tooltip";

const StatisticsDialog = lazy(() => import("./statistics_dialog"));

export function StatisticsButton() {
  const t = useT();
  const [open, setOpen] = useState(false);
  const label = t("scriptToolbar", "statistics.tooltip");
  return (
    <>
      <Tip tooltip={label} binding={null}>
        <Button className="pl-icon-button" aria-label={label} onPress={() => setOpen(true)}>
          <ChartColumn size={16} aria-hidden="true" />
        </Button>
      </Tip>
      {open ? (
        <Suspense fallback={null}>
          <StatisticsDialog onClose={() => setOpen(false)} />
        </Suspense>
      ) : null}
    </>
  );
}
