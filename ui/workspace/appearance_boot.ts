// Runs from its own small file in the start page's head, before the style sheet and the
// interface's bundle: sets the appearance from the page's copy of the theme setting (or "system"),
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

const cached = read(CACHED_THEME_KEY);
const systemDark = read(CACHED_SYSTEM_DARK_KEY);
const appearance = effectiveAppearance(
  isThemeSetting(cached) ? cached : DEFAULT_THEME,
  systemDark === "true" ? true : systemDark === "false" ? false : null,
  typeof window.matchMedia === "function" && window.matchMedia("(prefers-color-scheme: dark)").matches,
);
document.documentElement.classList.toggle("dark", appearance === "dark");
document.documentElement.style.colorScheme = appearance;
