// The global actions that open the creation dialogs: a new project, and a new script in the
// project of the open script (the dialog's own choice when none is open).

import type { Api, ProjectSummary } from "../../bridge/api";
import { projectOf } from "../script/script_toolbar";
import type { GlobalActions } from "../shortcut_dispatcher";
import type { StoreMirror } from "../store_mirror";
import { registerOperation } from "../ui_actions";

export function registerCreationActions(actions: GlobalActions, { api, stores }: { api: Api; stores: StoreMirror }): (() => void)[] {
  const run = (id: string, operation: () => Promise<unknown>) => registerOperation(actions, id, operation);
  return [
    run("createProject", () => api.uiSetShowNewProjectDialog(true)),
    run("createScript", () => {
      const activeId = stores.get("ScriptStore", "activeScriptId");
      const projects = [stores.get("ProjectsStore", "privateProjects"), stores.get("ProjectsStore", "publicProjects")]
        .flatMap((list) => (Array.isArray(list) ? (list as ProjectSummary[]) : []));
      return api.uiOpenNewScriptDialog(projectOf(projects, typeof activeId === "string" ? activeId : undefined)?.id ?? null);
    }),
  ];
}
