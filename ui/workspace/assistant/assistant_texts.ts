// The writing assistant's texts in the interface language, looked up once per language.

import { useMemo } from "react";
import { useT } from "../../i18n/use_t";

export function useAssistantTexts() {
  const t = useT();
  return useMemo(() => {
    const m = (path: string) => t("modals", `ai.${path}`);
    return {
      generateTitle: m("generateScenesTitle"),
      regenerateTitle: m("regenerateSceneTitle"),
      generateDescription: m("generateDescription"),
      regenerateDescription: m("regenerateDescription"),
      numberOfScenes: m("numberOfScenes"),
      scenesAppended: m("scenesAppended"),
      instructions: m("additionalInstructions"),
      optional: m("optional"),
      generatePlaceholder: m("generatePlaceholder"),
      regeneratePlaceholder: m("regeneratePlaceholder"),
      press: m("pressEnterToGenerate"),
      toGenerate: m("toGenerate"),
      forNewLine: m("shiftEnterForNewLine"),
      generatingScenes: m("generating"),
      generatingButton: m("generatingButton"),
      aiBusy: m("aiBusy"),
      generate: m("generate"),
      regenerate: m("regenerate"),
      cancel: m("cancel"),
      regenerating: t("modals", "assistant.regenerating"),
      scene: t("modals", "assistant.scene"),
      generateWithAI: t("sceneSidebar", "footer.generateWithAI"),
      regenerateWithAI: t("sceneSidebar", "sceneItem.regenerateWithAI"),
      rowBusy: t("sceneSidebar", "sceneItem.aiBusy"),
      enterKey: t("settings", "shortcuts.keys.other.enter"),
      shiftKey: t("settings", "shortcuts.keys.other.shift"),
    };
  }, [t]);
}
