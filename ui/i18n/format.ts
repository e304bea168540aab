// Numbers with the separators of the interface language.

import { currentLanguage } from "./catalogue";
import { languageInfo, type LanguageCode } from "./languages";

const formatters = new Map<string, Intl.NumberFormat>();

export function formatNumber(value: number, code: LanguageCode = currentLanguage(), options: Intl.NumberFormatOptions = {}): string {
  const locale = languageInfo(code).locale;
  const id = `${locale} ${JSON.stringify(options)}`;
  let formatter = formatters.get(id);
  if (!formatter) formatters.set(id, (formatter = new Intl.NumberFormat(locale, options)));
  return formatter.format(value);
}
