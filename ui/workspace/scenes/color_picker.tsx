// The colour picker of scene and outline rows: the no-colour button (dashed), then the core's
// colours in their order, the current one ringed, each with its name as tooltip. Choosing calls
// `onChoose`; the list closes what holds the picker and asks the core to write the colour.

import { useId } from "react";
import { Button } from "react-aria-components";
import type { SceneColorName } from "../../bridge/api";
import { useDefinitions } from "../app_definitions";
import { Tip } from "../tooltip";
import { useSceneTexts } from "./scene_texts";
import { colorOf } from "./scene_colors";

export function ColorPicker({ title, current, onChoose }: { title: string; current: SceneColorName | null; onChoose: (color: SceneColorName | null) => void }) {
  const texts = useSceneTexts();
  const colors = useDefinitions()?.sceneColors ?? [];
  const headingId = useId();
  const swatch = (name: SceneColorName | null, label: string) => (
    <Tip key={name ?? ""} tooltip={label} binding={null}>
      <Button className="pl-color-swatch" data-color={name ?? "none"} aria-label={label} aria-pressed={current === name}
        style={name ? { backgroundColor: colorOf(name) } : undefined} onPress={() => onChoose(name)} />
    </Tip>
  );
  return (
    <div className="pl-color-picker">
      <div className="pl-color-picker-title" id={headingId}>{title}</div>
      <div role="group" aria-labelledby={headingId} className="pl-color-swatches">
        {swatch(null, texts.noColor)}
        {colors.map(({ name }) => swatch(name, texts.colorName(name)))}
      </div>
    </div>
  );
}
