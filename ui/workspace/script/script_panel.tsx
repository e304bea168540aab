// The script view's main content: the toolbar, the editor with a spinner over it while the
// script loads, the formatting bar; or the empty state when no script is active.

import { LoaderCircle } from "lucide-react";
import { FormattingBar } from "../../editor/formatting_bar";
import { useT } from "../../i18n/use_t";
import { EditorIsland } from "../editor_island";
import { useStoreField } from "../use_store_field";
import { EmptyState } from "../viewers/empty_state";
import { AutoHideZone } from "./auto_hide_zone";
import { ScriptToolbar } from "./script_toolbar";

export function ScriptPanel({ narrow }: { narrow: boolean }) {
  const t = useT();
  const active = useStoreField<string | null>("ScriptStore", "activeScriptId") != null;
  const loading = useStoreField<boolean>("ScriptStore", "isLoadingScript") === true;
  return (
    <div className="pl-editor-panel">
      {active ? <AutoHideZone edge="top" alwaysVisible={false}><ScriptToolbar narrow={narrow} /></AutoHideZone> : null}
      {/* The editor stays mounted under the empty state: it is one island for the page's life. */}
      <div className="pl-editor-area" hidden={!active}>
        <EditorIsland />
        {loading ? <div className="pl-centered-spinner"><LoaderCircle className="pl-spin" size={24} aria-label={t("common", "loading")} /></div> : null}
      </div>
      {active ? <AutoHideZone edge="bottom" alwaysVisible={narrow}><FormattingBar /></AutoHideZone> : <EmptyState />}
    </div>
  );
}
