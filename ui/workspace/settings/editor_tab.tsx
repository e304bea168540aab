// The editor tab: font size, the display, mode, scene sidebar and toolbar switches, and the reset.
// Every control writes its UIStore field at once; the store keeps it with the preferences.

import { useId } from "react";
import { Button, Switch } from "react-aria-components";
import { useT } from "../../i18n/use_t";
import { useServices } from "../services";
import { useStoreField } from "../use_store_field";
import { useDefinitions } from "../app_definitions";
import { EDITOR_SWITCH_CARDS, type EditorSwitch } from "./editor_options";
import { FontSizeCard } from "./font_size_card";
import { SettingsCard, SettingsPageHeading } from "./settings_card";

function SettingSwitch({ option }: { option: EditorSwitch }) {
  const t = useT();
  const { api } = useServices();
  const stored = useStoreField<boolean>("UIStore", option.field);
  const initial = (useDefinitions()?.uiDefaults as Record<string, unknown> | undefined)?.[option.field];
  const on = typeof stored === "boolean" ? stored : initial === true;
  const hintId = useId();
  return (
    <div className="pl-settings-switch-row">
      <Switch className="pl-switch" isSelected={on} aria-describedby={hintId}
        onChange={(value) => void option.set(api, value).catch((error: unknown) => console.error(`[Settings] ${option.field} change failed:`, error))}>
        <span className="pl-switch-label">{t("settings", `editor.${option.key}`)}</span>
        <span className="pl-switch-indicator" aria-hidden="true" />
      </Switch>
      <p className="pl-settings-hint" id={hintId}>{t("settings", `editor.${option.key}Description`)}</p>
    </div>
  );
}

export function EditorTab() {
  const t = useT();
  const { api } = useServices();
  return (
    <div className="pl-settings-page">
      <SettingsPageHeading title={t("settings", "editor.settingsTitle")} description={t("settings", "editor.settingsDescription")} />
      <FontSizeCard />
      {EDITOR_SWITCH_CARDS.map((card) => (
        <SettingsCard key={card.key} title={t("settings", `editor.${card.key}CardTitle`)} description={t("settings", `editor.${card.key}CardDescription`)}>
          {card.switches.map((option) => <SettingSwitch key={option.field} option={option} />)}
        </SettingsCard>
      ))}
      <SettingsCard title={t("settings", "editor.resetCardTitle")} description={t("settings", "editor.resetCardDescription")}>
        <div>
          <Button className="pl-button" onPress={() => void api.uiResetEditorSettings().catch((error: unknown) => console.error("[Settings] Reset failed:", error))}>
            {t("settings", "editor.resetToDefaults")}
          </Button>
        </div>
      </SettingsCard>
    </div>
  );
}
