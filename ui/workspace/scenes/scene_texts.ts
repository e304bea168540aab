// The scene sidebar's texts in the interface language, looked up once per language.

import { useMemo } from "react";
import { fillIn } from "../../i18n/catalogue";
import { formatNumber } from "../../i18n/format";
import { useT } from "../../i18n/use_t";

export function useSceneTexts() {
  const t = useT();
  return useMemo(() => {
    const s = (path: string) => t("sceneSidebar", path);
    const view = (path: string, values: Record<string, string> = {}) => fillIn(t("sceneSidebar", `view.${path}`), values);
    const announce = (path: string, values: Record<string, string>) => fillIn(t("projectTree", `announce.${path}`), values);
    return {
      title: s("header"),
      noScript: s("emptyState.noScript"),
      noScenes: s("emptyState.noScenes"),
      loading: t("common", "loading"),
      scrollSync: s("headerMenu.scrollSync"),
      showOutlines: s("headerMenu.showOutlines"),
      showComments: s("headerMenu.showComments"),
      options: view("options"),
      list: view("list"),
      sceneStripTip: s("sceneItem.clickToSetColor"),
      sceneColor: s("sceneItem.sceneColor"),
      outlineStripTip: s("outline.clickToSetColor"),
      outlineColor: s("outline.outlineColor"),
      noColor: s("sceneItem.noColor"),
      regenerateWithAI: s("sceneItem.regenerateWithAI"),
      aiBusy: s("sceneItem.aiBusy"),
      comments: view("comments"),
      characters: view("characters"),
      colorName: (name: string) => t("common", `colors.${name}`),
      sceneLabel: (number: number, location: string) => view("sceneLabel", { number: formatNumber(number), location }),
      outlineLabel: (level: number, title: string) => view("outlineLabel", { level: formatNumber(level), title }),
      drag: (item: string) => view("drag", { item }),
      placeBefore: (item: string) => view("placeBefore", { item }),
      placeAfter: (item: string) => view("placeAfter", { item }),
      dragStarted: (item: string) => announce("dragStarted", { item }),
      cancelled: (item: string) => announce("cancelled", { item }),
      noPlaces: (item: string) => announce("noPlaces", { item }),
      notMoved: (item: string) => announce("notMoved", { item }),
      failed: (item: string) => announce("failed", { item }),
      moved: (item: string, position: number, count: number) =>
        announce("movedInSection", { item, position: formatNumber(position), count: formatNumber(count) }),
    };
  }, [t]);
}

export type SceneTexts = ReturnType<typeof useSceneTexts>;
