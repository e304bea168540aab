// Numbers and dates with the separators, names and order of the interface language.

import { currentLanguage } from "./catalogue";
import { languageInfo, type LanguageCode } from "./languages";

const numberFormats = new Map<string, Intl.NumberFormat>();
const dateFormats = new Map<string, Intl.DateTimeFormat>();

function cached<T>(cache: Map<string, T>, code: LanguageCode, options: object, make: (locale: string) => T): T {
  const locale = languageInfo(code).locale;
  const id = `${locale} ${JSON.stringify(options)}`;
  let found = cache.get(id);
  if (!found) cache.set(id, (found = make(locale)));
  return found;
}

export function formatNumber(value: number, code: LanguageCode = currentLanguage(), options: Intl.NumberFormatOptions = {}): string {
  return cached(numberFormats, code, options, (locale) => new Intl.NumberFormat(locale, options)).format(value);
}

const DATE_AND_TIME: Intl.DateTimeFormatOptions = { dateStyle: "medium", timeStyle: "short" };

/** A time (milliseconds since the epoch) as a date and a time of day; empty for an invalid time. */
export function formatDateTime(time: number, code: LanguageCode = currentLanguage(), options: Intl.DateTimeFormatOptions = DATE_AND_TIME): string {
  if (!Number.isFinite(time)) return "";
  return cached(dateFormats, code, options, (locale) => new Intl.DateTimeFormat(locale, options)).format(time);
}
