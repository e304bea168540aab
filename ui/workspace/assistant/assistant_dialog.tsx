// The writing assistant's dialog, open while AIStore's `showGenerateDialog` is: "Generate Scenes
// with AI" (how many scenes, appended at the end) or "Regenerate Scene" (the scene named under the
// description), both with optional instructions. Enter starts, Shift+Enter makes a new line; while
// the assistant is busy every control is disabled. Starting and closing are the core's operations.

import { LoaderCircle, Sparkles } from "lucide-react";
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { Button, Label, Slider, SliderOutput, SliderThumb, SliderTrack, TextArea, TextField } from "react-aria-components";
import { ModalFrame } from "../dialogs/modal_frame";
import { useServices } from "../services";
import { useStoreField } from "../use_store_field";
import { AI_STORE, useAssistantBusy, type DialogScene, type SceneCountBounds } from "./assistant_state";
import { useAssistantTexts } from "./assistant_texts";

export function AssistantDialog() {
  const texts = useAssistantTexts();
  const { api } = useServices();
  const open = useStoreField<boolean>(AI_STORE, "showGenerateDialog") === true;
  const mode = useStoreField<"generate" | "regenerate">(AI_STORE, "dialogMode") ?? "generate";
  const scene = useStoreField<DialogScene | null>(AI_STORE, "dialogScene") ?? null;
  const bounds = useStoreField<SceneCountBounds>(AI_STORE, "sceneCountBounds");
  const generating = useStoreField<boolean>(AI_STORE, "isGenerating") === true;
  const busy = useAssistantBusy();
  const [count, setCount] = useState<number | null>(null);
  const [instructions, setInstructions] = useState("");
  const input = useRef<HTMLTextAreaElement>(null);

  // Each opening starts from the core's default number and no instructions.
  useEffect(() => {
    if (!open) return;
    setCount(null);
    setInstructions("");
  }, [open]);

  const regenerate = mode === "regenerate";
  const shownCount = count ?? bounds?.default ?? 1;
  const start = () => {
    if (busy) return;
    if (regenerate) void api.aiRegenerateScene(instructions);
    else void api.aiGenerateScenes(shownCount, instructions);
  };
  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key !== "Enter" || e.shiftKey || e.nativeEvent.isComposing) return;
    e.preventDefault();
    start();
  };

  return (
    <ModalFrame isOpen={open} onClose={() => void api.aiCloseDialog()} title={regenerate ? texts.regenerateTitle : texts.generateTitle}
      className="pl-assistant-dialog">
      <p className="pl-dialog-description">
        {regenerate ? texts.regenerateDescription : texts.generateDescription}
        {regenerate && scene ? <><br /><span className="pl-assistant-scene" dir="auto">{scene.title}</span></> : null}
      </p>
      {!regenerate && bounds ? (
        <Slider className="pl-assistant-slider" minValue={bounds.min} maxValue={bounds.max} step={1} value={shownCount}
          onChange={(value) => setCount(Array.isArray(value) ? value[0] : value)} isDisabled={busy}>
          <div className="pl-assistant-slider-head">
            <Label>{texts.numberOfScenes}</Label>
            <SliderOutput className="pl-assistant-slider-value" />
          </div>
          <SliderTrack className="pl-assistant-slider-track">
            <SliderThumb className="pl-assistant-slider-thumb" />
          </SliderTrack>
          <p className="pl-dialog-note">{texts.scenesAppended}</p>
        </Slider>
      ) : null}
      <TextField className="pl-assistant-field" value={instructions} onChange={setInstructions} isDisabled={busy} autoFocus>
        <Label className="pl-field-label">{texts.instructions} <span className="pl-assistant-optional">{texts.optional}</span></Label>
        <TextArea ref={input} className="pl-input pl-assistant-instructions" onKeyDown={onKeyDown}
          placeholder={regenerate ? texts.regeneratePlaceholder : texts.generatePlaceholder} />
      </TextField>
      <p className="pl-dialog-note pl-assistant-hint">
        {texts.press} <kbd className="pl-keycap">{texts.enterKey}</kbd> {texts.toGenerate}{" "}
        <kbd className="pl-keycap">{`${texts.shiftKey}+${texts.enterKey}`}</kbd> {texts.forNewLine}
      </p>
      <div className="pl-dialog-buttons">
        <Button className="pl-button" onPress={() => void api.aiCloseDialog()} isDisabled={busy}>{texts.cancel}</Button>
        <Button className="pl-button pl-button-primary" onPress={start} isDisabled={busy}>
          {busy ? (
            <><LoaderCircle className="pl-spin" size={14} aria-hidden="true" />{generating ? texts.generatingButton : texts.aiBusy}</>
          ) : (
            <><Sparkles size={14} aria-hidden="true" />{regenerate ? texts.regenerate : texts.generate}</>
          )}
        </Button>
      </div>
    </ModalFrame>
  );
}
