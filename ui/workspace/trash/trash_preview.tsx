// The trash view's main area: the chosen trashed script, read-only, with Restore and Delete.

import { LoaderCircle } from "lucide-react";
import { useState } from "react";
import { Button } from "react-aria-components";
import { useT } from "../../i18n/use_t";
import { ConfirmDialog } from "../dialogs/confirm_dialog";
import { useServices } from "../services";
import { useStoreField } from "../use_store_field";
import { documentLines } from "./trash_items";

export function TrashPreview() {
  const t = useT();
  const { api } = useServices();
  const selected = useStoreField<string | null>("TrashStore", "selectedTrashItemId");
  const title = useStoreField<string | null>("TrashStore", "trashedScriptTitle");
  const content = useStoreField<unknown>("TrashStore", "trashedScriptContent");
  const loading = useStoreField<boolean>("TrashStore", "isLoadingTrashedContent") === true;
  const [confirmDelete, setConfirmDelete] = useState(false);
  const v = (key: string) => t("viewers", `trash.viewer.${key}`);
  if (!selected) return <section className="pl-viewer pl-viewer-empty" aria-label={v("trashPreview")}><p>{v("selectScriptToPreview")}</p></section>;
  const lines = documentLines(content).filter((line) => line.trim() !== "");
  return (
    <section className="pl-viewer pl-trash-preview" aria-label={v("trashPreview")}>
      <header className="pl-viewer-header">
        <h1 className="pl-viewer-title" translate="no">{title ?? ""}</h1>
        <Button className="pl-button" onPress={() => void api.trashRestoreScript(selected).catch(() => undefined)}>{v("restore")}</Button>
        <Button className="pl-button pl-button-danger" onPress={() => setConfirmDelete(true)}>{v("delete")}</Button>
      </header>
      <p className="pl-dialog-note">{v("readOnlyPreview")}</p>
      {loading ? <LoaderCircle className="pl-spin" size={20} aria-label={v("loading")} />
        : lines.length === 0 ? <p>{v("noContent")}</p>
        : <div className="pl-trash-document">{lines.map((line, i) => <p key={i}>{line}</p>)}</div>}
      <ConfirmDialog isOpen={confirmDelete} title={v("deleteScriptTitle")} description={v("deleteScriptDescription")} confirmLabel={v("deletePermanently")}
        onConfirm={() => api.trashPermanentlyDeleteScript(selected)} onClose={() => setConfirmDelete(false)} />
    </section>
  );
}
