// The workspace: the loading placeholder until the preferences are loaded and the last script is
// open, then the main sidebar (its header with the account menu for now) and the script editor
// panel with the formatting bar. Once shown it never returns to the placeholder.

import { useRef } from "react";
import { AccountMenu } from "./account_menu";
import { EditorPanel } from "./editor_panel";
import { LoadingSkeleton } from "./loading_skeleton";
import { useStoreField } from "./use_store_field";

function useStartedUp(): boolean {
  const preferencesLoaded = useStoreField<boolean>("UIStore", "preferencesLoaded") === true;
  const lastActiveScriptId = useStoreField<string | null>("UIStore", "lastActiveScriptId");
  const activeScriptId = useStoreField<string | null>("ScriptStore", "activeScriptId");
  const shown = useRef(false);
  if (preferencesLoaded && (lastActiveScriptId == null || activeScriptId != null)) shown.current = true;
  return shown.current;
}

function MainSidebar() {
  const width = useStoreField<number>("UIStore", "mainSidebarWidth");
  const shown = useStoreField<boolean>("UIStore", "showMainSidebar") !== false;
  if (!shown) return null;
  return (
    <aside className="pl-main-sidebar" style={{ width: `${typeof width === "number" && width > 0 ? width : 13}%` }}>
      <div className="pl-main-sidebar-header">
        <AccountMenu />
      </div>
    </aside>
  );
}

export function Workspace() {
  if (!useStartedUp()) return <LoadingSkeleton />;
  return (
    <div className="pl-workspace">
      <MainSidebar />
      <EditorPanel />
    </div>
  );
}
