// The one way the rest of the front end reaches the editor: the formatting bar, the global
// shortcuts, the scene sidebar and the scene cards, and later search results and the assistant
// call these; none of them touches the editor's DOM or its controller.

import type { Api } from "../bridge/api";
import type { ActionResult, EditorController } from "../editor/editor_controller";
import type { BlockKey } from "../editor/protocol";

export interface EditorCommands {
  /** Runs a named editor action (formatHeading, formatBold, insertPageBreak, ...). */
  runAction(name: string): ActionResult;
  /** Gives the element type to the blocks the selection touches. */
  setScriptType(type: string): void;
  /** Scrolls a block of the document into view; false when there is no such block. */
  scrollToBlock(key: BlockKey): boolean;
  /**
   * Goes to the scene's heading: the core puts the caret there (opening `scriptId` first when it
   * names another script), the heading scrolls smoothly to the top and the editor takes the
   * focus. Resolves false when the core found no such scene.
   */
  scrollToScene(sceneId: string, scriptId?: string): Promise<boolean>;
  /** Scrolls a block smoothly to `margin` px below the top of the editor, waiting for it to arrive; false when it does not. */
  revealBlock(key: BlockKey, margin: number): Promise<boolean>;
  /** Fades new blocks in, one after another. */
  fadeInBlocks(keys: readonly BlockKey[], timing: { durationMs: number; staggerMs: number }): void;
  /** Where the blocks from `firstKey` up to `endKey` (or the end) stand in the editor's scroll area; null while not drawn. */
  blockSpan(firstKey: BlockKey, endKey: BlockKey | null): { top: number; left: number; width: number; height: number } | null;
  /**
   * Opens a search hit: the core opens its script and selects the matched text, the paragraph
   * (or the comment mark) scrolls to the centre and flashes. Resolves false when it is not there.
   */
  openSearchResult(resultId: string): Promise<boolean>;
  /** Gives the editor the keyboard focus. */
  focus(): void;
  /** Inserts text at the selection. */
  insert(text: string): void;
}

export function editorCommands(editor: EditorController, api: Pick<Api, "scenesNavigate" | "searchOpen">): EditorCommands {
  return {
    runAction: (name) => editor.executeEditorAction(name),
    setScriptType: (type) => editor.setScriptType(type),
    scrollToBlock: (key) => editor.scrollToBlock(key),
    scrollToScene: async (sceneId, scriptId) => {
      let answer: { key: number } | null;
      try {
        answer = await api.scenesNavigate(sceneId, scriptId);
      } catch (error) {
        console.error("[Editor] Navigation to the scene failed:", error instanceof Error ? error.message : error);
        return false;
      }
      if (!answer) return false;
      return editor.revealHeading(answer.key);
    },
    revealBlock: (key, margin) => editor.revealBlock(key, margin),
    fadeInBlocks: (keys, timing) => editor.fadeInBlocks(keys, timing),
    blockSpan: (first, end) => editor.blockSpan(first, end),
    openSearchResult: async (resultId) => {
      let target;
      try {
        target = await api.searchOpen(resultId);
      } catch (error) {
        console.error("[SearchDialog] Opening the result failed:", error instanceof Error ? error.message : error);
        return false;
      }
      if (!target) return false;
      return editor.revealSearchHit(target.key, target.type === "note" ? target.inlineMarkId : undefined, target.selection);
    },
    focus: () => editor.focus(),
    insert: (text) => editor.insert(text),
  };
}
