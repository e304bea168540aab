// The workspace: the loading placeholder until the preferences are loaded and the last script is
// open, then the wide or the narrow arrangement and the workspace's dialogs. Once shown it never
// returns to the placeholder.

import { useRef } from "react";
import { AssistantDialog } from "./assistant/assistant_dialog";
import { NewProjectDialog } from "./dialogs/new_project_dialog";
import { NewScriptDialog } from "./dialogs/new_script_dialog";
import { RenameDialog } from "./dialogs/rename_dialog";
import { SignInDialog } from "./account/sign_in_dialog";
import { NarrowLayout } from "./layout/narrow_layout";
import { useNarrow } from "./layout/use_narrow";
import { WideLayout } from "./layout/wide_layout";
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

export function Workspace() {
  const narrow = useNarrow();
  if (!useStartedUp()) return <LoadingSkeleton />;
  return (
    <>
      {narrow ? <NarrowLayout /> : <WideLayout />}
      <NewProjectDialog />
      <NewScriptDialog />
      <RenameDialog />
      <AssistantDialog />
      <SignInDialog />
    </>
  );
}
