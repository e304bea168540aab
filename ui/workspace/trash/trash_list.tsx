// The trash list (the trash view's side panel, the main area on the narrow layout): every
// trashed script with Restore and Delete Permanently, and Empty Trash behind a confirmation.

import { RotateCcw, Trash2 } from "lucide-react";
import { useEffect, useState } from "react";
import { Button, GridList, GridListItem } from "react-aria-components";
import type { TrashedProject, TrashedScript } from "../../bridge/api";
import { fillIn } from "../../i18n/catalogue";
import { useT } from "../../i18n/use_t";
import { ConfirmDialog } from "../dialogs/confirm_dialog";
import { useServices } from "../services";
import { useStoreField } from "../use_store_field";
import { trashRows } from "./trash_items";

export function useTrashRows() {
  const t = useT();
  const projects = useStoreField<TrashedProject[]>("TrashStore", "trashedProjects");
  const scripts = useStoreField<TrashedScript[]>("TrashStore", "trashedScripts");
  return trashRows(Array.isArray(projects) ? projects : [], Array.isArray(scripts) ? scripts : [], t("viewers", "trash.sidebar.unknownProject"));
}

export function TrashList() {
  const t = useT();
  const { api } = useServices();
  const rows = useTrashRows();
  const selected = useStoreField<string | null>("TrashStore", "selectedTrashItemId");
  const [confirmEmpty, setConfirmEmpty] = useState(false);
  const s = (key: string) => t("viewers", `trash.sidebar.${key}`);
  const select = (id: string) => {
    void api.trashSetSelectedTrashItem(id, "script").then(() => api.trashLoadTrashedScriptContent(id));
  };
  // Leaving the trash view closes the preview: the next visit starts with nothing chosen.
  useEffect(() => () => {
    void api.trashSetSelectedTrashItem(null, null).then(() => api.trashClearTrashedScriptContent()).catch(() => undefined);
  }, [api]);
  return (
    <section className="pl-trash-list" aria-label={s("trash")}>
      <header className="pl-trash-list-header">
        <h2>{s("trash")}</h2>
        {rows.length > 0 ? <Button className="pl-button pl-button-danger" onPress={() => setConfirmEmpty(true)}>{s("emptyTrash")}</Button> : null}
      </header>
      {rows.length === 0 ? <p className="pl-viewer-empty">{s("trashIsEmpty")}</p> : (
        <GridList aria-label={s("trash")} className="pl-trash-rows" items={rows} selectionMode="single" selectionBehavior="replace"
          selectedKeys={selected ? [selected] : []} onAction={(key) => select(String(key))}
          onSelectionChange={(keys) => { const key = keys === "all" ? null : [...keys][0]; if (key != null) select(String(key)); }}>
          {(row) => (
            <GridListItem id={row.id} textValue={row.title} className="pl-trash-row">
              <div className="pl-trash-row-text" translate="no">
                <div className="pl-card-title">{row.title}</div>
                <div className="pl-card-line">{row.projectName}</div>
              </div>
              <Button className="pl-icon-button" aria-label={fillIn(t("itemLabels", "restore"), { item: row.title })}
                onPress={() => void api.trashRestoreScript(row.id).catch(() => undefined)}><RotateCcw size={14} aria-hidden="true" /></Button>
              <Button className="pl-icon-button" aria-label={fillIn(t("itemLabels", "deletePermanently"), { item: row.title })}
                onPress={() => void api.trashPermanentlyDeleteScript(row.id).catch(() => undefined)}><Trash2 size={14} aria-hidden="true" /></Button>
            </GridListItem>
          )}
        </GridList>
      )}
      <ConfirmDialog isOpen={confirmEmpty} title={s("emptyTrashTitle")} description={s("emptyTrashDescription")} confirmLabel={s("emptyTrash")}
        onConfirm={() => api.trashEmptyTrash()} onClose={() => setConfirmEmpty(false)} />
    </section>
  );
}
