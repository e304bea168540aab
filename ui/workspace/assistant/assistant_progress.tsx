// What the editor shows while the assistant works, drawn inside the editor's scroll area so it
// follows scrolling: below the last element a pulsing box "Generating new scenes..." (the editor
// scrolls to its end 100 ms after the start), or over the scene being rewritten a tinted, blurred
// cover with "Regenerating..." and the scene's title, its heading scrolled to 32 px below the top.
// When new elements arrive ("assistant.inserted") they fade in and the first is scrolled into place.

import { LoaderCircle, Sparkles } from "lucide-react";
import { useEffect, useLayoutEffect, useState } from "react";
import { createPortal } from "react-dom";
import { useServices } from "../services";
import { useStoreField } from "../use_store_field";
import { AI_STORE, type RegeneratingBlocks } from "./assistant_state";
import { useAssistantTexts } from "./assistant_texts";

const SCROLL_TO_END_DELAY_MS = 100;
const FADE_DELAY_MS = 50;
const FADE_MS = 400;
const FADE_STAGGER_MS = 30;
const TOP_MARGIN_PX = 32;
const MIN_COVER_PX = 50;

function GeneratingBox({ scroller }: { scroller: HTMLElement }) {
  const texts = useAssistantTexts();
  useEffect(() => {
    const timer = window.setTimeout(() => scroller.scrollTo({ top: scroller.scrollHeight, behavior: "smooth" }), SCROLL_TO_END_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [scroller]);
  return createPortal(
    <div className="pl-assistant-generating" role="status">
      <Sparkles size={16} aria-hidden="true" />
      <LoaderCircle className="pl-spin" size={16} aria-hidden="true" />
      <span>{texts.generatingScenes}</span>
    </div>,
    scroller,
  );
}

interface CoverBox { top: number; left: number; width: number; height: number }

function RegeneratingCover({ scroller, blocks }: { scroller: HTMLElement; blocks: RegeneratingBlocks }) {
  const texts = useAssistantTexts();
  const { editorCommands } = useServices();
  const [box, setBox] = useState<CoverBox | null>(null);
  useLayoutEffect(() => {
    let live = true;
    const measure = () => live && setBox(editorCommands.blockSpan(blocks.headingKey, blocks.nextHeadingKey));
    void editorCommands.revealBlock(blocks.headingKey, TOP_MARGIN_PX).then(measure);
    measure();
    const resize = new ResizeObserver(measure);
    resize.observe(scroller);
    scroller.addEventListener("scroll", measure, { passive: true });
    return () => {
      live = false;
      resize.disconnect();
      scroller.removeEventListener("scroll", measure);
    };
  }, [scroller, blocks, editorCommands]);
  if (!box) return null;
  return createPortal(
    <div className="pl-assistant-cover" role="status"
      style={{ top: box.top, left: box.left, width: box.width, height: Math.max(MIN_COVER_PX, box.height) }}>
      <div className="pl-assistant-cover-label">
        <Sparkles size={16} aria-hidden="true" />
        <LoaderCircle className="pl-spin" size={16} aria-hidden="true" />
        <span>{texts.regenerating}</span>
        <span className="pl-assistant-cover-title" dir="auto">{blocks.title || texts.scene}</span>
      </div>
    </div>,
    scroller,
  );
}

function useFadeIn() {
  const { bridge, editorCommands } = useServices();
  useEffect(() => bridge.on("assistant.inserted", (data) => {
    const keys = (data as { keys?: number[] }).keys ?? [];
    if (keys.length === 0) return;
    window.setTimeout(() => {
      editorCommands.fadeInBlocks(keys, { durationMs: FADE_MS, staggerMs: FADE_STAGGER_MS });
      void editorCommands.revealBlock(keys[0], TOP_MARGIN_PX);
    }, FADE_DELAY_MS);
  }), [bridge, editorCommands]);
}

export function AssistantProgress() {
  const { island } = useServices();
  const scroller = island.element;
  const generating = useStoreField<boolean>(AI_STORE, "isGenerating") === true;
  const blocks = useStoreField<RegeneratingBlocks | null>(AI_STORE, "regeneratingBlocks") ?? null;
  useFadeIn();
  return (
    <>
      {generating ? <GeneratingBox scroller={scroller} /> : null}
      {blocks ? <RegeneratingCover scroller={scroller} blocks={blocks} /> : null}
    </>
  );
}
