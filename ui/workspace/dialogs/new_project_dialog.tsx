// The new-project dialog: a name, trimmed, creates a private project for the current user.

import { useT } from "../../i18n/use_t";
import { useServices } from "../services";
import { useStoreField } from "../use_store_field";
import { ModalFrame } from "./modal_frame";
import { NameForm } from "./name_form";

export function NewProjectDialog() {
  const t = useT();
  const { api } = useServices();
  const isOpen = useStoreField<boolean>("UIStore", "showNewProjectDialog") === true;
  const signedIn = useStoreField<boolean>("UserStore", "isAuthenticated") === true;
  const close = () => void api.uiSetShowNewProjectDialog(false);
  return (
    <ModalFrame isOpen={isOpen} onClose={close} title={t("modals", "newProject.title")}>
      <p className="pl-dialog-description">
        {t("modals", "newProject.description")}
        {signedIn ? null : <span className="pl-dialog-note"> {t("modals", "newProject.anonymousNote")}</span>}
      </p>
      <NameForm label={t("modals", "newProject.projectNameLabel")} placeholder={t("modals", "newProject.projectNamePlaceholder")}
        submitLabel={t("modals", "newProject.createButton")} runningLabel={t("modals", "newProject.creatingButton")}
        cancelLabel={t("common", "cancel")} onCancel={close} failureLog="Error creating project:"
        onSubmit={async (name) => { await api.projectsCreateProject(name, true); close(); }} />
    </ModalFrame>
  );
}
