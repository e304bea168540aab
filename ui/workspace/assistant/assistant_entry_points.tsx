// The assistant's entry points in the scene sidebar: the footer's button that opens the generate
// dialog and the row menu's item that opens the regenerate dialog for that scene (each row's own
// sparkle button is a plain button of the scene rows). The core decides what a press means (the
// dialog, or the sign-in dialog and its notice for an anonymous user); while the assistant is
// busy they are disabled.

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
