// The font size card: a slider and a chooser over the sizes the core allows, both showing and
// setting UIStore editorFontSize, and a short script sample in the script font at that size.

import { ChevronDown } from "lucide-react";
import { Button, ListBox, ListBoxItem, Popover, Select, SelectValue, Slider, SliderThumb, SliderTrack, type Key } from "react-aria-components";
import { useT, type Translate } from "../../i18n/use_t";
import { useBounds, useDefinitions } from "../app_definitions";
import { useServices } from "../services";
import { useStoreField } from "../use_store_field";
import { SettingsCard } from "./settings_card";


/** The sample's lines: element type (its editor class) and message key. */
const PREVIEW: [string, string][] = [
  ["heading", "previewHeading"],
  ["action", "previewAction"],
  ["character", "previewCharacter"],
  ["parenthetical", "previewParenthetical"],
  ["dialogue", "previewDialogue"],
];

/** Every whole size from the lower bound to the upper one. */
function sizesWithin(bounds: { min: number; max: number }): number[] {
  return Array.from({ length: Math.floor(bounds.max - bounds.min) + 1 }, (_, i) => bounds.min + i);
}

export function FontSizeCard() {
  const t = useT();
  const bounds = useBounds("editorFontSize");
  const initial = useDefinitions()?.uiDefaults.editorFontSize;
  const stored = useStoreField<number>("UIStore", "editorFontSize");
  // Before the core's bounds are here there is nothing to offer.
  if (!bounds) return null;
  return <FontSizeControls bounds={bounds} size={typeof stored === "number" ? stored : initial ?? bounds.min} t={t} />;
}

function FontSizeControls({ bounds, size, t }: { bounds: { min: number; max: number }; size: number; t: Translate }) {
  const { api } = useServices();
  const label = t("settings", "editor.fontSize");
  const sizeText = (value: number) => `${value}${t("settings", "editor.pixelUnit")}`;
  const setSize = (value: number) => {
    if (value === size) return;
    api.uiSetEditorFontSize(value).catch((error: unknown) => console.error("[Settings] Font size change failed:", error));
  };
  return (
    <SettingsCard title={t("settings", "editor.fontSizeCardTitle")} description={t("settings", "editor.fontSizeCardDescription")}>
      <div className="pl-font-size-controls">
        <Slider className="pl-slider" aria-label={label} minValue={bounds.min} maxValue={bounds.max} step={1} value={size}
          onChange={(value) => setSize(Array.isArray(value) ? value[0]! : value)}>
          <SliderTrack className="pl-slider-track">
            {({ state }) => (
              <>
                <div className="pl-slider-fill" style={{ width: `${state.getThumbPercent(0) * 100}%` }} />
                <SliderThumb className="pl-slider-thumb" />
              </>
            )}
          </SliderTrack>
        </Slider>
        <Select className="pl-font-size-chooser" aria-label={label} selectedKey={String(size)}
          onSelectionChange={(key: Key | null) => key != null && setSize(Number(key))}>
          <Button className="pl-select-button"><SelectValue /><ChevronDown size={14} aria-hidden="true" /></Button>
          <Popover className="pl-popover pl-font-size-popover">
            <ListBox className="pl-menu" items={sizesWithin(bounds).map((s) => ({ id: String(s), size: s }))}>
              {(item) => <ListBoxItem className="pl-menu-item" id={item.id} textValue={sizeText(item.size)}>{sizeText(item.size)}</ListBoxItem>}
            </ListBox>
          </Popover>
        </Select>
      </div>
      <div className="pl-settings-preview" style={{ fontSize: `${size}px` }}>
        {PREVIEW.map(([type, key]) => <p key={key} className={`pl-preview-line pl-${type}`}>{t("settings", `editor.${key}`)}</p>)}
      </div>
    </SettingsCard>
  );
}
