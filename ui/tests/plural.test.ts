import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { fillIn, lookupText, type CatalogueTree } from "../i18n/catalogue";
import { formatDateTime } from "../i18n/format";
import type { LanguageCode } from "../i18n/languages";
import { countText, pluralCategory } from "../i18n/plural";

const localesDir = process.env.PENLORE_LOCALES_DIR ?? resolve(process.cwd(), "../resources/locales");
const catalogue = (code: LanguageCode) => JSON.parse(readFileSync(resolve(localesDir, `${code}.json`), "utf8")) as CatalogueTree;
// Group separators and the space before a French "de" are no-break spaces; compared as spaces.
const plain = (s: string) => s.replace(/\s/g, " ");

const COUNTS = [0, 1, 2, 5, 21, 1.5, 1000000];
const SCENES: [LanguageCode, string[]][] = [
  ["en", ["0 scenes", "1 scene", "2 scenes", "5 scenes", "21 scenes", "1.5 scenes", "1,000,000 scenes"]],
  ["de", ["0 Szenen", "1 Szene", "2 Szenen", "5 Szenen", "21 Szenen", "1,5 Szenen", "1.000.000 Szenen"]],
  ["ru", ["0 сцен", "1 сцена", "2 сцены", "5 сцен", "21 сцена", "1,5 сцены", "1 000 000 сцен"]],
  ["zh", ["0 个场景", "1 个场景", "2 个场景", "5 个场景", "21 个场景", "1.5 个场景", "1,000,000 个场景"]],
  ["tr", ["0 sahne", "1 sahne", "2 sahne", "5 sahne", "21 sahne", "1,5 sahne", "1.000.000 sahne"]],
  ["fr", ["0 scène", "1 scène", "2 scènes", "5 scènes", "21 scènes", "1,5 scène", "1 000 000 de scènes"]],
];

test("a count takes the noun of its language's plural category, after the number in the language's digits", () => {
  for (const [code, expected] of SCENES) {
    const tree = catalogue(code);
    assert.deepEqual(COUNTS.map((n) => plain(countText("counts", "scenes", n, code, tree))), expected, code);
  }
  // Russian tells four categories apart; the fraction takes "other", not "few".
  assert.deepEqual(COUNTS.map((n) => pluralCategory(n, "ru")), ["many", "one", "few", "many", "one", "other", "many"]);
});

test("a counted noun missing from the catalogue shows its key path after the number", () => {
  assert.equal(countText("counts", "nothing", 2, "en", catalogue("en")), "2 nothing");
  // A language with only "other" forms reads them for every count.
  assert.equal(countText("counts", "pages", 1, "zh", { counts: { pages_other: "页" } }), "1 页");
});

test("dates and times in the language's own words and order", () => {
  const time = Date.UTC(2027, 0, 4, 13, 5);
  const long: Intl.DateTimeFormatOptions = { dateStyle: "long", timeZone: "UTC" };
  const dates: [LanguageCode, string][] = [["en", "January 4, 2027"], ["de", "4. Januar 2027"], ["ru", "4 января 2027 г."], ["zh", "2027年1月4日"], ["tr", "4 Ocak 2027"], ["fr", "4 janvier 2027"]];
  for (const [code, expected] of dates) assert.equal(plain(formatDateTime(time, code, long)), expected, code);
  assert.equal(formatDateTime(Number.NaN, "en"), "");
});

test("a value goes where the language's sentence puts it", () => {
  const restore = (code: LanguageCode) => lookupText(catalogue(code), "itemLabels", "restore") ?? "";
  assert.equal(fillIn(restore("en"), { item: "Pilot" }), "Restore: Pilot");
  assert.equal(fillIn(restore("de"), { item: "Pilot" }), "Pilot wiederherstellen");
  assert.equal(fillIn("{item} and {other}", { item: "A" }), "A and {other}");
});
