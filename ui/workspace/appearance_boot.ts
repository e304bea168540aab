// Runs from its own small file at the top of the start page's body, before anything of the body
// is drawn and before the interface's bundle: sets the appearance from the theme the host wrote
// into the page (the "pl-theme" block just above), else the page's copy of it (or "system"),
// so the window never flashes in the wrong one. A separate file, because the content-security
// policy admits page scripts by origin and nonce, and this one must run before anything else.

import { CACHED_SYSTEM_DARK_KEY, CACHED_THEME_KEY, DEFAULT_THEME, effectiveAppearance, isThemeSetting } from "./theme";

function read(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

function served(): { theme?: unknown; systemDark?: unknown } | null {
  try {
    return JSON.parse(document.getElementById("pl-theme")?.textContent ?? "null") as { theme?: unknown; systemDark?: unknown } | null;
  } catch {
    return null;
  }
}

const fromHost = served();
const cached = fromHost && isThemeSetting(fromHost.theme) ? fromHost.theme : read(CACHED_THEME_KEY);
const cachedDark = read(CACHED_SYSTEM_DARK_KEY);
const systemDark = fromHost ? (typeof fromHost.systemDark === "boolean" ? fromHost.systemDark : null) : cachedDark === "true" ? true : cachedDark === "false" ? false : null;
const appearance = effectiveAppearance(
  isThemeSetting(cached) ? cached : DEFAULT_THEME,
  systemDark,
  typeof window.matchMedia === "function" && window.matchMedia("(prefers-color-scheme: dark)").matches,
);
document.documentElement.classList.toggle("dark", appearance === "dark");
document.documentElement.style.colorScheme = appearance;
