// Opening a script from the tree or a card: it becomes the tree's active item, is loaded and
// activated by the core, and the script view is shown.

import type { Api } from "../../bridge/api";

export async function openScript(api: Api, scriptId: string): Promise<void> {
  try {
    await api.projectsSetActiveItemId(scriptId);
    await api.scriptLoadAndActivate(scriptId);
    await api.uiNavigateToScript();
  } catch (error) {
    console.error("[Tree] Opening the script failed:", error);
  }
}
