// The global actions that are UI store operations: the display-mode toggles and the minimal
// layout. The other global actions are registered by the parts of the workspace that own them.

import type { WorkspaceServices } from "./services";
import type { GlobalActions } from "./shortcut_dispatcher";

const TOGGLES = ["toggleFocusMode", "togglePagination", "toggleCommentingMode", "toggleOutlineVisible"] as const;

export function registerUiActions(actions: GlobalActions, { core, stores }: Pick<WorkspaceServices, "core" | "stores">): (() => void)[] {
  const run = (operation: string, params?: Record<string, unknown>) => {
    core.ui(operation, params).catch((error: unknown) => console.error(`[Shortcuts] ${operation} failed:`, error));
    return { executed: true };
  };
  return [
    ...TOGGLES.map((id) => actions.register(id, () => run(id))),
    actions.register("setMinimalLayout", () => {
      // Either sidebar shown: hide both; both hidden: show both.
      const anyShown = stores.get("UIStore", "showMainSidebar") !== false || stores.get("UIStore", "showSceneSidebar") !== false;
      return run("setLayout", { showMain: !anyShown, showScene: !anyShown });
    }),
  ];
}
