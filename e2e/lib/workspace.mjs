// Driving the workspace as a writer does: by role and visible text, in whatever language the
// interface speaks. The catalogues are read from resources/locales/ to know the texts.
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { openEditor } from "./web_page.mjs";

const localesDir = join(dirname(fileURLToPath(import.meta.url)), "../../resources/locales");
export const LANGUAGE_CODES = ["en", "ru", "es", "fr", "zh", "tr", "de", "pt"];
export const LANGUAGE_NAMES = { en: "English", ru: "Русский", es: "Español", fr: "Français", zh: "中文", tr: "Türkçe", de: "Deutsch", pt: "Português" };

const cache = new Map();
export function catalogue(code) {
  if (!cache.has(code)) cache.set(code, JSON.parse(readFileSync(join(localesDir, `${code}.json`), "utf8")));
  return cache.get(code);
}

/** The text at a dotted key path ("mainSidebar.userMenu.guest") of a language. */
export function text(code, path) {
  return path.split(".").reduce((node, part) => node?.[part], catalogue(code));
}

/** Every text leaf as [path, text]. */
export function leaves(tree, prefix = "") {
  return Object.entries(tree).flatMap(([key, value]) =>
    typeof value === "string" ? [[prefix + key, value]] : leaves(value, `${prefix}${key}.`));
}

/**
 * Opens the page and waits until the workspace shows the editor with its document; resolves to
 * { page, errors, core }, `core` listening to the page's bridge from the start (watchCore).
 */
export async function openWorkspace(browser, url, { colorScheme = "light" } = {}) {
  let core = null;
  const opened = await openEditor(browser, url, { colorScheme }, (page) => { core = watchCore(page); });
  return { ...opened, core };
}

/** Opens the account menu (the button shows "Guest" in the interface language) and one of its submenus. */
async function openSubmenu(page, code, titlePath) {
  await page.getByRole("button", { name: text(code, "mainSidebar.userMenu.guest") }).click();
  await page.getByRole("menuitem", { name: text(code, titlePath) }).click();
}

export async function chooseLanguage(page, from, to) {
  await openSubmenu(page, from, "mainSidebar.userMenu.language.title");
  await page.getByRole("menuitemradio", { name: LANGUAGE_NAMES[to] }).or(page.getByRole("menuitem", { name: LANGUAGE_NAMES[to] })).click();
  await page.waitForFunction((code) => document.documentElement.lang === code, to);
}

export async function chooseTheme(page, code, setting) {
  await openSubmenu(page, code, "mainSidebar.userMenu.theme.title");
  const name = text(code, `mainSidebar.userMenu.theme.${setting}`);
  await page.getByRole("menuitemradio", { name }).or(page.getByRole("menuitem", { name })).click();
}

/** Texts on screen outside the script and the writer's names: visible text nodes, and the names and tooltips of controls. */
export function screenTexts(page) {
  return page.evaluate(() => {
    const out = new Set();
    // The writer's own names and titles (marked translate="no") are not interface texts.
    const skip = (el) => !el || el.closest(".pl-editor-scroller") || el.closest('[translate="no"]') || el.closest("[hidden]") || getComputedStyle(el).visibility === "hidden" || el.getClientRects().length === 0;
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const value = node.textContent.trim();
      if (value && !skip(node.parentElement)) out.add(value);
    }
    for (const el of document.querySelectorAll("[aria-label], [title]")) {
      if (skip(el)) continue;
      for (const attr of ["aria-label", "title"]) if (el.getAttribute(attr)) out.add(el.getAttribute(attr).trim());
    }
    out.add(document.title);
    return [...out];
  });
}

/**
 * Listens to the bridge's socket of a page (call before the page is loaded): `answer(method,
 * accept)` resolves to { params, result } of the next reply the core sends to a `method` request
 * whose params pass `accept` (replies already received count), rejecting on an error reply;
 * `methods()` lists the methods the page asked for.
 */
export function watchCore(page) {
  const sent = new Map();
  const replies = [];
  const waiting = new Set();
  const methods = [];
  const settle = () => {
    for (const wait of [...waiting]) {
      const index = replies.findIndex((r) => r.method === wait.method && wait.accept(r.params));
      if (index < 0) continue;
      const [reply] = replies.splice(index, 1);
      waiting.delete(wait);
      if (reply.error) wait.reject(new Error(`${wait.method} failed: ${JSON.stringify(reply.error)}`));
      else wait.resolve(reply);
    }
  };
  page.on("websocket", (socket) => {
    socket.on("framesent", ({ payload }) => {
      const message = typeof payload === "string" ? JSON.parse(payload) : null;
      if (!message?.method) return;
      sent.set(message.id, message);
      methods.push(message.method);
    });
    socket.on("framereceived", ({ payload }) => {
      const message = typeof payload === "string" ? JSON.parse(payload) : null;
      const request = message && "id" in message ? sent.get(message.id) : null;
      if (!request) return;
      sent.delete(message.id);
      replies.push({ method: request.method, params: request.params, result: message.result, error: message.error });
      settle();
    });
  });
  return {
    answer(method, accept = () => true, timeoutMs = 10000) {
      return new Promise((resolve, reject) => {
        const wait = { method, accept, resolve, reject };
        const timer = setTimeout(() => { waiting.delete(wait); reject(new Error(`no answer to ${method}`)); }, timeoutMs);
        wait.resolve = (value) => { clearTimeout(timer); resolve(value); };
        wait.reject = (error) => { clearTimeout(timer); reject(error); };
        waiting.add(wait);
        settle();
      });
    },
    /** The methods of every request the page has sent, in order. */
    methods: () => [...methods],
  };
}
