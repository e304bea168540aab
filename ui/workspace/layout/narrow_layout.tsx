// The narrow arrangement: a header bar with the navigation menu button and the view's title,
// the view's main content below, the main sidebar's content in a drawer from the left, and the
// script's scenes and version history in drawers from the right.

import { ListOrdered, LoaderCircle, Menu as MenuIcon } from "lucide-react";
import { Button, Dialog, Modal, ModalOverlay } from "react-aria-components";
import type { WorkspaceView } from "../../bridge/api";
import { useT, type Translate } from "../../i18n/use_t";
import { useRegionKeys } from "../regions";
import { useActiveScript, useActiveScriptProject } from "../selectors";
import { useServices } from "../services";
import { HistoryDrawer } from "../history/history_drawer";
import { SceneSidebar } from "../scenes/scene_sidebar";
import { MainSidebarContent } from "../sidebar/main_sidebar";
import { useStoreField } from "../use_store_field";
import { MainContent, useCurrentView } from "./main_content";

/** The header bar's title for a view: the script's for "script", the page title for a few. */
export function narrowTitle(view: WorkspaceView, scriptTitle: string | null, t: Translate): string {
  if (view === "script") return scriptTitle ?? t("pageTitles", "selectScript");
  if (view === "trash" || view === "settings" || view === "favorites") return t("pageTitles", view);
  return t("app", "name");
}

function HeaderBar({ view }: { view: WorkspaceView }) {
  const t = useT();
  const { api } = useServices();
  const script = useActiveScript();
  const project = useActiveScriptProject();
  const saving = useStoreField<boolean>("ScriptStore", "isSavingScript") === true;
  return (
    <header className="pl-narrow-header" data-pl-region="header">
      <Button className="pl-icon-button" aria-label={t("mobile", "openNavigation")} onPress={() => void api.uiSetMobileMainSidebarOpen(true)}>
        <MenuIcon size={20} aria-hidden="true" />
      </Button>
      <div className="pl-narrow-title">
        {view === "script" && project ? <div className="pl-narrow-project" translate="no">{project.name}</div> : null}
        <div className="pl-narrow-title-text">
          {narrowTitle(view, script?.title ?? null, t)}
          {view === "script" && saving ? <LoaderCircle className="pl-spin" size={14} aria-label={t("common", "loading")} /> : null}
        </div>
      </div>
      {view === "script" && script ? (
        <Button className="pl-icon-button" aria-label={t("sceneSidebar", "view.openScenes")} onPress={() => void api.uiSetMobileSceneSidebarOpen(true)}>
          <ListOrdered size={20} aria-hidden="true" />
        </Button>
      ) : <span className="pl-narrow-header-spacer" />}
    </header>
  );
}

function NavigationDrawer() {
  const t = useT();
  const { api } = useServices();
  const isOpen = useStoreField<boolean>("UIStore", "mobileMainSidebarOpen") === true;
  return (
    <ModalOverlay className="pl-drawer-overlay" isOpen={isOpen} isDismissable onOpenChange={(open) => !open && void api.uiSetMobileMainSidebarOpen(false)}>
      <Modal className="pl-drawer pl-drawer-left">
        <Dialog className="pl-drawer-dialog" aria-label={t("mobile", "openNavigation")}>
          <MainSidebarContent />
        </Dialog>
      </Modal>
    </ModalOverlay>
  );
}

function SceneDrawer() {
  const t = useT();
  const { api } = useServices();
  const isOpen = useStoreField<boolean>("UIStore", "mobileSceneSidebarOpen") === true;
  return (
    <ModalOverlay className="pl-drawer-overlay pl-drawer-overlay-right" isOpen={isOpen} isDismissable onOpenChange={(open) => !open && void api.uiSetMobileSceneSidebarOpen(false)}>
      <Modal className="pl-drawer pl-drawer-right">
        <Dialog className="pl-drawer-dialog" aria-label={t("sceneSidebar", "header")}>
          <SceneSidebar />
        </Dialog>
      </Modal>
    </ModalOverlay>
  );
}

export function NarrowLayout() {
  useRegionKeys();
  const view = useCurrentView();
  return (
    <div className="pl-narrow">
      <HeaderBar view={view} />
      <div className="pl-narrow-main"><MainContent view={view} narrow /></div>
      <NavigationDrawer />
      {view === "script" ? <><SceneDrawer /><HistoryDrawer /></> : null}
    </div>
  );
}
