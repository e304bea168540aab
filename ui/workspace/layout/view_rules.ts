// The rules that decide the workspace's arrangement: narrow or wide, which panels each view shows,
// the bounds of the resizable panels. Pure functions of the UI store's fields and the window width.

import type { WorkspaceView } from "../../bridge/api";

/** Below this window width the workspace uses the narrow arrangement with drawers. */
export const NARROW_BELOW_PX = 768;

export function isNarrow(windowWidth: number): boolean {
  return windowWidth < NARROW_BELOW_PX;
}

export type SecondaryPanel = "sceneSidebar" | "trashList" | null;
export type RightPanel = "history" | null;

export interface ViewRow {
  secondary: SecondaryPanel;
  right: RightPanel;
  secondaryByDefault: boolean;
  followsSceneSidebarSwitch: boolean;
}

const plain: ViewRow = { secondary: null, right: null, secondaryByDefault: false, followsSceneSidebarSwitch: false };

/** What each view shows beside its main content. */
export const VIEW_TABLE: Record<WorkspaceView, ViewRow> = {
  script: { secondary: "sceneSidebar", right: "history", secondaryByDefault: true, followsSceneSidebarSwitch: true },
  trash: { secondary: "trashList", right: null, secondaryByDefault: true, followsSceneSidebarSwitch: false },
  settings: plain,
  favorites: plain,
  scenes: plain,
  characters: plain,
  locations: plain,
  project: plain,
};

export const WORKSPACE_VIEWS = Object.keys(VIEW_TABLE) as WorkspaceView[];

export function isWorkspaceView(value: unknown): value is WorkspaceView {
  return typeof value === "string" && Object.hasOwn(VIEW_TABLE, value);
}

export interface PanelState {
  view: WorkspaceView;
  showSceneSidebar: boolean;
  showHistoryPanel: boolean;
  scriptActive: boolean;
}

export function secondaryShown({ view, showSceneSidebar, scriptActive }: PanelState): boolean {
  const row = VIEW_TABLE[view];
  if (!row.secondary) return false;
  const wanted = row.followsSceneSidebarSwitch ? showSceneSidebar : row.secondaryByDefault;
  return wanted && (view !== "script" || scriptActive);
}

export function rightPanelShown({ view, showHistoryPanel }: PanelState): boolean {
  return VIEW_TABLE[view].right !== null && showHistoryPanel;
}

/** Percent bounds of the resizable panels of the wide arrangement. */
export const PANEL_BOUNDS = {
  mainSidebar: { min: 8, max: 20 },
  secondarySidebar: { min: 8, max: 25 },
  mainColumn: { min: 30 },
} as const;

export function clampPercent(value: number, bounds: { min: number; max: number }): number {
  if (!Number.isFinite(value)) return bounds.min;
  return Math.min(bounds.max, Math.max(bounds.min, value));
}

/** Sidebar widths are written to the store this long after the last change of a drag. */
export const WIDTH_WRITE_DELAY_MS = 300;
