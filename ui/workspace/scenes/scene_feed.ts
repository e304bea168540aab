// What the editor takes from the core for its scene marks: the colour list (once the
// definitions are here) and the margin numbers and outline colours (asked once, then each
// editor.sceneDecorations event).

import type { Api, SceneDecorations } from "../../bridge/api";
import type { Bridge } from "../../bridge/bridge";
import type { EditorController } from "../../editor/editor_controller";
import type { Definitions } from "../app_definitions";
import { installSceneColors } from "./scene_colors";

export function connectSceneMarks(api: Api, bridge: Bridge, definitions: Definitions, editor: EditorController): () => void {
  const colors = () => installSceneColors(definitions.get()?.sceneColors ?? []);
  colors();
  const read = () => void api.editorSceneDecorations().then((data) => editor.setSceneDecorations(data), () => undefined);
  read();
  const stops = [
    definitions.value.subscribe(colors),
    bridge.on("editor.sceneDecorations", (data) => editor.setSceneDecorations(data as SceneDecorations)),
    bridge.on("bridge.reconnected", read),
  ];
  return () => { for (const stop of stops) stop(); };
}
