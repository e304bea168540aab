// Applies the theme to the page: the class "dark" on the root element selects the dark palette
// (ui/styles/palette.css). The setting is the core's ("theme.get", "theme.set", the "theme" event
// that every view receives); "system" follows the desktop's preference live, through the core in
// desktop mode and the colour-scheme media query in web mode.

import { CACHED_SYSTEM_DARK_KEY, CACHED_THEME_KEY, DEFAULT_THEME, effectiveAppearance, isThemeSetting, type Appearance, type ThemeSetting } from "./theme";
import { ValueStore } from "./value_store";

export interface ThemeCore {
  themeGet(): Promise<unknown>;
  themeSet(theme: ThemeSetting): Promise<unknown>;
}

export class ThemeController {
  /** The setting the menu shows as chosen. */
  readonly setting = new ValueStore<ThemeSetting>(DEFAULT_THEME);
  readonly appearance = new ValueStore<Appearance>("light");
  private systemDark: boolean | null = null;
  private readonly media: MediaQueryList | null;

  constructor(private readonly core: ThemeCore, private readonly win: Window) {
    this.media = typeof win.matchMedia === "function" ? win.matchMedia("(prefers-color-scheme: dark)") : null;
    this.media?.addEventListener("change", () => this.apply());
    const cached = this.readCache(CACHED_THEME_KEY);
    const served = servedTheme(win.document);
    if (served) {
      this.systemDark = served.systemDark;
      this.setting.set(served.theme);
    } else if (isThemeSetting(cached)) {
      this.setting.set(cached);
    }
    this.apply(false);
  }

  async start(): Promise<void> {
    try {
      this.follow(await this.core.themeGet());
    } catch (error) {
      console.error("[Theme] Failed to read the theme setting:", error);
    }
  }

  /** The core's answer or its "theme" event: {theme, systemDark}. */
  follow(data: unknown): void {
    if (!data || typeof data !== "object") return;
    const { theme, systemDark } = data as { theme?: unknown; systemDark?: unknown };
    this.systemDark = typeof systemDark === "boolean" ? systemDark : null;
    this.setting.set(isThemeSetting(theme) ? theme : DEFAULT_THEME);
    this.apply();
  }

  /** The writer's choice: shown at once; a failure to store it is only logged. */
  setTheme(theme: ThemeSetting): void {
    this.setting.set(theme);
    this.apply();
    this.core.themeSet(theme).catch((error: unknown) => console.error("[Theme] Failed to store the theme:", error));
  }

  private apply(animate = true): void {
    const appearance = effectiveAppearance(this.setting.get(), this.systemDark, this.media?.matches === true);
    this.writeCache(CACHED_THEME_KEY, this.setting.get());
    this.writeCache(CACHED_SYSTEM_DARK_KEY, this.systemDark === null ? null : String(this.systemDark));
    const root = this.win.document.documentElement;
    if (root.classList.contains("dark") !== (appearance === "dark")) {
      // Colours change in one step: no transition runs during the frame of the switch.
      if (animate) root.classList.add("pl-theme-switching");
      root.classList.toggle("dark", appearance === "dark");
      root.style.colorScheme = appearance;
      if (animate) {
        void this.win.getComputedStyle(root).color;
        this.win.requestAnimationFrame(() => root.classList.remove("pl-theme-switching"));
      }
    }
    this.appearance.set(appearance);
  }

  private readCache(key: string): string | null {
    try {
      return this.win.localStorage.getItem(key);
    } catch {
      return null;
    }
  }

  private writeCache(key: string, value: string | null): void {
    try {
      if (value === null) this.win.localStorage.removeItem(key);
      else this.win.localStorage.setItem(key, value);
    } catch {
      // Without the page's storage the next start page is drawn from the media query alone.
    }
  }
}

/** The theme the host wrote into the page ("pl-theme"), read once; null when there is none. */
export function servedTheme(doc: Document | undefined): { theme: ThemeSetting; systemDark: boolean | null } | null {
  const element = typeof doc?.getElementById === "function" ? doc.getElementById("pl-theme") : null;
  if (!element) return null;
  element.remove();
  try {
    const value = JSON.parse(element.textContent ?? "") as { theme?: unknown; systemDark?: unknown } | null;
    if (!value || !isThemeSetting(value.theme)) return null;
    return { theme: value.theme, systemDark: typeof value.systemDark === "boolean" ? value.systemDark : null };
  } catch {
    return null;
  }
}
