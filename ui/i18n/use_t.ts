// The language in components: `useT()` gives the lookup and re-renders its component when the
// interface language changes, so every visible text follows a switch without a reload;
// `useCount()` gives counted nouns ("1 scene", "5 сцен") the same way.

import { useCallback, useSyncExternalStore } from "react";
import { currentLanguage, subscribeLanguage, t } from "./catalogue";
import type { LanguageCode } from "./languages";
import { countText } from "./plural";

export function useLanguage(): LanguageCode {
  return useSyncExternalStore(subscribeLanguage, currentLanguage, currentLanguage);
}

export type Translate = (group: string, path: string) => string;
export type CountTranslate = (group: string, path: string, count: number) => string;

export function useT(): Translate {
  const code = useLanguage();
  // A new function per language, so memoised children that take it re-render too.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  return useCallback((group: string, path: string) => t(group, path), [code]);
}

export function useCount(): CountTranslate {
  const code = useLanguage();
  return useCallback((group: string, path: string, count: number) => countText(group, path, count, code), [code]);
}
