// The assistant's entry points in the scene sidebar: the footer's button that opens the generate
// dialog, each scene row's sparkle button and the row menu's item that open the regenerate dialog
// for that scene. The core decides what a press means (the dialog, or the sign-in dialog and its
// notice for an anonymous user); while the assistant is busy they are disabled.

import { LoaderCircle, Sparkles } from "lucide-react";
import { Button } from "react-aria-components";
import { useServices } from "../services";
import { Tip } from "../tooltip";
import { useAssistantBusy } from "./assistant_state";
import { useAssistantTexts } from "./assistant_texts";

export function GenerateScenesButton() {
  const texts = useAssistantTexts();
  const { api } = useServices();
  const busy = useAssistantBusy();
  return (
    <Tip tooltip={texts.generateWithAI} binding={null}>
      <Button className="pl-icon-button pl-assistant-generate" aria-label={texts.generateWithAI} isDisabled={busy}
        onPress={() => void api.aiOpenGenerateDialog()}>
        {busy ? <LoaderCircle className="pl-spin" size={16} aria-hidden="true" /> : <Sparkles size={16} aria-hidden="true" />}
      </Button>
    </Tip>
  );
}

/**
 * The row's sparkle button, shown while the pointer is over the row or it has focus, its room kept.
 * The row gives what it shows (it is drawn without the workspace's stores in tests).
 */
export function RegenerateSceneButton({ label, busy, onPress }: { label: string; busy: boolean; onPress: () => void }) {
  return (
    <Tip tooltip={label} binding={null}>
      <Button className="pl-scene-regenerate" excludeFromTabOrder aria-label={label} isDisabled={busy} onPress={onPress}>
        <Sparkles size={14} aria-hidden="true" />
      </Button>
    </Tip>
  );
}

/** The row menu's "Regenerate with AI". */
export function RegenerateMenuItem({ sceneId, onChosen }: { sceneId: string; onChosen: () => void }) {
  const texts = useAssistantTexts();
  const { api } = useServices();
  const busy = useAssistantBusy();
  return (
    <Button className="pl-menu-item pl-assistant-menu-item" isDisabled={busy}
      onPress={() => {
        onChosen();
        void api.aiOpenRegenerateDialog(sceneId);
      }}>
      <Sparkles size={14} aria-hidden="true" />
      {busy ? texts.rowBusy : texts.regenerateWithAI}
    </Button>
  );
}
