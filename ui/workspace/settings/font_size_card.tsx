// The font size card: a slider and a chooser over the same bounded sizes, both showing and setting
// UIStore editorFontSize, and a short script sample in the script font at that size.

import { ChevronDown } from "lucide-react";
import { Button, ListBox, ListBoxItem, Popover, Select, SelectValue, Slider, SliderThumb, SliderTrack, type Key } from "react-aria-components";
import { DEFAULT_FONT_SIZE, MAX_FONT_SIZE, MIN_FONT_SIZE } from "../formatting_bar";
import { useT } from "../../i18n/use_t";
import { useServices } from "../services";
import { useStoreField } from "../use_store_field";
import { SettingsCard } from "./settings_card";

const SIZES = Array.from({ length: MAX_FONT_SIZE - MIN_FONT_SIZE + 1 }, (_, i) => MIN_FONT_SIZE + i);
const sizeText = (size: number) => `${size}px`;

/** The sample's lines: element type (its editor class) and message key. */
const PREVIEW: [string, string][] = [
  ["heading", "previewHeading"],
  ["action", "previewAction"],
  ["character", "previewCharacter"],
  ["parenthetical", "previewParenthetical"],
  ["dialogue", "previewDialogue"],
];

/** The stored size as the controls show it: the stored field accepts a wider range than they offer. */
function shownSize(stored: unknown): number {
  const size = typeof stored === "number" && stored > 0 ? Math.round(stored) : DEFAULT_FONT_SIZE;
  return Math.min(MAX_FONT_SIZE, Math.max(MIN_FONT_SIZE, size));
}

export function FontSizeCard() {
  const t = useT();
  const { api } = useServices();
  const size = shownSize(useStoreField<number>("UIStore", "editorFontSize"));
  const label = t("settings", "editor.fontSize");
  const setSize = (value: number) => {
    if (value === size) return;
    api.uiSetEditorFontSize(value).catch((error: unknown) => console.error("[Settings] Font size change failed:", error));
  };
  return (
    <SettingsCard title={t("settings", "editor.fontSizeCardTitle")} description={t("settings", "editor.fontSizeCardDescription")}>
      <div className="pl-font-size-controls">
        <Slider className="pl-slider" aria-label={label} minValue={MIN_FONT_SIZE} maxValue={MAX_FONT_SIZE} step={1} value={size}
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
            <ListBox className="pl-menu" items={SIZES.map((s) => ({ id: String(s), size: s }))}>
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
