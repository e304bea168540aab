// The global actions that are UI store operations of the same name: the eight toggles and the
// minimal layout. The other global actions are registered by the parts of the workspace that own
// them.

import type { Api } from "../bridge/api";
import type { GlobalActions } from "./shortcut_dispatcher";

/** Registers a global action that starts a core operation; a failure is only logged. */
export function registerOperation(actions: GlobalActions, id: string, operation: () => Promise<unknown>): () => void {
  return actions.register(id, () => {
    operation().catch((error: unknown) => console.error(`[Shortcuts] ${id} failed:`, error));
    return { executed: true };
  });
}

export function registerUiActions(actions: GlobalActions, { api }: { api: Api }): (() => void)[] {
  const run = (id: string, operation: () => Promise<unknown>) => registerOperation(actions, id, operation);
  return [
    run("toggleFocusMode", () => api.uiToggleFocusMode()),
    run("togglePagination", () => api.uiTogglePagination()),
    run("toggleCommentingMode", () => api.uiToggleCommentingMode()),
    run("toggleOutlineVisible", () => api.uiToggleOutlineVisible()),
    run("toggleHistoryPanel", () => api.uiToggleHistoryPanel()),
    run("toggleScrollSync", () => api.uiToggleScrollSync()),
    run("toggleShowSceneNotes", () => api.uiToggleShowSceneNotes()),
    run("toggleShowOutlinesInSidebar", () => api.uiToggleShowOutlinesInSidebar()),
    run("setMinimalLayout", () => api.uiSetMinimalLayout()),
  ];
}
