// The script view's main content, the same in both arrangements: the toolbar, the session's one
// editor (moved into this panel's slot, never re-created) with a spinner over it while the script
// loads and a note while a large paste is converted, the formatting bar; or the empty state when
// no script is active.

import { LoaderCircle } from "lucide-react";
import { useT } from "../../i18n/use_t";
import { EditorSlot } from "../editor_island";
import { FormattingBar } from "../formatting_bar";
import { useServices } from "../services";
import { useStoreField } from "../use_store_field";
import { useValue } from "../value_store";
import { EmptyState } from "../viewers/empty_state";
import { AutoHideZone } from "./auto_hide_zone";
import { ScriptToolbar } from "./script_toolbar";
import { CommentLayer } from "../comments/comment_layer";
import { AssistantProgress } from "../assistant/assistant_progress";

function PasteProgress() {
  const t = useT();
  const pasting = useValue(useServices().island.pasting);
  return <div className="pl-paste-progress" role="status" hidden={!pasting}>{pasting ? t("editor", "a11y.pasting") : null}</div>;
}

export function ScriptPanel({ narrow, autoStart = true }: { narrow: boolean; autoStart?: boolean }) {
  const t = useT();
  const { island } = useServices();
  const active = useStoreField<string | null>("ScriptStore", "activeScriptId") != null;
  const loading = useStoreField<boolean>("ScriptStore", "isLoadingScript") === true;
  return (
    <div className="pl-editor-panel">
      {active ? <AutoHideZone edge="top" alwaysVisible={false}><div className="pl-region" data-pl-region="toolbar"><ScriptToolbar narrow={narrow} /></div></AutoHideZone> : null}
      <div className="pl-editor-area" hidden={!active}>
        <EditorSlot island={island} autoStart={autoStart} />
        {loading ? <div className="pl-centered-spinner"><LoaderCircle className="pl-spin" size={24} aria-label={t("common", "loading")} /></div> : null}
        <PasteProgress />
        <CommentLayer />
        <AssistantProgress />
      </div>
      {active ? <AutoHideZone edge="bottom" alwaysVisible={narrow}><FormattingBar /></AutoHideZone> : <EmptyState />}
    </div>
  );
}
