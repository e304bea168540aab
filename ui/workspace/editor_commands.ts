// The one way the rest of the front end reaches the editor: the formatting bar, the global
// shortcuts, and later the scene sidebar, search results and the assistant call these; none of
// them touches the editor's DOM or its controller.

import type { ActionResult, EditorController } from "../editor/editor_controller";
import type { BlockKey } from "../editor/protocol";

export interface EditorCommands {
  /** Runs a named editor action (formatHeading, formatBold, insertPageBreak, ...). */
  runAction(name: string): ActionResult;
  /** Gives the element type to the blocks the selection touches. */
  setScriptType(type: string): void;
  /** Scrolls a block of the document into view; false when there is no such block. */
  scrollToBlock(key: BlockKey): boolean;
  /** Scrolls to the scene heading numbered `sceneNumber` (1 for the first). */
  scrollToScene(sceneNumber: number): boolean;
  /** Gives the editor the keyboard focus. */
  focus(): void;
  /** Inserts text at the selection. */
  insert(text: string): void;
}

export function editorCommands(editor: EditorController): EditorCommands {
  return {
    runAction: (name) => editor.executeEditorAction(name),
    setScriptType: (type) => editor.setScriptType(type),
    scrollToBlock: (key) => editor.scrollToBlock(key),
    scrollToScene: (sceneNumber) => editor.scrollToScene(sceneNumber),
    focus: () => editor.focus(),
    insert: (text) => editor.insert(text),
  };
}
