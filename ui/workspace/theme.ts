// The theme: its three settings, the effective appearance, and the copy the page keeps so the
// start page is drawn in the right appearance before the interface's bundle runs.

export const THEME_SETTINGS = ["light", "dark", "system"] as const;
export type ThemeSetting = (typeof THEME_SETTINGS)[number];
export type Appearance = "light" | "dark";

export const DEFAULT_THEME: ThemeSetting = "system";

/** Keys of the page's own storage read by appearance_boot.ts before the first paint. */
export const CACHED_THEME_KEY = "theme";
export const CACHED_SYSTEM_DARK_KEY = "penlore_system_dark";

export function isThemeSetting(value: unknown): value is ThemeSetting {
  return typeof value === "string" && (THEME_SETTINGS as readonly string[]).includes(value);
}

/**
 * The setting, except that "system" follows the desktop's dark preference: the core's reading of
 * it in desktop mode (`systemDark`), the page's colour-scheme media query where the core has none.
 */
export function effectiveAppearance(setting: ThemeSetting, systemDark: boolean | null, mediaDark: boolean): Appearance {
  if (setting !== "system") return setting;
  return (systemDark ?? mediaDark) ? "dark" : "light";
}
