// The rename dialog: renames what UIStore `renameDialogData` names, a project or a script.

import { useT } from "../../i18n/use_t";
import { useServices } from "../services";
import type { RenameData } from "../tree/tree_item_menu";
import { useStoreField } from "../use_store_field";
import { ModalFrame } from "./modal_frame";
import { NameForm } from "./name_form";

function isRenameData(value: unknown): value is RenameData {
  const data = value as Partial<RenameData> | null;
  return !!data && typeof data.id === "string" && typeof data.name === "string" && (data.kind === "project" || (data.kind === "script" && typeof data.projectId === "string"));
}

export function RenameDialog() {
  const t = useT();
  const { api } = useServices();
  const isOpen = useStoreField<boolean>("UIStore", "showRenameDialog") === true;
  const data = useStoreField<unknown>("UIStore", "renameDialogData");
  const close = () => void api.uiSetShowRenameDialog(false);
  const valid = isRenameData(data) ? data : null;
  const rename = (text: string) => valid?.kind === "script" ? api.projectsRenameScript(valid.id, text, valid.projectId) : api.projectsRenameProject(valid!.id, text, true);
  return (
    <ModalFrame isOpen={isOpen && valid !== null} onClose={close} title={t("mainSidebar", "treeItem.rename")}>
      {valid ? (
        <NameForm key={valid.id} label={t("mainSidebar", "treeItem.rename")} initial={valid.name}
          submitLabel={t("common", "save")} runningLabel={t("common", "save")} cancelLabel={t("common", "cancel")}
          onCancel={close} failureLog="Error renaming item:" onSubmit={async (text) => { await rename(text); close(); }} />
      ) : null}
    </ModalFrame>
  );
}
