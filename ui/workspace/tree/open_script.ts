// Opening a script from the tree or a card: it becomes the tree's active item, is loaded and
// activated by the core, and the script view is shown.

import type { Api } from "../../bridge/api";

export async function openScript(api: Api, scriptId: string): Promise<void> {
  try {
    // The core takes requests in order: the mark is set before the load starts, without
    // waiting a round trip for it.
    void api.projectsSetActiveItemId(scriptId).catch((error: unknown) => console.error("[Tree] Marking the script failed:", error));
    await api.scriptLoadAndActivate(scriptId);
    await api.uiNavigateToScript();
  } catch (error) {
    console.error("[Tree] Opening the script failed:", error);
  }
}
