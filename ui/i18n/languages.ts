// The interface languages, in the order of the language menu, each with its flag, its own name
// and the locale tag that number and plural rules use for it. The list is the core's
// (app.definitions); so is choosing among the codes (locale.get, locale.set).

import type { LanguageDefinition } from "../bridge/api";

export type LanguageCode = string;
export type Language = LanguageDefinition;

/** The language of the catalogue bundled with the page, shown until another one has loaded. */
export const DEFAULT_LANGUAGE: LanguageCode = "en";

/** The core's list (empty until app.definitions has answered). */
export let LANGUAGES: readonly Language[] = [];

export function setLanguages(list: readonly Language[]): void {
  LANGUAGES = list;
}

/** A code as the core names languages; which codes exist is the core's to check. */
export function isLanguageCode(value: unknown): value is LanguageCode {
  return typeof value === "string" && value !== "";
}

/** The language's entry; before the core's list is here, the code stands for its own tag. */
export function languageInfo(code: LanguageCode): Language {
  return LANGUAGES.find((l) => l.code === code) ?? { code, name: code, flag: "", locale: code };
}

/** The system's preferred language tag as the browser reports it; the core chooses from it. */
export function systemLanguageTag(nav: { languages?: readonly string[]; language?: string }): string {
  return nav.languages?.find((tag) => typeof tag === "string" && tag !== "") ?? nav.language ?? DEFAULT_LANGUAGE;
}

/** The core's answer to "locale.get": the code it chose (an answer without one reads as the bundled language). */
export function chosenLanguage(answer: unknown): LanguageCode {
  const code = answer && typeof answer === "object" ? (answer as { code?: unknown }).code : undefined;
  return isLanguageCode(code) ? code : DEFAULT_LANGUAGE;
}
