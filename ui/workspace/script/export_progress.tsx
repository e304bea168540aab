// The progress of a PDF being drawn (a long script takes a while): a status above the editor with
// the pages done, shown from the first page the core reports until it has finished. Drawn on the
// page's body, so that it stays in view while the toolbar that started it hides.

import { useEffect, useState } from "react";
import { createPortal } from "react-dom";
import { Label, ProgressBar } from "react-aria-components";
import type { ExportProgress } from "../../bridge/api";
import { fillIn } from "../../i18n/catalogue";
import { useT } from "../../i18n/use_t";
import { useServices } from "../services";

export function ExportProgressNotice() {
  const t = useT();
  const { bridge } = useServices();
  const [progress, setProgress] = useState<ExportProgress | null>(null);
  useEffect(() => bridge.on("export.progress", (data) => {
    const next = data as ExportProgress;
    setProgress(next.finished ? null : next);
  }), [bridge]);
  if (!progress || progress.total === undefined || progress.pages === undefined) return null;
  const pages = fillIn(t("scriptToolbar", "exportProgress.pages"), { done: String(progress.pages), total: String(progress.total) });
  return createPortal(
    <div className="pl-export-progress" role="status">
      <ProgressBar value={progress.pages} maxValue={progress.total} valueLabel={pages} className="pl-export-progress-bar">
        {({ percentage }) => (
          <>
            <Label>{t("scriptToolbar", "exportProgress.pdf")}</Label>
            <span className="pl-export-progress-pages">{pages}</span>
            <div className="pl-export-progress-track"><div className="pl-export-progress-fill" style={{ width: `${percentage ?? 0}%` }} /></div>
          </>
        )}
      </ProgressBar>
    </div>,
    document.body,
  );
}
