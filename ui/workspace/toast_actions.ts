// What a toast's button runs: the core names the action in the toast ({id, label}) and each id
// is one core operation.

import type { Api } from "../bridge/api";

const TOAST_ACTIONS: Record<string, (api: Api) => Promise<unknown>> = {
  // After a backup import: the workspace read again from the database.
  reloadWorkspace: (api) => api.backupReloadWorkspace(),
};

/** Whether the view knows the action (a toast whose action it does not know shows no button). */
export function hasToastAction(id: string): boolean {
  return Object.hasOwn(TOAST_ACTIONS, id);
}

export function runToastAction(api: Api, id: string): void {
  const run = TOAST_ACTIONS[id];
  if (!run) return;
  run(api).catch((error: unknown) => console.error(`[Toasts] ${id} failed:`, error));
}
