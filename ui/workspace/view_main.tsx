// The main landmark around the current view, with the view's first-level heading: views that
// draw no title of their own get one that only screen readers and the heading list see (the
// open script's title in the script view, else the view's page title).

import type { ReactNode } from "react";
import type { WorkspaceView } from "../bridge/api";
import { useT } from "../i18n/use_t";
import { useStoreField } from "./use_store_field";

/** Whether the view as it is drawn now has a visible first-level heading of its own. */
export function viewShowsTitle(view: WorkspaceView, { narrow, scriptActive, trashItemChosen }: { narrow: boolean; scriptActive: boolean; trashItemChosen: boolean }): boolean {
  switch (view) {
    // The empty state's welcome, when no script is open.
    case "script": return !scriptActive;
    // The preview's script title; the narrow layout shows the list instead.
    case "trash": return !narrow && trashItemChosen;
    case "settings": return false;
    // The grids' headers.
    case "favorites": case "project": case "scenes": case "characters": case "locations": return true;
  }
}

export function ViewMain({ view, narrow, children }: { view: WorkspaceView; narrow: boolean; children: ReactNode }) {
  const t = useT();
  const scriptActive = useStoreField<string | null>("ScriptStore", "activeScriptId") != null;
  const scriptTitle = useStoreField<{ title?: string } | null>("ScriptStore", "activeScript")?.title;
  const trashItemChosen = useStoreField<string | null>("TrashStore", "selectedTrashItemId") != null;
  const titled = viewShowsTitle(view, { narrow, scriptActive, trashItemChosen });
  const heading = view === "script" && scriptActive && scriptTitle ? scriptTitle : t("pageTitles", view);
  return (
    <main className="pl-view-main">
      {titled ? null : <h1 className="pl-visually-hidden" translate={heading === scriptTitle ? "no" : undefined}>{heading}</h1>}
      {children}
    </main>
  );
}
