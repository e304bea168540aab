// The script editor panel: the editor's scroll area with the formatting bar at the bottom.

import { FormattingBar } from "../editor/formatting_bar";
import { EditorIsland } from "./editor_island";

export function EditorPanel({ startEditor = true }: { startEditor?: boolean }) {
  return (
    <main className="pl-editor-panel">
      <EditorIsland startOnMount={startEditor} />
      <FormattingBar />
    </main>
  );
}
