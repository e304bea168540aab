// What the main area shows for each view, and each view's side panel when it has one built.

import type { ReactNode } from "react";
import type { WorkspaceView } from "../../bridge/api";
import { useDefinitions } from "../app_definitions";
import { HistoryPanel } from "../history/history_panel";
import { SceneSidebar } from "../scenes/scene_sidebar";
import { ScriptPanel } from "../script/script_panel";
import { SettingsView } from "../settings/settings_view";
import { TrashList } from "../trash/trash_list";
import { TrashPreview } from "../trash/trash_preview";
import { useStoreField } from "../use_store_field";
import { ViewMain } from "../view_main";
import { EntityGrid, FavoritesGrid, ProjectGrid } from "../viewers/script_grids";
import { isWorkspaceView, rightPanelShown, viewRow, type SecondaryPanel } from "./view_rules";

export function useCurrentView(): WorkspaceView {
  const view = useStoreField<string>("UIStore", "currentView");
  return isWorkspaceView(view) ? view : "script";
}

export function MainContent({ view, narrow }: { view: WorkspaceView; narrow: boolean }) {
  return <ViewMain view={view} narrow={narrow}><ViewContent view={view} narrow={narrow} /></ViewMain>;
}

function ViewContent({ view, narrow }: { view: WorkspaceView; narrow: boolean }) {
  switch (view) {
    case "script": return <WithRightPanel view={view} narrow={narrow}><ScriptPanel narrow={narrow} /></WithRightPanel>;
    // The narrow layout has no side panel: the trash list takes the main area.
    case "trash": return narrow ? <TrashList /> : <TrashPreview />;
    case "favorites": return <FavoritesGrid />;
    case "project": return <ProjectGrid />;
    case "scenes": case "characters": case "locations": return <EntityGrid view={view} />;
    case "settings": return <SettingsView narrow={narrow} />;
  }
}

/** The view's right panel beside its content, in the wide arrangement, while it is switched on. */
function WithRightPanel({ view, narrow, children }: { view: WorkspaceView; narrow: boolean; children: ReactNode }) {
  const row = viewRow(useDefinitions()?.views, view);
  const showHistoryPanel = useStoreField<boolean>("UIStore", "showHistoryPanel") === true;
  const shown = !narrow && rightPanelShown({ row, showHistoryPanel, showSceneSidebar: false, scriptActive: true }) && row?.right === "history";
  if (!shown) return <>{children}</>;
  return <div className="pl-with-right-panel">{children}<HistoryPanel /></div>;
}

/** The view's side panel. */
export function secondaryPanel(panel: SecondaryPanel): ReactNode {
  switch (panel) {
    case "trashList": return <TrashList />;
    case "sceneSidebar": return <SceneSidebar />;
    default: return null;
  }
}
