// Counts in words, by the plural rules of each interface language. A counted noun is a set of
// keys beside each other in a catalogue, one per plural category the language has, suffixed
// with the category: "scenes_one", "scenes_other" in English; "_one", "_few", "_many", "_other"
// in Russian; "_other" alone in Chinese. The texts hold the noun only (no placeholder): the
// number, written with the language's separators, goes before it, as all eight languages put it.

import { currentCatalogue, currentLanguage, lookupText, type CatalogueTree } from "./catalogue";
import { formatNumber } from "./format";
import { languageInfo, type LanguageCode } from "./languages";

const rules = new Map<LanguageCode, Intl.PluralRules>();

function pluralRules(code: LanguageCode): Intl.PluralRules {
  let found = rules.get(code);
  if (!found) rules.set(code, (found = new Intl.PluralRules(languageInfo(code).locale)));
  return found;
}

/** The plural category of `count` in the language: "one", "few", "many", "other"… */
export function pluralCategory(count: number, code: LanguageCode = currentLanguage()): Intl.LDMLPluralRule {
  return pluralRules(code).select(count);
}

/** The categories the language tells apart, in the order of PLURAL_CATEGORIES. */
export function pluralCategories(code: LanguageCode): Intl.LDMLPluralRule[] {
  const used = new Set(pluralRules(code).resolvedOptions().pluralCategories);
  return PLURAL_CATEGORIES.filter((category) => used.has(category));
}

export const PLURAL_CATEGORIES: readonly Intl.LDMLPluralRule[] = ["zero", "one", "two", "few", "many", "other"];

/** The word for `count` at group + path (the keys path_<category>), or null when there is none. */
export function countWord(catalogue: CatalogueTree, code: LanguageCode, group: string, path: string, count: number): string | null {
  return lookupText(catalogue, group, `${path}_${pluralCategory(count, code)}`) ?? lookupText(catalogue, group, `${path}_other`);
}

/**
 * "1 scene", "21 сцена", "5 сцен", "1,5 scène": the number and the noun of its plural category.
 * A noun missing from the catalogue shows its key path after the number.
 */
export function countText(group: string, path: string, count: number, code: LanguageCode = currentLanguage(), catalogue: CatalogueTree = currentCatalogue()): string {
  return `${formatNumber(count, code)} ${countWord(catalogue, code, group, path, count) ?? path}`;
}
