// The new-script dialog: a project (sorted by name, the target project or else the first one
// preselected) and a title. With no project it offers to create one first.

import { ChevronDown } from "lucide-react";
import { useState } from "react";
import { Button, Label, ListBox, ListBoxItem, Popover, Select, SelectValue, type Key } from "react-aria-components";
import type { ProjectSummary } from "../../bridge/api";
import { languageInfo } from "../../i18n/languages";
import { useLanguage, useT } from "../../i18n/use_t";
import { useServices } from "../services";
import { useStoreField } from "../use_store_field";
import { ModalFrame } from "./modal_frame";
import { NameForm } from "./name_form";

export function sortedByName(projects: ProjectSummary[], locale: string): ProjectSummary[] {
  return [...projects].sort((a, b) => a.name.localeCompare(b.name, locale));
}

/** Every project of the tree, private section first. */
export function useAllProjects(): ProjectSummary[] {
  const privateProjects = useStoreField<ProjectSummary[]>("ProjectsStore", "privateProjects");
  const publicProjects = useStoreField<ProjectSummary[]>("ProjectsStore", "publicProjects");
  return [...(Array.isArray(privateProjects) ? privateProjects : []), ...(Array.isArray(publicProjects) ? publicProjects : [])];
}

function NewScriptForm({ projects, target, close }: { projects: ProjectSummary[]; target: string | null; close: () => void }) {
  const t = useT();
  const { api } = useServices();
  const [projectId, setProjectId] = useState<string | null>(projects.some((p) => p.id === target) ? target : projects[0]?.id ?? null);
  const chooser = (
    <Select className="pl-field" selectedKey={projectId} onSelectionChange={(key: Key | null) => setProjectId(key == null ? null : String(key))}
      placeholder={t("modals", "newScript.projectPlaceholder")}>
      <Label className="pl-field-label">{t("modals", "newScript.projectLabel")}</Label>
      <Button className="pl-select-button"><SelectValue /><ChevronDown size={14} aria-hidden="true" /></Button>
      <Popover className="pl-popover">
        <ListBox className="pl-menu" items={projects}>
          {(project) => <ListBoxItem className="pl-menu-item" id={project.id} textValue={project.name}>{project.name}</ListBoxItem>}
        </ListBox>
      </Popover>
    </Select>
  );
  return (
    <NameForm before={chooser} canSubmit={projectId !== null} label={t("modals", "newScript.titleLabel")} placeholder={t("modals", "newScript.titlePlaceholder")}
      submitLabel={t("modals", "newScript.createButton")} runningLabel={t("modals", "newScript.creatingButton")}
      cancelLabel={t("common", "cancel")} onCancel={close} failureLog="Error creating script:"
      onSubmit={async (title) => {
        await api.projectsCreateScript(title, projectId!);
        close();
        // The new script is open: on the narrow layout, show it instead of the drawer.
        void api.uiSetMobileMainSidebarOpen(false);
      }} />
  );
}

export function NewScriptDialog() {
  const t = useT();
  const { api } = useServices();
  const locale = languageInfo(useLanguage()).locale;
  const isOpen = useStoreField<boolean>("UIStore", "showNewScriptDialog") === true;
  const target = useStoreField<string | null>("UIStore", "newScriptTargetProjectId") ?? null;
  const signedIn = useStoreField<boolean>("UserStore", "isAuthenticated") === true;
  const projects = sortedByName(useAllProjects(), locale);
  const close = () => void api.uiSetShowNewScriptDialog(false);
  const createProjectFirst = () => {
    void api.uiSetShowNewScriptDialog(false).then(() => api.uiSetShowNewProjectDialog(true));
  };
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
          <NewScriptForm projects={projects} target={target} close={close} />
        </>
      )}
    </ModalFrame>
  );
}
