// The script toolbar above the editor: the layout menu and the breadcrumb (wide layout), then the
// display-mode toggles the editor supports, each with its tooltip and shortcut. It is one tab
// stop; the arrow keys move between its buttons. A toggle is a plain button named by what a
// press does (the tooltip's text), shown active while its mode is on; aria-pressed is left off
// because a pressed state beside a name that flips with it would read backwards.

import { Check, Eye, FileText, LayoutPanelLeft, ListTree, LoaderCircle, MessageSquare } from "lucide-react";
import type { ReactNode } from "react";
import { Button, Header, Menu, MenuItem, MenuSection, MenuTrigger, Popover, Toolbar, type Key } from "react-aria-components";
import type { Api, ProjectSummary } from "../../bridge/api";
import { Tip } from "../tooltip";
import { useT } from "../../i18n/use_t";
import { useBindingText } from "../bindings";
import { useActiveScript, useActiveScriptProject, type ActiveScript } from "../selectors";
import { useServices } from "../services";
import { useStoreField } from "../use_store_field";
import { MoreOptionsMenu } from "./more_options_menu";
import { StatisticsButton } from "../statistics/statistics_button";
import { HistoryButton } from "../history/history_button";

function LayoutMenu() {
  const t = useT();
  const { api } = useServices();
  const lock = useStoreField<boolean>("UIStore", "lockScriptToolbar") !== false;
  const mainSidebar = useStoreField<boolean>("UIStore", "showMainSidebar") !== false;
  const sceneSidebar = useStoreField<boolean>("UIStore", "showSceneSidebar") !== false;
  const editorOnly = !mainSidebar && !sceneSidebar;
  // "Editor Only" is the minimal-layout operation: it hides both sidebars while either shows,
  // and shows both when neither does (its checked state).
  const choose = (key: Key) => {
    if (key === "lock") void api.uiSetLockScriptToolbar(!lock);
    if (key === "mainSidebar") void api.uiSetShowMainSidebar(!mainSidebar);
    if (key === "sceneSidebar") void api.uiSetShowSceneSidebar(!sceneSidebar);
    if (key === "editorOnly") void api.uiSetMinimalLayout();
  };
  const item = (id: string, label: string, checked: boolean) => (
    <MenuItem id={id} className="pl-menu-item" textValue={label}>
      <span className="pl-menu-check" aria-hidden="true">{checked ? <Check size={14} /> : null}</span>
      {label}
    </MenuItem>
  );
  const checks: [string, boolean][] = [["lock", lock], ["mainSidebar", mainSidebar], ["sceneSidebar", sceneSidebar], ["editorOnly", editorOnly]];
  const selected = checks.filter(([, on]) => on).map(([id]) => id);
  return (
    <MenuTrigger onOpenChange={(open) => void api.uiSetToolbarLocked(open)}>
      <Tip tooltip={t("scriptToolbar", "layout.tooltip")} binding={null}>
        <Button className="pl-icon-button" aria-label={t("scriptToolbar", "layout.tooltip")}><LayoutPanelLeft size={16} aria-hidden="true" /></Button>
      </Tip>
      <Popover className="pl-popover" placement="bottom start">
        <Menu className="pl-menu" selectionMode="multiple" selectedKeys={selected} shouldCloseOnSelect onAction={choose}>
          <MenuSection>
            <Header className="pl-menu-header">{t("scriptToolbar", "layout.panels")}</Header>
            {item("lock", t("scriptToolbar", "layout.lockToolbars"), lock)}
            {item("mainSidebar", t("scriptToolbar", "layout.mainSidebar"), mainSidebar)}
            {item("sceneSidebar", t("scriptToolbar", "layout.sceneSidebar"), sceneSidebar)}
            {item("editorOnly", t("scriptToolbar", "layout.editorOnly"), editorOnly)}
          </MenuSection>
        </Menu>
      </Popover>
    </MenuTrigger>
  );
}

function Breadcrumb({ script, project }: { script: ActiveScript; project: ProjectSummary | null }) {
  const t = useT();
  const saving = useStoreField<boolean>("ScriptStore", "isSavingScript") === true;
  return (
    <div className="pl-breadcrumb">
      {project ? <><span className="pl-breadcrumb-project" translate="no">{project.name}</span><span aria-hidden="true">/</span></> : null}
      <span className="pl-breadcrumb-title" translate="no">{script.title}</span>
      {saving ? <LoaderCircle className="pl-spin" size={14} aria-label={t("common", "loading")} /> : null}
    </div>
  );
}

/** The UI store operation each toggle's button runs (its shortcut goes through the dispatcher). */
type ToggleRun = (api: Api) => Promise<unknown>;
const TOGGLES: { [action: string]: ToggleRun } = {
  togglePagination: (api) => api.uiTogglePagination(),
  toggleOutlineVisible: (api) => api.uiToggleOutlineVisible(),
  toggleCommentingMode: (api) => api.uiToggleCommentingMode(),
  toggleFocusMode: (api) => api.uiToggleFocusMode(),
  toggleHistoryPanel: (api) => api.uiToggleHistoryPanel(),
};

function ModeToggle({ field, action, onText, offText, icon, defaultOn }: { field: string; action: string; onText: string; offText: string; icon: ReactNode; defaultOn: boolean }) {
  const { api, bindings } = useServices();
  const value = useStoreField<boolean>("UIStore", field);
  const on = typeof value === "boolean" ? value : defaultOn;
  const shortcut = useBindingText(bindings, action);
  const text = on ? onText : offText;
  return (
    <Tip tooltip={text} binding={shortcut}>
      <Button className="pl-icon-button" aria-label={text} data-active={on || undefined} onPress={() => void TOGGLES[action]?.(api)}>{icon}</Button>
    </Tip>
  );
}

export function ScriptToolbar({ narrow }: { narrow: boolean }) {
  const t = useT();
  const script = useActiveScript();
  const project = useActiveScriptProject();
  if (!script) return null;
  return (
    <Toolbar className="pl-script-toolbar" aria-label={t("scriptToolbar", "toggles.toolbar")}>
      {narrow ? null : <div className="pl-toolbar-group"><LayoutMenu /><Breadcrumb script={script} project={project} /></div>}
      {project ? (
        <div className="pl-toolbar-group pl-toolbar-modes">
          <ModeToggle field="paginationEnabled" action="togglePagination" defaultOn={false} onText={t("scriptToolbar", "pagination.hide")} offText={t("scriptToolbar", "pagination.show")}
            icon={<FileText size={16} aria-hidden="true" />} />
          <ModeToggle field="outlineVisible" action="toggleOutlineVisible" defaultOn onText={t("scriptToolbar", "outline.hide")} offText={t("scriptToolbar", "outline.show")}
            icon={<ListTree size={16} aria-hidden="true" />} />
          <ModeToggle field="commentingModeEnabled" action="toggleCommentingMode" defaultOn={false} onText={t("scriptToolbar", "commenting.disable")} offText={t("scriptToolbar", "commenting.enable")}
            icon={<MessageSquare size={16} aria-hidden="true" />} />
          <ModeToggle field="focusModeEnabled" action="toggleFocusMode" defaultOn={false} onText={t("scriptToolbar", "focusMode.disable")} offText={t("scriptToolbar", "focusMode.enable")}
            icon={<Eye size={16} aria-hidden="true" />} />
          <HistoryButton narrow={narrow} />
          <StatisticsButton />
          <MoreOptionsMenu />
        </div>
      ) : null}
    </Toolbar>
  );
}
