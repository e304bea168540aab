// How the statistics dialog words its figures: numbers with the interface language's separators,
// counted nouns by its plural rules, element type names with their fallback, and the colour an
// entity is drawn in. Every figure itself is the core's.

import { formatNumber } from "../../i18n/format";
import { lookupText, currentCatalogue, currentLanguage, type CatalogueTree } from "../../i18n/catalogue";
import { countText } from "../../i18n/plural";
import type { LanguageCode } from "../../i18n/languages";

const GROUP = "modals";

export interface StatisticsTexts {
  text(path: string): string;
  number(value: number): string;
  percent(value: number): string;
  words(count: number): string;
  blocks(count: number): string;
  scenes(count: number): string;
  dialogueBlocks(count: number): string;
  elementType(type: string): string;
}

export function statisticsTexts(code: LanguageCode = currentLanguage(), catalogue: CatalogueTree = currentCatalogue()): StatisticsTexts {
  const text = (path: string) => lookupText(catalogue, GROUP, `statistics.${path}`) ?? `${GROUP}.statistics.${path}`;
  const count = (noun: string) => (n: number) => countText(GROUP, `statistics.counts.${noun}`, n, code, catalogue);
  return {
    text,
    number: (value) => formatNumber(value, code),
    // The core's whole percentages, written as the language writes a percentage ("47%", "47 %", "%47").
    percent: (value) => formatNumber(value / 100, code, { style: "percent" }),
    words: count("words"),
    blocks: count("blocks"),
    scenes: count("scenes"),
    dialogueBlocks: count("dialogueBlocks"),
    // A type without a message of its own shows its name.
    elementType: (type) => lookupText(catalogue, GROUP, `statistics.elementTypes.${type}`) ?? type,
  };
}

/** The colour an entity is drawn in: its own, else the palette entry the core gave it. */
export function entityColor(entity: { fill: string | null; paletteIndex: number }): string {
  return entity.fill ?? `var(--pl-statistics-${entity.paletteIndex + 1})`;
}
