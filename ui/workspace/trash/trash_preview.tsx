// The trash view's main area: the chosen trashed script, read-only (the lines the core read from
// its stored document), with Restore and Delete. Its actions hand the focus on as the list's do.

import { LoaderCircle } from "lucide-react";
import { useState } from "react";
import { Button } from "react-aria-components";
import { useT } from "../../i18n/use_t";
import { ConfirmDialog } from "../dialogs/confirm_dialog";
import { useTrashPreview, useTrashRows } from "../selectors";
import { useServices } from "../services";
import { useStoreField } from "../use_store_field";
import { focusFirstShown } from "./trash_focus";
import { placesAfter } from "./trash_list";

export function TrashPreview() {
  const t = useT();
  const { api } = useServices();
  const selected = useStoreField<string | null>("TrashStore", "selectedTrashItemId");
  const title = useStoreField<string | null>("TrashStore", "trashedScriptTitle");
  const lines = useTrashPreview();
  const rows = useTrashRows();
  const loading = useStoreField<boolean>("TrashStore", "isLoadingTrashedContent") === true;
  const [confirmDelete, setConfirmDelete] = useState(false);
  const v = (key: string) => t("viewers", `trash.viewer.${key}`);
  if (!selected) return <section className="pl-viewer pl-viewer-empty" aria-label={v("trashPreview")}><p>{v("selectScriptToPreview")}</p></section>;
  const restore = () => {
    const after = placesAfter(rows, selected);
    void api.trashRestoreScript(selected).then(() => focusFirstShown([{ kind: "treeScript", id: selected }, ...after]), () => undefined);
  };
  const remove = async () => {
    const after = placesAfter(rows, selected);
    await api.trashPermanentlyDeleteScript(selected);
    focusFirstShown(after);
  };
  return (
    <section className="pl-viewer pl-trash-preview" aria-label={v("trashPreview")}>
      <header className="pl-viewer-header">
        <h1 className="pl-viewer-title pl-name" dir="auto" title={title ?? ""} translate="no">{title ?? ""}</h1>
        <Button className="pl-button" onPress={restore}>{v("restore")}</Button>
        <Button className="pl-button pl-button-danger" onPress={() => setConfirmDelete(true)}>{v("delete")}</Button>
      </header>
      <p className="pl-dialog-note">{v("readOnlyPreview")}</p>
      {loading ? <LoaderCircle className="pl-spin" size={20} aria-label={v("loading")} />
        : lines.length === 0 ? <p>{v("noContent")}</p>
        : <div className="pl-trash-document" translate="no">{lines.map((line, i) => <p key={i} dir="auto" data-type={line.type}>{line.text}</p>)}</div>}
      <ConfirmDialog isOpen={confirmDelete} title={v("deleteScriptTitle")} description={v("deleteScriptDescription")} confirmLabel={v("deletePermanently")}
        onConfirm={remove} onClose={() => setConfirmDelete(false)} />
    </section>
  );
}
