// The wide arrangement: resizable panels for the main sidebar, the view's side panel and the
// main column. The sidebars open at their stored widths; a drag writes each width 300 ms after
// its last change.

import { useEffect, useMemo } from "react";
import { Panel, PanelGroup, PanelResizeHandle } from "react-resizable-panels";
import { useT } from "../../i18n/use_t";
import { useBounds, useDefinitions } from "../app_definitions";
import { useRegionKeys } from "../regions";
import { useServices } from "../services";
import { useActiveScript } from "../selectors";
import { MainSidebarContent } from "../sidebar/main_sidebar";
import { useStoreField } from "../use_store_field";
import { useAfterTreeDrawn } from "./after_tree";
import { DelayedWrite } from "./delayed_write";
import { MainContent, secondaryPanel, useCurrentView } from "./main_content";
import { MAIN_COLUMN_MIN_PERCENT, secondaryShown, viewRow, WIDTH_WRITE_DELAY_MS } from "./view_rules";

/** A sidebar's width and bounds, all the core's (it keeps the stored width within them). */
function useSidebar(field: "mainSidebarWidth" | "sceneSidebarWidth") {
  const bounds = useBounds(field) ?? { min: 0, max: 100 };
  const stored = useStoreField<number>("UIStore", field);
  return { ...bounds, width: typeof stored === "number" ? stored : bounds.min };
}

/** One arrow key moves a panel edge by this much of the window's width (Shift+arrow: to its bound). */
const RESIZE_STEP_PERCENT = 1;

export function WideLayout() {
  const t = useT();
  const { api } = useServices();
  useRegionKeys();
  const view = useCurrentView();
  const showMainSidebar = useStoreField<boolean>("UIStore", "showMainSidebar") !== false;
  const showSceneSidebar = useStoreField<boolean>("UIStore", "showSceneSidebar") !== false;
  const mainSidebar = useSidebar("mainSidebarWidth");
  const sceneSidebar = useSidebar("sceneSidebarWidth");
  const mainWidth = mainSidebar.width;
  const sceneWidth = sceneSidebar.width;
  const scriptActive = useActiveScript() !== null;
  // The side panel's content and the resize handles start after the tree's first frame: each
  // handle reads the group's computed style, which before that frame means working out the style
  // of the whole page at once.
  const besideTree = useAfterTreeDrawn();
  const row = viewRow(useDefinitions()?.views, view);
  const secondary = secondaryShown({ row, showSceneSidebar, showHistoryPanel: false, scriptActive }) ? secondaryPanel(row?.secondary ?? null) : null;
  const writes = useMemo(() => ({
    main: new DelayedWrite<number>((value) => void api.uiSetMainSidebarWidth(value), WIDTH_WRITE_DELAY_MS),
    scene: new DelayedWrite<number>((value) => void api.uiSetSceneSidebarWidth(value), WIDTH_WRITE_DELAY_MS),
  }), [api]);
  useEffect(() => () => { writes.main.cancel(); writes.scene.cancel(); }, [writes]);
  const mainColumn = 100 - (showMainSidebar ? mainWidth : 0) - (secondary ? sceneWidth : 0);
  return (
    <PanelGroup direction="horizontal" className="pl-workspace" keyboardResizeBy={RESIZE_STEP_PERCENT}>
      {showMainSidebar ? (
        <>
          <Panel id="main-sidebar" order={1} defaultSize={mainWidth} minSize={mainSidebar.min} maxSize={mainSidebar.max}
            className="pl-main-sidebar" tagName="aside" data-pl-region="mainSidebar" onResize={(size) => size !== mainWidth && writes.main.change(round(size))}>
            <MainSidebarContent />
          </Panel>
          <PanelResizeHandle className="pl-resize-handle" aria-label={t("panels", "resizeMainSidebar")} disabled={!besideTree} />
        </>
      ) : null}
      {secondary ? (
        <>
          <Panel id="secondary-sidebar" order={2} defaultSize={sceneWidth} minSize={sceneSidebar.min} maxSize={sceneSidebar.max}
            className="pl-secondary-sidebar" data-pl-region="secondarySidebar" onResize={(size) => size !== sceneWidth && writes.scene.change(round(size))}>
            {besideTree ? secondary : null}
          </Panel>
          <PanelResizeHandle className="pl-resize-handle" aria-label={t("panels", "resizeSidePanel")} disabled={!besideTree} />
        </>
      ) : null}
      <Panel id="main-column" order={3} defaultSize={mainColumn} minSize={MAIN_COLUMN_MIN_PERCENT} className="pl-main-column">
        <MainContent view={view} narrow={false} />
      </Panel>
    </PanelGroup>
  );
}

const round = (size: number) => Math.round(size * 100) / 100;
