// Chooses, loads and switches the interface language. English is always there; another
// language's catalogue is fetched the first time it is needed, concurrent requests share one
// load and a failed load can be tried again later. The choice itself is the core's (stored per
// machine as `penlore_lang`): "locale.get" answers the code at start, "locale.set" stores a switch
// once its catalogue is here, and the core's "locale" event brings a switch made in another view.

import { currentLanguage, ENGLISH, setCurrentLanguage, type CatalogueTree } from "./catalogue";
import { chosenLanguage, isLanguageCode, type LanguageCode } from "./languages";

export interface LocaleCore {
  localeGet(systemLanguage: string): Promise<unknown>;
  localeSet(code: LanguageCode): Promise<unknown>;
}

export type CatalogueFetcher = (code: LanguageCode) => Promise<CatalogueTree>;

export const LOCALE_CHANGE_EVENT = "penlore:locale-change";

/** Fetches dist/locales/<code>.json from the embedded content. */
export const fetchCatalogue: CatalogueFetcher = async (code) => {
  const response = await fetch(`/locales/${code}.json`);
  if (!response.ok) throw new Error(`HTTP ${response.status}`);
  const tree: unknown = await response.json();
  if (!tree || typeof tree !== "object" || Array.isArray(tree)) throw new Error("not a catalogue");
  return tree as CatalogueTree;
};

export class LocaleController {
  private readonly loaded = new Map<LanguageCode, CatalogueTree>([["en", ENGLISH]]);
  private readonly loading = new Map<LanguageCode, Promise<CatalogueTree>>();
  /** The latest language asked for: a slower earlier load does not win over it. */
  private wanted: LanguageCode = currentLanguage();

  constructor(
    private readonly core: LocaleCore,
    private readonly fetcher: CatalogueFetcher = fetchCatalogue,
    private readonly target: EventTarget | null = typeof window === "undefined" ? null : window,
  ) {}

  /** The catalogue of `code`, loading it when it is not here yet. */
  load(code: LanguageCode): Promise<CatalogueTree> {
    const ready = this.loaded.get(code);
    if (ready) return Promise.resolve(ready);
    let pending = this.loading.get(code);
    if (!pending) {
      pending = this.fetcher(code).then(
        (tree) => {
          this.loaded.set(code, tree);
          this.loading.delete(code);
          return tree;
        },
        (error: unknown) => {
          this.loading.delete(code);
          throw error;
        },
      );
      this.loading.set(code, pending);
    }
    return pending;
  }

  /** At start: asks the core for the language and shows it once its catalogue is here. */
  async start(systemLanguage: string): Promise<void> {
    let code: LanguageCode;
    try {
      code = chosenLanguage(await this.core.localeGet(systemLanguage));
    } catch (error) {
      console.error("[LocaleProvider] Failed to read the language setting:", error);
      return;
    }
    await this.follow(code);
  }

  /** Shows `code` without storing it (the core already holds it: start, or another view's switch). */
  async follow(code: unknown): Promise<void> {
    if (!isLanguageCode(code)) return;
    this.wanted = code;
    try {
      const tree = await this.load(code);
      if (this.wanted === code) this.apply(code, tree);
    } catch (error) {
      console.error("[LocaleProvider] Failed to load locale bundle:", code, error);
    }
  }

  /** The writer's switch: load, then store, then redraw. A failed load leaves the language as it is. */
  async setLocale(code: LanguageCode): Promise<boolean> {
    if (code === currentLanguage()) return true;
    this.wanted = code;
    try {
      const tree = await this.load(code);
      if (this.wanted !== code) return false;
      await this.core.localeSet(code);
      this.apply(code, tree);
      return true;
    } catch (error) {
      console.error("[LocaleProvider] Failed to switch locale:", error);
      return false;
    }
  }

  private apply(code: LanguageCode, tree: CatalogueTree): void {
    if (code === currentLanguage()) return;
    setCurrentLanguage(code, tree);
    if (typeof document !== "undefined") document.documentElement.lang = code;
    this.target?.dispatchEvent(new CustomEvent(LOCALE_CHANGE_EVENT, { detail: { code } }));
  }
}
