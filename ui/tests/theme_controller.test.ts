import { test } from "node:test";
import assert from "node:assert/strict";
import { ThemeController } from "../workspace/theme_controller";

/** The few browser pieces the controller touches: the root's classes, storage, the media query, frames. */
function page(prefersDark: boolean, stored: Record<string, string> = {}) {
  const classes = new Set<string>();
  const frames: (() => void)[] = [];
  let mediaListener: (() => void) | null = null;
  const media = { matches: prefersDark, addEventListener: (_: string, fn: () => void) => void (mediaListener = fn) };
  const root = { classList: { add: (c: string) => classes.add(c), remove: (c: string) => classes.delete(c), contains: (c: string) => classes.has(c), toggle: (c: string, on: boolean) => void (on ? classes.add(c) : classes.delete(c)) }, style: { colorScheme: "" } };
  const win = {
    matchMedia: () => media,
    document: { documentElement: root },
    localStorage: { getItem: (k: string) => stored[k] ?? null, setItem: (k: string, v: string) => void (stored[k] = v), removeItem: (k: string) => void delete stored[k] },
    getComputedStyle: () => ({ color: "" }),
    requestAnimationFrame: (fn: () => void) => frames.push(fn),
  };
  return { win: win as unknown as Window, classes, stored, frames, prefers: (dark: boolean) => ((media.matches = dark), mediaListener?.()) };
}

test("the theme: applied at once, system follows the preference live, transitions held for the frame of a switch", async () => {
  const p = page(false);
  const stored: string[] = [];
  const theme = new ThemeController({ themeGet: async () => ({ theme: "system", systemDark: null }), themeSet: async (t) => void stored.push(t) }, p.win);
  await theme.start();
  assert.equal(p.classes.has("dark"), false);
  p.prefers(true);
  assert.equal(p.classes.has("dark"), true, "system follows the media query in web mode");
  assert.equal(p.classes.has("pl-theme-switching"), true, "no transition during the switch");
  p.frames.splice(0).forEach((f) => f());
  assert.equal(p.classes.has("pl-theme-switching"), false, "transitions come back on the next frame");

  theme.setTheme("light");
  assert.equal(p.classes.has("dark"), false);
  assert.deepEqual(stored, ["light"]);
  assert.equal(p.stored.theme, "light", "the start page's copy");

  theme.follow({ theme: "system", systemDark: true });
  assert.equal(p.classes.has("dark"), true, "the desktop's preference, from the core");
  p.prefers(false);
  assert.equal(p.classes.has("dark"), true, "the core's reading wins over the page's media query in desktop mode");
  assert.equal(p.stored.penlore_system_dark, "true");
  theme.follow({ theme: "bogus" });
  assert.equal(theme.setting.get(), "system");
});

test("a failure to store the theme is only logged; the choice stays on screen", async () => {
  const p = page(false);
  const errors: unknown[] = [];
  const original = console.error;
  console.error = (...args: unknown[]) => void errors.push(args[0]);
  try {
    const theme = new ThemeController({ themeGet: async () => null, themeSet: async () => { throw new Error("storage unavailable"); } }, p.win);
    theme.setTheme("dark");
    await new Promise((r) => setTimeout(r, 0));
    assert.equal(p.classes.has("dark"), true);
    assert.deepEqual(errors, ["[Theme] Failed to store the theme:"]);
  } finally {
    console.error = original;
  }
});
