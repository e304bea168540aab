// The script toolbar's "More options" menu: import a Fountain or Final Draft file in place of the
// open script's content, or export the script as PDF, Fountain or Final Draft. The menu only picks
// the file and reads its bytes; the core checks the name, the size and the text, parses, replaces
// the document, delivers the exports and raises every toast. In web mode an export comes back as a
// one-time download path, which the page hands to the browser's download.

import { Ellipsis } from "lucide-react";
import { useRef, useState, type ChangeEvent } from "react";
import { Button, Menu, MenuItem, MenuTrigger, Popover, Separator, type Key } from "react-aria-components";
import { BridgeCallError, TOO_LARGE } from "../../bridge/bridge";
import { Tip } from "../tooltip";
import { useT } from "../../i18n/use_t";
import { ConfirmDialog } from "../dialogs/confirm_dialog";
import { useServices } from "../services";
import { ExportProgressNotice } from "./export_progress";
import { fileAsBase64, startDownload } from "./file_transfer";

type ImportMode = "fountain" | "fdx";
type ExportKind = "pdf" | "fountain" | "fdx";

const IMPORTS: Record<string, ImportMode> = { importFountain: "fountain", importFDX: "fdx" };
const EXPORTS: Record<string, ExportKind> = { exportPDF: "pdf", exportFountain: "fountain", exportFDX: "fdx" };

/** The file waiting for the writer's confirmation. */
interface PendingImport {
  file: File;
  mode: ImportMode;
}

export function MoreOptionsMenu() {
  const t = useT();
  const { api, toasts } = useServices();
  const chooser = useRef<HTMLInputElement>(null);
  const mode = useRef<ImportMode>("fountain");
  const [pending, setPending] = useState<PendingImport | null>(null);

  const runExport = async (kind: ExportKind, itemId: string) => {
    // The core answers a failure with an error after toasting it. The item's text titles the
    // desktop's save dialog.
    const result = await api.scriptExport(kind, t("scriptToolbar", `moreOptions.${itemId}`), t("scriptToolbar", "exportDialog.pdfDocument"))
      .catch(() => null);
    if (result?.download) startDownload(document, result.download, result.fileName);
  };

  const choose = (key: Key) => {
    const id = String(key);
    if (IMPORTS[id]) {
      mode.current = IMPORTS[id];
      chooser.current?.click();
    } else if (EXPORTS[id]) {
      void runExport(EXPORTS[id], id);
    }
  };

  const picked = async (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    // Emptied at once, so choosing the same file again is noticed.
    event.target.value = "";
    if (!file) return;
    const chosenMode = mode.current;
    try {
      const { accepted } = await api.scriptCheckImportFile(chosenMode, file.name, file.size);
      if (accepted) setPending({ file, mode: chosenMode });
    } catch (error) {
      console.error("Import error:", error);
    }
  };

  const runImport = async () => {
    if (!pending) return;
    let bytes: string;
    try {
      bytes = await fileAsBase64(pending.file);
    } catch (error) {
      console.error("Import error:", error);
      toasts.show({ type: "error", title: [{ key: "scriptToolbar.importRefusal.unreadable" }] });
      return;
    }
    // Success and failure are toasted by the core; the dialog closes either way. A message too
    // large to send never reaches the core, so its failure is told here.
    await api.scriptImportFile(pending.mode, pending.file.name, bytes).catch((error: unknown) => {
      if (error instanceof BridgeCallError && error.code === TOO_LARGE) toasts.show({ type: "error", title: [{ key: "scriptToolbar.import.error" }] });
    });
  };

  const item = (id: string) => (
    <MenuItem id={id} className="pl-menu-item">{t("scriptToolbar", `moreOptions.${id}`)}</MenuItem>
  );
  const tooltip = t("scriptToolbar", "moreOptions.tooltip");
  return (
    <>
      <MenuTrigger onOpenChange={(open) => void api.uiSetToolbarLocked(open)}>
        <Tip tooltip={tooltip} binding={null}>
          <Button className="pl-icon-button" aria-label={tooltip}><Ellipsis size={16} aria-hidden="true" /></Button>
        </Tip>
        <Popover className="pl-popover" placement="bottom end">
          <Menu className="pl-menu" onAction={choose}>
            {item("importFountain")}
            {item("importFDX")}
            <Separator style={{ height: 1, margin: "4px 0", background: "var(--pl-border)" }} />
            {item("exportPDF")}
            {item("exportFountain")}
            {item("exportFDX")}
          </Menu>
        </Popover>
      </MenuTrigger>
      <input ref={chooser} type="file" accept=".fountain,.fdx" hidden aria-hidden="true" tabIndex={-1}
        data-testid="script-import-chooser" onChange={(event) => void picked(event)} />
      <ConfirmDialog isOpen={pending !== null} title={t("scriptToolbar", "import.title")}
        description={t("scriptToolbar", "import.description")} confirmLabel={t("scriptToolbar", "import.importButton")}
        runningLabel={t("scriptToolbar", "import.importingButton")} onConfirm={runImport} onClose={() => setPending(null)} />
      <ExportProgressNotice />
    </>
  );
}
