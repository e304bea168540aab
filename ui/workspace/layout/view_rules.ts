// The rules that decide the workspace's arrangement: narrow or wide, and which panels a view
// shows. What each view has beside its main content is the core's view table (app.definitions);
// so are the sidebars' bounds.

import type { ViewDefinition, WorkspaceView } from "../../bridge/api";

/** Below this window width the workspace uses the narrow arrangement with drawers. */
export const NARROW_BELOW_PX = 768;

export function isNarrow(windowWidth: number): boolean {
  return windowWidth < NARROW_BELOW_PX;
}

export type SecondaryPanel = ViewDefinition["secondary"];
export type RightPanel = ViewDefinition["right"];
export type ViewRow = ViewDefinition;

/** A view's name as the core sends it in `currentView` (the core only ever sets names it has). */
export function isWorkspaceView(value: unknown): value is WorkspaceView {
  return typeof value === "string" && value !== "";
}

/** The view's row of the core's table, or undefined before the table is here. */
export function viewRow(views: readonly ViewDefinition[] | undefined, view: WorkspaceView): ViewRow | undefined {
  return views?.find((row) => row.id === view);
}

export interface PanelState {
  row: ViewRow | undefined;
  showSceneSidebar: boolean;
  showHistoryPanel: boolean;
  scriptActive: boolean;
}

/** The scene sidebar belongs to an open script; the trash list is there without one. */
export function secondaryShown({ row, showSceneSidebar, scriptActive }: PanelState): boolean {
  if (!row?.secondary) return false;
  const wanted = row.followsSceneSidebarSwitch ? showSceneSidebar : row.secondaryByDefault;
  return wanted && (row.secondary !== "sceneSidebar" || scriptActive);
}

export function rightPanelShown({ row, showHistoryPanel }: PanelState): boolean {
  return !!row?.right && showHistoryPanel;
}

/** The main column keeps at least this share of the window. */
export const MAIN_COLUMN_MIN_PERCENT = 30;

/** Sidebar widths are written to the store this long after the last change of a drag. */
export const WIDTH_WRITE_DELAY_MS = 300;
