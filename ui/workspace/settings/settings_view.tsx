// The settings view: the tab buttons (a column on the left, or a row across the top on the narrow
// layout) and the selected tab's page. The selection is UIStore settingsTab.

import type { LucideIcon } from "lucide-react";
import { useId } from "react";
import { Tab, TabList, TabPanel, Tabs, type Key } from "react-aria-components";
import { useT } from "../../i18n/use_t";
import { useDefinitions } from "../app_definitions";
import { useServices } from "../services";
import { useStoreField } from "../use_store_field";
import { SETTINGS_PAGES } from "./settings_pages";
import { offeredTabs, shownTab, type SettingsTabId } from "./settings_tabs";

/**
 * A tab button: its name, and what the tab is for as its description (shown below the name on
 * the wide layout; read as the description, not as part of the name).
 */
function SettingsTab({ id, icon: Icon }: { id: SettingsTabId; icon: LucideIcon }) {
  const t = useT();
  const descriptionId = useId();
  return (
    <Tab className="pl-settings-tab" id={id} aria-describedby={descriptionId}>
      <Icon size={16} aria-hidden="true" />
      <span className="pl-settings-tab-texts">
        <span>{t("settings", `tabs.${id}`)}</span>
        <span id={descriptionId} className="pl-settings-tab-description" aria-hidden="true">{t("settings", `tabDescriptions.${id}`)}</span>
      </span>
    </Tab>
  );
}

export function SettingsView({ narrow }: { narrow: boolean }) {
  const t = useT();
  const { api } = useServices();
  const tabs = offeredTabs(useDefinitions()?.settingsTabs ?? [], SETTINGS_PAGES);
  const selected = shownTab(tabs.map((tab) => tab.id), useStoreField<string>("UIStore", "settingsTab"));
  const select = (key: Key) => {
    if (key === selected) return;
    api.uiSetSettingsTab(key as SettingsTabId).catch((error: unknown) => console.error("[Settings] Tab change failed:", error));
  };
  return (
    <Tabs className="pl-settings" data-narrow={narrow || undefined} orientation={narrow ? "horizontal" : "vertical"}
      selectedKey={selected ?? undefined} onSelectionChange={select}>
      <TabList className="pl-settings-tabs" aria-label={t("settings", "title")} items={tabs}>
        {({ id, page: { icon } }) => <SettingsTab id={id} icon={icon} />}
      </TabList>
      <div className="pl-settings-scroller">
        {tabs.map(({ id, page: { Page } }) => (
          <TabPanel key={id} id={id} className="pl-settings-panel"><Page /></TabPanel>
        ))}
      </div>
    </Tabs>
  );
}
