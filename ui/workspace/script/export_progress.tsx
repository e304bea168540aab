// The progress of a PDF being drawn (a long script takes a while): a status above the editor with
// the pages done, shown from the first page the core reports until it has finished. Drawn on the
// page's body, so that it stays in view while the toolbar that started it hides.

import { createPortal } from "react-dom";
import { Label, ProgressBar } from "react-aria-components";
import type { ExportProgress } from "../../bridge/api";
import type { Bridge } from "../../bridge/bridge";
import { fillIn } from "../../i18n/catalogue";
import { useT } from "../../i18n/use_t";
import { useServices } from "../services";
import { useValue, ValueStore } from "../value_store";

// The export under way, heard once per bridge for the page's life, so that a toolbar drawn anew
// while a PDF is drawn still shows how far it has got.
const feeds = new WeakMap<Bridge, ValueStore<ExportProgress | null>>();
function progressOf(bridge: Bridge): ValueStore<ExportProgress | null> {
  let feed = feeds.get(bridge);
  if (!feed) {
    const store = new ValueStore<ExportProgress | null>(null);
    bridge.on("export.progress", (data) => {
      const next = data as ExportProgress;
      store.set(next.finished ? null : next);
    });
    feeds.set(bridge, (feed = store));
  }
  return feed;
}

export function ExportProgressNotice() {
  const t = useT();
  const { bridge } = useServices();
  const progress = useValue(progressOf(bridge));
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
