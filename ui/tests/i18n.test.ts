import { afterEach, test } from "node:test";
import assert from "node:assert/strict";
import { currentLanguage, ENGLISH, lookupText, setCurrentLanguage, t, type CatalogueTree } from "../i18n/catalogue";
import { formatNumber } from "../i18n/format";
import { chosenLanguage, LANGUAGES, systemLanguageTag, type LanguageCode } from "../i18n/languages";
import { LOCALE_CHANGE_EVENT, LocaleController } from "../i18n/locale_controller";
import { renderMessage } from "../i18n/message";

const GERMAN: CatalogueTree = { common: { cancel: "Abbrechen" }, pageTitles: { trash: "Papierkorb" } };

afterEach(() => setCurrentLanguage("en", ENGLISH));

test("lookup finds texts by group and dotted path, and shows the path where there is none", () => {
  assert.equal(t("common", "cancel"), "Cancel");
  assert.equal(t("mainSidebar", "userMenu.theme.dark"), "Dark");
  for (const [group, path] of [["common", "nothing"], ["mainSidebar", "userMenu.theme"], ["common", "cancel.deeper"], ["noGroup", "a.b"]]) {
    assert.equal(t(group, path), path, `${group} ${path}`);
  }
  // No per-key fallback to English: a text missing in the current language shows its path.
  setCurrentLanguage("de", GERMAN);
  assert.equal(t("common", "cancel"), "Abbrechen");
  assert.equal(t("common", "save"), "save");
  assert.equal(lookupText(GERMAN, "pageTitles", "trash"), "Papierkorb");
});

test("messages from the core: keys in the current language, literal texts as they are", () => {
  const title = [{ key: "pageTitles.trash" }, { text: " / Penlore" }];
  assert.equal(renderMessage(title), "Trash / Penlore");
  setCurrentLanguage("de", GERMAN);
  assert.equal(renderMessage(title), "Papierkorb / Penlore");
  assert.equal(renderMessage([{ key: "toasts.sync.unknownKey" }]), "toasts.sync.unknownKey", "a missing text shows its key path");
  assert.equal(renderMessage([{ text: "Ann" }, null, 7, { other: 1 }, { key: 3 }, { text: " logged out" }]), "Ann logged out", "malformed segments are skipped");
  assert.equal(renderMessage("already a text"), "already a text");
  assert.equal(renderMessage({ key: "common.cancel" }), "");
  assert.equal(renderMessage([{ key: "nodot" }]), "nodot");
});

test("the system language sent to the core, and what its answer means", () => {
  assert.equal(systemLanguageTag({ languages: ["pt-BR", "en"], language: "en-US" }), "pt-BR");
  assert.equal(systemLanguageTag({ languages: [], language: "nl-NL" }), "nl-NL");
  assert.equal(systemLanguageTag({}), "en");
  // The core chose among its codes; an answer without one reads as the bundled English.
  assert.equal(chosenLanguage({ code: "pt" }), "pt");
  for (const answer of [{ code: "" }, { code: 3 }, null, "de", {}]) assert.equal(chosenLanguage(answer), "en", JSON.stringify(answer));
  assert.deepEqual(LANGUAGES, [], "the list is the core's, here once app.definitions has answered");
});

test("numbers take the interface language's separators", () => {
  assert.equal(formatNumber(1234567.5, "en"), "1,234,567.5");
  assert.equal(formatNumber(1234567.5, "de"), "1.234.567,5");
  assert.equal(formatNumber(1234.5, "fr").replace(/\s/g, " "), "1 234,5");
});

/** A controller whose catalogue fetches are counted and fail on demand. */
function controller(answer: unknown = { code: "de" }) {
  const fetches: LanguageCode[] = [];
  const stored: LanguageCode[] = [];
  const failing = new Set<LanguageCode>();
  const events: unknown[] = [];
  const target = new EventTarget();
  target.addEventListener(LOCALE_CHANGE_EVENT, (e) => events.push((e as CustomEvent).detail));
  const locale = new LocaleController(
    { localeGet: async () => answer, localeSet: async (code) => void stored.push(code) },
    async (code) => {
      fetches.push(code);
      await new Promise((r) => setTimeout(r, 1));
      if (failing.has(code)) throw new Error("offline");
      return code === "de" ? GERMAN : { common: { cancel: code } };
    },
    target,
  );
  return { locale, fetches, stored, failing, events };
}

function quietly<T>(run: () => Promise<T>): Promise<{ result: T; errors: string[] }> {
  const errors: string[] = [];
  const original = console.error;
  console.error = (...args: unknown[]) => void errors.push(args.map(String).join(" "));
  return run().then((result) => ((console.error = original), { result, errors }), (e) => { console.error = original; throw e; });
}

test("switching loads the catalogue once for concurrent requests, stores the code, then redraws", async () => {
  const { locale, fetches, stored, events } = controller();
  const [a, b] = await Promise.all([locale.load("de"), locale.setLocale("de")]);
  assert.equal(a, GERMAN);
  assert.equal(b, true);
  assert.deepEqual(fetches, ["de"], "one shared load");
  assert.deepEqual(stored, ["de"]);
  assert.deepEqual(events, [{ code: "de" }]);
  assert.equal(currentLanguage(), "de");
  assert.equal(t("common", "cancel"), "Abbrechen");
  assert.equal(await locale.setLocale("de"), true);
  assert.deepEqual(stored, ["de"], "the same language again does nothing");
});

test("a failed load leaves the language as it is, stores nothing, and can be retried", async () => {
  const { locale, fetches, stored, failing } = controller();
  failing.add("de");
  const { result, errors } = await quietly(() => locale.setLocale("de"));
  assert.equal(result, false);
  assert.equal(currentLanguage(), "en");
  assert.deepEqual(stored, []);
  assert.match(errors[0], /^\[LocaleProvider\] Failed to switch locale: Error: offline/);
  failing.delete("de");
  assert.equal(await locale.setLocale("de"), true);
  assert.deepEqual(fetches, ["de", "de"]);
  assert.equal(currentLanguage(), "de");
});

test("at start the core's choice is shown once its catalogue is here; English stays when it fails", async () => {
  const ok = controller({ code: "pt" });
  await ok.locale.start("pt-BR");
  assert.equal(currentLanguage(), "pt");
  assert.deepEqual(ok.stored, [], "the core stored its choice itself");
  setCurrentLanguage("en", ENGLISH);

  const failed = controller({ code: "de" });
  failed.failing.add("de");
  const { errors } = await quietly(() => failed.locale.start("de-DE"));
  assert.equal(currentLanguage(), "en");
  assert.match(errors[0], /^\[LocaleProvider\] Failed to load locale bundle: de Error: offline/);
});

test("a slower earlier switch does not override a later one", async () => {
  const { locale } = controller();
  const first = locale.setLocale("de");
  const second = locale.setLocale("fr");
  assert.deepEqual(await Promise.all([first, second]), [false, true]);
  assert.equal(currentLanguage(), "fr");
});

test("a key's values are put into its text, numbers written the language's way", () => {
  const refusal = [{ key: "scriptToolbar.importRefusal.tooLarge", values: { size: 12.1, limit: 12 } }];
  assert.equal(renderMessage(refusal), "This file is too large to import (12.1 MB). The largest file that can be imported is 12 MB.");
  setCurrentLanguage("de", { scriptToolbar: { importRefusal: { tooLarge: "Zu groß ({size} MB, höchstens {limit} MB)" } } });
  assert.equal(renderMessage(refusal), "Zu groß (12,1 MB, höchstens 12 MB)");
  // Texts pass as they are; a value that is neither leaves its slot.
  assert.equal(renderMessage([{ key: "scriptToolbar.importErrors.xmlParse", values: { detail: "tag mismatch" } }], ENGLISH), "XML parsing error: tag mismatch");
  setCurrentLanguage("en", ENGLISH);
  assert.equal(renderMessage([{ key: "scriptToolbar.importRefusal.tooLarge", values: { size: null, limit: 12 } }]),
    "This file is too large to import ({size} MB). The largest file that can be imported is 12 MB.");
});
