// The new-script dialog: a project (the core's list by name, its choice preselected) and a
// title. With no project it offers to create one first.

import { ChevronDown } from "lucide-react";
import { useState } from "react";
import { Button, Label, ListBox, ListBoxItem, Popover, Select, SelectValue, type Key } from "react-aria-components";
import type { ProjectByName } from "../../bridge/api";
import { useT } from "../../i18n/use_t";
import { useProjectsByName } from "../selectors";
import { useServices } from "../services";
import { useStoreField } from "../use_store_field";
import { ModalFrame } from "./modal_frame";
import { NameForm } from "./name_form";

function NewScriptForm({ projects, target, close }: { projects: ProjectByName[]; target: string | null; close: () => void }) {
  const t = useT();
  const { api } = useServices();
  const [projectId, setProjectId] = useState<string | null>(target);
  const chooser = (
    <Select className="pl-field" selectedKey={projectId} onSelectionChange={(key: Key | null) => setProjectId(key == null ? null : String(key))}
      placeholder={t("modals", "newScript.projectPlaceholder")}>
      <Label className="pl-field-label">{t("modals", "newScript.projectLabel")}</Label>
      <Button className="pl-select-button"><SelectValue /><ChevronDown size={14} aria-hidden="true" /></Button>
      <Popover className="pl-popover">
        <ListBox className="pl-menu" items={projects}>
          {(project) => <ListBoxItem className="pl-menu-item" id={project.id} textValue={project.name}><span dir="auto" translate="no">{project.name}</span></ListBoxItem>}
        </ListBox>
      </Popover>
    </Select>
  );
  return (
    <NameForm before={chooser} canSubmit={projectId !== null} label={t("modals", "newScript.titleLabel")} placeholder={t("modals", "newScript.titlePlaceholder")}
      submitLabel={t("modals", "newScript.createButton")} runningLabel={t("modals", "newScript.creatingButton")}
      cancelLabel={t("common", "cancel")} onCancel={close} failureLog="Error creating script:"
      onSubmit={async (title) => {
        // The core opens the new script in the script view (closing the narrow layout's drawers).
        await api.projectsCreateScript(title, projectId!);
        close();
      }} />
  );
}

export function NewScriptDialog() {
  const t = useT();
  const { api } = useServices();
  const isOpen = useStoreField<boolean>("UIStore", "showNewScriptDialog") === true;
  const target = useStoreField<string | null>("UIStore", "newScriptTargetProjectId") ?? null;
  const signedIn = useStoreField<boolean>("UserStore", "isAuthenticated") === true;
  const projects = useProjectsByName();
  const close = () => void api.uiSetShowNewScriptDialog(false);
  const createProjectFirst = () => void api.scriptCreateProjectFirst();
  return (
    <ModalFrame isOpen={isOpen} onClose={close} title={t("modals", "newScript.title")}>
      {projects.length === 0 ? (
        <>
          <p className="pl-dialog-description">{t("modals", "newScript.noProjectsDescription")}</p>
          <div className="pl-dialog-buttons">
            <Button className="pl-button" onPress={close}>{t("common", "cancel")}</Button>
            <Button className="pl-button pl-button-primary" onPress={createProjectFirst}>{t("modals", "newScript.createProjectButton")}</Button>
          </div>
        </>
      ) : (
        <>
          <p className="pl-dialog-description">
            {t("modals", "newScript.description")}
            {signedIn ? null : <span className="pl-dialog-note"> {t("modals", "newScript.anonymousNote")}</span>}
          </p>
          <NewScriptForm key={target ?? ""} projects={projects} target={target} close={close} />
        </>
      )}
    </ModalFrame>
  );
}
