// The global actions that open the creation dialogs: a new project, and a new script in the
// project of the open script (the dialog's own choice when none is open).

import type { Api } from "../../bridge/api";
import type { GlobalActions } from "../shortcut_dispatcher";
import type { StoreMirror } from "../store_mirror";

export function registerCreationActions(actions: GlobalActions, { api, stores }: { api: Api; stores: StoreMirror }): (() => void)[] {
  const run = (id: string, operation: () => Promise<unknown>) =>
    actions.register(id, () => {
      operation().catch((error: unknown) => console.error(`[Shortcuts] ${id} failed:`, error));
      return { executed: true };
    });
  return [
    run("createProject", () => api.uiSetShowNewProjectDialog(true)),
    run("createScript", () => {
      const active = stores.get("ScriptStore", "activeScript") as { projectId?: unknown } | null | undefined;
      return api.uiOpenNewScriptDialog(typeof active?.projectId === "string" ? active.projectId : null);
    }),
  ];
}
