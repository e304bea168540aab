// The interface languages, in the order of the language menu, each with its flag, its own name
// and the locale tag that number and plural rules use for it.

export const LANGUAGES = [
  { code: "en", name: "English", flag: "🇬🇧", locale: "en-US" },
  { code: "ru", name: "Русский", flag: "🇷🇺", locale: "ru" },
  { code: "es", name: "Español", flag: "🇪🇸", locale: "es" },
  { code: "fr", name: "Français", flag: "🇫🇷", locale: "fr" },
  { code: "zh", name: "中文", flag: "🇨🇳", locale: "zh-CN" },
  { code: "tr", name: "Türkçe", flag: "🇹🇷", locale: "tr" },
  { code: "de", name: "Deutsch", flag: "🇩🇪", locale: "de" },
  { code: "pt", name: "Português", flag: "🇧🇷", locale: "pt-BR" },
] as const;

export type LanguageCode = (typeof LANGUAGES)[number]["code"];
export type Language = (typeof LANGUAGES)[number];

export const DEFAULT_LANGUAGE: LanguageCode = "en";

export function isLanguageCode(value: unknown): value is LanguageCode {
  return typeof value === "string" && LANGUAGES.some((l) => l.code === value);
}

export function languageInfo(code: LanguageCode): Language {
  return LANGUAGES.find((l) => l.code === code) ?? LANGUAGES[0];
}

/** The system's preferred language tag as the browser reports it; the core chooses from it. */
export function systemLanguageTag(nav: { languages?: readonly string[]; language?: string }): string {
  return nav.languages?.find((tag) => typeof tag === "string" && tag !== "") ?? nav.language ?? DEFAULT_LANGUAGE;
}

/** The core's answer to "locale.get": a known code, anything else reads as the default. */
export function chosenLanguage(answer: unknown): LanguageCode {
  const code = answer && typeof answer === "object" ? (answer as { code?: unknown }).code : undefined;
  return isLanguageCode(code) ? code : DEFAULT_LANGUAGE;
}
