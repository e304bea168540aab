// Text lookup in the message catalogues (resources/locales/<code>.json). English is bundled; the
// others are loaded when first needed (locale_controller.ts). `t` reads the current language;
// a path that does not lead to a text shows the path itself, with no fallback to English.

import english from "../../resources/locales/en.json";
import { DEFAULT_LANGUAGE, type LanguageCode } from "./languages";

export type CatalogueTree = { readonly [key: string]: string | CatalogueTree };

export const ENGLISH: CatalogueTree = english as CatalogueTree;

/** The text at group + dotted path, or null when the path leads nowhere or to an object. */
export function lookupText(catalogue: CatalogueTree, group: string, path: string): string | null {
  let node: string | CatalogueTree | undefined = catalogue[group];
  for (const part of path.split(".")) {
    if (!node || typeof node === "string") return null;
    node = node[part];
  }
  return typeof node === "string" ? node : null;
}

let activeCode: LanguageCode = DEFAULT_LANGUAGE;
let activeCatalogue: CatalogueTree = ENGLISH;
const listeners = new Set<() => void>();

export function t(group: string, path: string): string {
  return lookupText(activeCatalogue, group, path) ?? path;
}

/**
 * A text with its values put in: "Welcome, {name}!" with { name: "Ada" } reads "Welcome, Ada!",
 * so each language places the value where its sentence needs it. A name without a value stays.
 */
export function fillIn(text: string, values: Readonly<Record<string, string>>): string {
  return text.replace(/\{(\w+)\}/g, (whole, name: string) => values[name] ?? whole);
}

export function currentLanguage(): LanguageCode {
  return activeCode;
}

export function currentCatalogue(): CatalogueTree {
  return activeCatalogue;
}

/** Makes `catalogue` the current one and tells every subscriber (the views redraw their texts). */
export function setCurrentLanguage(code: LanguageCode, catalogue: CatalogueTree): void {
  if (code === activeCode && catalogue === activeCatalogue) return;
  activeCode = code;
  activeCatalogue = catalogue;
  for (const listener of [...listeners]) listener();
}

export function subscribeLanguage(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
