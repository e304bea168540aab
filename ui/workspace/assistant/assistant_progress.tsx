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

function blockElement(scroller: HTMLElement, key: number | null): HTMLElement | null {
  return key === null ? null : scroller.querySelector<HTMLElement>(`[data-key="${key}"]`);
}

// A position inside the scroll area's content, from an element's box on screen.
function contentTop(scroller: HTMLElement, el: HTMLElement): number {
  return el.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scroller.scrollTop;
}

function scrollToElement(scroller: HTMLElement, el: HTMLElement) {
  scroller.scrollTo({ top: Math.max(0, contentTop(scroller, el) - TOP_MARGIN_PX), behavior: "smooth" });
}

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
  const [box, setBox] = useState<CoverBox | null>(null);
  useLayoutEffect(() => {
    const measure = () => {
      const heading = blockElement(scroller, blocks.headingKey);
      if (!heading) return setBox(null);
      const next = blockElement(scroller, blocks.nextHeadingKey);
      const top = contentTop(scroller, heading);
      const last = heading.parentElement?.lastElementChild as HTMLElement | null;
      const bottom = next ? contentTop(scroller, next) : last ? contentTop(scroller, last) + last.offsetHeight : top;
      const area = heading.parentElement?.getBoundingClientRect() ?? heading.getBoundingClientRect();
      setBox({ top, left: area.left - scroller.getBoundingClientRect().left, width: area.width, height: Math.max(MIN_COVER_PX, bottom - top) });
    };
    measure();
    const heading = blockElement(scroller, blocks.headingKey);
    if (heading) scrollToElement(scroller, heading);
    const resize = new ResizeObserver(measure);
    resize.observe(scroller);
    return () => resize.disconnect();
  }, [scroller, blocks]);
  if (!box) return null;
  return createPortal(
    <div className="pl-assistant-cover" role="status" style={{ top: box.top, left: box.left, width: box.width, height: box.height }}>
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

function useFadeIn(scroller: HTMLElement) {
  const { bridge } = useServices();
  useEffect(() => bridge.on("assistant.inserted", (data) => {
    const keys = (data as { keys?: number[] }).keys ?? [];
    window.setTimeout(() => {
      const elements = keys.map((key) => blockElement(scroller, key)).filter((el): el is HTMLElement => el !== null);
      elements.forEach((el, n) => el.animate([{ opacity: 0 }, { opacity: 1 }],
        { duration: FADE_MS, easing: "ease-out", delay: FADE_STAGGER_MS * n, fill: "backwards" }));
      if (elements[0]) scrollToElement(scroller, elements[0]);
    }, FADE_DELAY_MS);
  }), [bridge, scroller]);
}

export function AssistantProgress() {
  const { island } = useServices();
  const scroller = island.element;
  const generating = useStoreField<boolean>(AI_STORE, "isGenerating") === true;
  const blocks = useStoreField<RegeneratingBlocks | null>(AI_STORE, "regeneratingBlocks") ?? null;
  useFadeIn(scroller);
  return (
    <>
      {generating ? <GeneratingBox scroller={scroller} /> : null}
      {blocks ? <RegeneratingCover scroller={scroller} blocks={blocks} /> : null}
    </>
  );
}
