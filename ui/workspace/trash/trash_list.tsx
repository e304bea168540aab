// The trash list (the trash view's side panel, the main area on the narrow layout): the core's
// rows, newest deletion first, each with Restore and Delete Permanently, and Empty Trash behind
// a confirmation. A row's buttons keep their place and show while the pointer moves over the row
// or the row holds the focus; pressing the row (its name included) shows its preview. After a
// restore or a delete the focus goes to the restored script, the next row or the empty list.

import { RotateCcw, Trash2 } from "lucide-react";
import { useState } from "react";
import { Button, GridList, GridListItem } from "react-aria-components";
import type { TrashRow } from "../../bridge/api";
import { fillIn } from "../../i18n/catalogue";
import { useT } from "../../i18n/use_t";
import { ConfirmDialog } from "../dialogs/confirm_dialog";
import { useTrashRows } from "../selectors";
import { useServices } from "../services";
import { useStoreField } from "../use_store_field";
import { usePointerReveal } from "../viewers/pointer_reveal";
import { focusFirstShown, neighbourOf, type FocusPlace } from "./trash_focus";

/** The places after `id` leaves the list: the next row, else the empty list. */
export function placesAfter(rows: TrashRow[], id: string): FocusPlace[] {
  const next = neighbourOf(rows.map((r) => r.id), id);
  return next ? [{ kind: "trashRow", id: next }, { kind: "trashEmpty" }] : [{ kind: "trashEmpty" }];
}

export function TrashList() {
  const t = useT();
  const { api } = useServices();
  const rows = useTrashRows();
  const selected = useStoreField<string | null>("TrashStore", "selectedTrashItemId");
  const [confirmEmpty, setConfirmEmpty] = useState(false);
  const { revealed, bind } = usePointerReveal();
  const s = (key: string) => t("viewers", `trash.sidebar.${key}`);
  const select = (id: string) => void api.trashOpenPreview(id).catch(() => undefined);
  const restore = (id: string) => {
    const after = placesAfter(rows, id);
    void api.trashRestoreScript(id).then(() => focusFirstShown([{ kind: "treeScript", id }, ...after]), () => undefined);
  };
  const remove = (id: string) => {
    const after = placesAfter(rows, id);
    void api.trashPermanentlyDeleteScript(id).then(() => focusFirstShown(after), () => undefined);
  };
  return (
    <section className="pl-trash-list" aria-label={s("trash")}>
      <header className="pl-trash-list-header">
        <h2>{s("trash")}</h2>
        {rows.length > 0 ? <Button className="pl-button pl-button-danger" onPress={() => setConfirmEmpty(true)}>{s("emptyTrash")}</Button> : null}
      </header>
      {rows.length === 0 ? <p className="pl-viewer-empty" tabIndex={-1} data-trash-empty>{s("trashIsEmpty")}</p> : (
        <GridList aria-label={s("trash")} className="pl-trash-rows" items={rows} dependencies={[revealed, t]} selectionMode="single" selectionBehavior="replace"
          selectedKeys={selected ? [selected] : []} onAction={(key) => select(String(key))}
          onSelectionChange={(keys) => { const key = keys === "all" ? null : [...keys][0]; if (key != null) select(String(key)); }}>
          {(row) => (
            <GridListItem id={row.id} textValue={row.title} className="pl-trash-row">
              <div className="pl-trash-row-body" data-trash-row={row.id} data-pointer={revealed === row.id || undefined} {...bind(row.id)}>
                <div className="pl-trash-row-text" translate="no">
                  <div className="pl-card-title pl-name" dir="auto" title={row.title}>{row.title}</div>
                  <div className="pl-card-line pl-name" dir="auto" title={row.projectName || s("unknownProject")}>{row.projectName || s("unknownProject")}</div>
                </div>
                <div className="pl-trash-row-controls pl-reveal">
                  <Button className="pl-icon-button" aria-label={fillIn(t("itemLabels", "restore"), { item: row.title })} onPress={() => restore(row.id)}>
                    <RotateCcw size={14} aria-hidden="true" />
                  </Button>
                  <Button className="pl-icon-button" aria-label={fillIn(t("itemLabels", "deletePermanently"), { item: row.title })} onPress={() => remove(row.id)}>
                    <Trash2 size={14} aria-hidden="true" />
                  </Button>
                </div>
              </div>
            </GridListItem>
          )}
        </GridList>
      )}
      <ConfirmDialog isOpen={confirmEmpty} title={s("emptyTrashTitle")} description={s("emptyTrashDescription")} confirmLabel={s("emptyTrash")}
        onConfirm={async () => { await api.trashEmptyTrash(); focusFirstShown([{ kind: "trashEmpty" }]); }} onClose={() => setConfirmEmpty(false)} />
    </section>
  );
}
