// The statistics dialog: the open script's figures in three tabs. While it is open the core sends
// the figures again whenever the document or its lists change.

import { useEffect, useMemo, useState } from "react";
import { Tab, TabList, TabPanel, Tabs } from "react-aria-components";
import type { ScriptStatistics } from "../../bridge/api";
import { useLanguage } from "../../i18n/use_t";
import { ModalFrame } from "../dialogs/modal_frame";
import { useServices } from "../services";
import { CharactersPanel, LocationsPanel, OverviewPanel } from "./statistics_panels";
import { statisticsTexts } from "./statistics_texts";

function useStatistics(): ScriptStatistics | null {
  const { api, bridge } = useServices();
  const [stats, setStats] = useState<ScriptStatistics | null>(null);
  useEffect(() => {
    let live = true;
    const watch = () => api.statisticsWatch(true).then((figures) => live && setStats(figures), () => undefined);
    const stops = [
      bridge.on("statistics", (data) => live && setStats(data as ScriptStatistics)),
      bridge.on("bridge.reconnected", () => void watch()),
    ];
    void watch();
    return () => {
      live = false;
      for (const stop of stops) stop();
      api.statisticsWatch(false).catch(() => undefined);
    };
  }, [api, bridge]);
  return stats;
}

export default function StatisticsDialog({ onClose }: { onClose: () => void }) {
  const code = useLanguage();
  const texts = useMemo(() => statisticsTexts(code), [code]);
  const stats = useStatistics();
  return (
    <ModalFrame isOpen onClose={onClose} title={texts.text("dialogTitle")} className="pl-statistics">
      <Tabs className="pl-statistics-tabs" defaultSelectedKey="overview">
        <TabList className="pl-statistics-tablist" aria-label={texts.text("dialogTitle")}>
          <Tab id="overview" className="pl-statistics-tab">{texts.text("tabs.overview")}</Tab>
          <Tab id="characters" className="pl-statistics-tab">{texts.text("tabs.characters")}</Tab>
          <Tab id="locations" className="pl-statistics-tab">{texts.text("tabs.locations")}</Tab>
        </TabList>
        <TabPanel id="overview" className="pl-statistics-panel">{stats ? <OverviewPanel stats={stats} texts={texts} /> : null}</TabPanel>
        <TabPanel id="characters" className="pl-statistics-panel">{stats ? <CharactersPanel stats={stats} texts={texts} /> : null}</TabPanel>
        <TabPanel id="locations" className="pl-statistics-panel">{stats ? <LocationsPanel stats={stats} texts={texts} /> : null}</TabPanel>
      </Tabs>
    </ModalFrame>
  );
}
