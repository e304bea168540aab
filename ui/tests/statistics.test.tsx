import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { renderToStaticMarkup } from "react-dom/server.edge";
import type { ScriptStatistics } from "../bridge/api";
import type { CatalogueTree } from "../i18n/catalogue";
import type { LanguageCode } from "../i18n/languages";
import { CharactersPanel, LocationsPanel, OverviewPanel } from "../workspace/statistics/statistics_panels";
import { entityColor, statisticsTexts } from "../workspace/statistics/statistics_texts";

const localesDir = process.env.PENLORE_LOCALES_DIR ?? resolve(process.cwd(), "../resources/locales");
const catalogue = (code: LanguageCode) => JSON.parse(readFileSync(resolve(localesDir, `${code}.json`), "utf8")) as CatalogueTree;
const english = statisticsTexts("en", catalogue("en"));

// Text content with the markup taken out, so a line reads as the writer sees it.
const textOf = (html: string) => html.replace(/<[^>]+>/g, "|").replace(/\|+/g, "|");

const EMPTY: ScriptStatistics = {
  totalWords: 0, pages: 0, runtime: 0, runtimeText: "0 min", dialogueWords: 0, actionWords: 0, dialoguePercent: 0, actionPercent: 0,
  elementRows: [], sceneWords: [], averageSceneLength: 0, longestScene: null, shortestScene: null, characterRows: [], locationRows: [],
  characterChart: [], locationChart: [], scenes: 0, characters: 0, locations: 0,
};

const FULL: ScriptStatistics = {
  ...EMPTY,
  totalWords: 16250, pages: 65, runtime: 65, runtimeText: "1h 5m", dialogueWords: 7640, actionWords: 8610, dialoguePercent: 47, actionPercent: 53,
  elementRows: [{ type: "dialogue", blocks: 300, words: 7000, percent: 43 }, { type: "montage", blocks: 1, words: 3, percent: 0 }],
  sceneWords: [{ title: "INT. KITCHEN - DAY", words: 900 }, { title: "EXT. GARDEN", words: 1 }],
  averageSceneLength: 451, longestScene: { title: "INT. KITCHEN - DAY", words: 900 }, shortestScene: { title: "EXT. GARDEN", words: 1 },
  characterRows: [
    { id: "c1", name: "ANNA", blocks: 40, words: 1200, percent: 16, color: "red", fill: "hsl(0 84% 60%)", paletteIndex: 0 },
    { id: "c2", name: "BO", blocks: 0, words: 0, percent: 0, color: "", fill: null, paletteIndex: 1 },
  ],
  locationRows: [{ id: "l1", name: "KITCHEN", scenes: 1, percent: 50, color: "", fill: null, paletteIndex: 2 }],
  characterChart: [{ id: "c1", name: "ANNA", label: "ANNA", words: 1200, blocks: 40, color: "red", fill: "hsl(0 84% 60%)", paletteIndex: 0 }],
  locationChart: [{ id: "l1", name: "KITCHEN", label: "KITCHEN", scenes: 1, color: "", fill: null, paletteIndex: 2 }],
  scenes: 2, characters: 2, locations: 1,
};

test("the overview words the core's figures: cards, the balance of dialogue and action, rows, extremes", () => {
  const text = textOf(renderToStaticMarkup(<OverviewPanel stats={FULL} texts={english} />));
  for (const line of ["|Pages|65|16,250 Words|", "|Runtime|1h 5m|estimated|", "|Scenes|2|~451 Words avg|", "|Characters|2|",
    "|Dialogue 47%|", "|Action 53%|", "|Dialogue: 7,640 Words|", "|Action: 8,610 Words|",
    "|Dialogue|300 blocks (43%)|", "|montage|1 block (0%)|", // a type without a message shows its own name
    "|Scene Extremes|", "|Longest Scene|INT. KITCHEN - DAY|900 Words|", "|Shortest Scene|EXT. GARDEN|1 Word|"]) {
    assert.ok(text.includes(line), `${line} in ${text}`);
  }
  assert.ok(!text.includes("No content data"));
});

test("an empty script shows no rows and no extremes", () => {
  const text = textOf(renderToStaticMarkup(<OverviewPanel stats={EMPTY} texts={english} />));
  assert.ok(text.includes("|Pages|0|0 Words|"), text);
  assert.ok(text.includes("|Runtime|0 min|"), text);
  assert.ok(text.includes("|No content data|"), text);
  assert.ok(!text.includes("Scene Extremes"), text);
});

test("characters and locations: the lists with ranks and colours, or the empty notes without lists", () => {
  const characters = renderToStaticMarkup(<CharactersPanel stats={FULL} texts={english} />);
  assert.ok(textOf(characters).includes("|All Characters|1.|ANNA|1,200 Words (16%)|2.|BO|0 Words (0%)|"), textOf(characters));
  assert.ok(characters.includes("background:hsl(0 84% 60%)"), "a character's own colour");
  assert.ok(characters.includes("background:var(--pl-statistics-2)"), "no colour: the palette entry the core gave");
  assert.ok(characters.includes('role="img"') && characters.includes('aria-describedby="pl-statistics-characters"'));
  const locations = textOf(renderToStaticMarkup(<LocationsPanel stats={FULL} texts={english} />));
  assert.ok(locations.includes("|Location Usage|") && locations.includes("|All Locations|1.|KITCHEN|1 scene (50%)|"), locations);

  const none = textOf(renderToStaticMarkup(<CharactersPanel stats={EMPTY} texts={english} />));
  assert.ok(none.includes("|No character dialogue data available|") && !none.includes("All Characters"), none);
  const noPlaces = textOf(renderToStaticMarkup(<LocationsPanel stats={EMPTY} texts={english} />));
  assert.ok(noPlaces.includes("|No location data available|") && !noPlaces.includes("All Locations"), noPlaces);
});

test("numbers, percentages and counted nouns follow the interface language", () => {
  const cases: [LanguageCode, (t: ReturnType<typeof statisticsTexts>) => string, string][] = [
    ["de", (t) => t.words(16250), "16.250 Wörter"],
    ["ru", (t) => t.words(21), "21 слово"],
    ["ru", (t) => t.words(5), "5 слов"],
    ["ru", (t) => t.dialogueBlocks(3), "3 реплики"],
    ["fr", (t) => t.percent(47).replace(/\s/u, " "), "47 %"], // with the language's no-break space
    ["tr", (t) => t.percent(47), "%47"],
    ["zh", (t) => t.scenes(3), "3 个场景"],
    ["fr", (t) => t.elementType("heading"), "En-têtes de scène"],
  ];
  for (const [code, make, expected] of cases) assert.equal(make(statisticsTexts(code, catalogue(code))), expected, code);
  assert.equal(entityColor({ fill: null, paletteIndex: 7 }), "var(--pl-statistics-8)");
});
