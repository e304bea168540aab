// The global actions that open the creation dialogs: a new project, and a new script (the core
// offers the project: the open script's, else the first by name).

import type { Api } from "../../bridge/api";
import type { GlobalActions } from "../shortcut_dispatcher";
import type { StoreMirror } from "../store_mirror";
import { registerOperation } from "../ui_actions";

export function registerCreationActions(actions: GlobalActions, { api }: { api: Api; stores: StoreMirror }): (() => void)[] {
  const run = (id: string, operation: () => Promise<unknown>) => registerOperation(actions, id, operation);
  return [
    run("createProject", () => api.uiSetShowNewProjectDialog(true)),
    run("createScript", () => api.scriptOpenNewScriptDialog(null)),
  ];
}
