// The wide arrangement: resizable panels for the main sidebar, the view's side panel and the
// main column. The sidebars open at their stored widths; a drag writes each width 300 ms after
// its last change.

import { useEffect, useMemo } from "react";
import { Panel, PanelGroup, PanelResizeHandle } from "react-resizable-panels";
import { useRegionKeys } from "../regions";
import { useServices } from "../services";
import { useActiveScript } from "../script/script_toolbar";
import { MainSidebarContent } from "../sidebar/main_sidebar";
import { useStoreField } from "../use_store_field";
import { DelayedWrite } from "./delayed_write";
import { MainContent, secondaryPanel, useCurrentView } from "./main_content";
import { clampPercent, PANEL_BOUNDS, secondaryShown, VIEW_TABLE, WIDTH_WRITE_DELAY_MS } from "./view_rules";

function storedWidth(value: unknown, fallback: number, bounds: { min: number; max: number }): number {
  return clampPercent(typeof value === "number" && value > 0 ? value : fallback, bounds);
}

export function WideLayout() {
  const { api } = useServices();
  useRegionKeys();
  const view = useCurrentView();
  const showMainSidebar = useStoreField<boolean>("UIStore", "showMainSidebar") !== false;
  const showSceneSidebar = useStoreField<boolean>("UIStore", "showSceneSidebar") !== false;
  const mainWidth = storedWidth(useStoreField("UIStore", "mainSidebarWidth"), 13, PANEL_BOUNDS.mainSidebar);
  const sceneWidth = storedWidth(useStoreField("UIStore", "sceneSidebarWidth"), 20, PANEL_BOUNDS.secondarySidebar);
  const scriptActive = useActiveScript() !== null;
  const secondary = secondaryShown({ view, showSceneSidebar, showHistoryPanel: false, scriptActive }) ? secondaryPanel(VIEW_TABLE[view].secondary) : null;
  const writes = useMemo(() => ({
    main: new DelayedWrite<number>((value) => void api.uiSetMainSidebarWidth(value), WIDTH_WRITE_DELAY_MS),
    scene: new DelayedWrite<number>((value) => void api.uiSetSceneSidebarWidth(value), WIDTH_WRITE_DELAY_MS),
  }), [api]);
  useEffect(() => () => { writes.main.cancel(); writes.scene.cancel(); }, [writes]);
  const mainColumn = 100 - (showMainSidebar ? mainWidth : 0) - (secondary ? sceneWidth : 0);
  return (
    <PanelGroup direction="horizontal" className="pl-workspace">
      {showMainSidebar ? (
        <>
          <Panel id="main-sidebar" order={1} defaultSize={mainWidth} minSize={PANEL_BOUNDS.mainSidebar.min} maxSize={PANEL_BOUNDS.mainSidebar.max}
            className="pl-main-sidebar" tagName="aside" data-pl-region="mainSidebar" onResize={(size) => size !== mainWidth && writes.main.change(round(size))}>
            <MainSidebarContent />
          </Panel>
          <PanelResizeHandle className="pl-resize-handle" />
        </>
      ) : null}
      {secondary ? (
        <>
          <Panel id="secondary-sidebar" order={2} defaultSize={sceneWidth} minSize={PANEL_BOUNDS.secondarySidebar.min} maxSize={PANEL_BOUNDS.secondarySidebar.max}
            className="pl-secondary-sidebar" data-pl-region="secondarySidebar" onResize={(size) => size !== sceneWidth && writes.scene.change(round(size))}>
            {secondary}
          </Panel>
          <PanelResizeHandle className="pl-resize-handle" />
        </>
      ) : null}
      <Panel id="main-column" order={3} defaultSize={mainColumn} minSize={PANEL_BOUNDS.mainColumn.min} className="pl-main-column">
        <MainContent view={view} narrow={false} />
      </Panel>
    </PanelGroup>
  );
}

const round = (size: number) => Math.round(size * 100) / 100;
