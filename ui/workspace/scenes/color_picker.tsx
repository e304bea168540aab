// The colour picker of scene and outline rows: the no-colour button (dashed), then the core's
// colours in their order, the current one ringed, each with its name as tooltip. Choosing calls
// `onChoose`; the row closes what holds the picker and asks the core to write the colour.
// The colour strip at a row's left opens it in a popover.

import { useId, type CSSProperties, type ReactNode } from "react";
import { Button, Dialog, DialogTrigger, Popover } from "react-aria-components";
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

/** The strip at a row's left: the colour bar, what the row shows over it, and the picker it opens. */
export function ColorStrip({ tooltip, title, color, onChoose, children }: {
  tooltip: string; title: string; color: SceneColorName | null; onChoose: (color: SceneColorName | null) => void; children?: ReactNode;
}) {
  return (
    <div className="pl-scene-strip-box" role="gridcell">
    <DialogTrigger>
      <Tip tooltip={tooltip} binding={null}>
        <Button className="pl-scene-strip" aria-label={tooltip} excludeFromTabOrder
          style={color ? { "--pl-strip-color": colorOf(color) } as CSSProperties : undefined} data-colored={color ? true : undefined} />
      </Tip>
      <Popover className="pl-popover pl-color-popover" placement="end top" offset={4}>
        <Dialog className="pl-color-dialog" aria-label={title}>
          {({ close }) => <ColorPicker title={title} current={color} onChoose={(next) => { close(); onChoose(next); }} />}
        </Dialog>
      </Popover>
    </DialogTrigger>
      {/* Drawn over the strip, outside the button, whose name is what it does. */}
      {children}
    </div>
  );
}
