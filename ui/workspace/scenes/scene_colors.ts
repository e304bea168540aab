// The colours scenes and outline entries may carry come from the core's list (app.definitions
// `sceneColors`); the page turns each into a custom property, --pl-scene-color-<name>, which the
// sidebar's strips and pickers and the editor's outline bars are drawn with.

import type { SceneColorDefinition } from "../../bridge/api";
import { sceneColorVar } from "../../editor/scene_decorations";

export function installSceneColors(colors: readonly SceneColorDefinition[], root: HTMLElement = document.documentElement): void {
  for (const { name, display } of colors) root.style.setProperty(`--pl-scene-color-${name}`, display);
}

/** The CSS colour of a colour name of the core's list; a name the page does not know shows neutral. */
export const colorOf = (name: string) => sceneColorVar(name);
