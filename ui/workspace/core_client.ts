// What the workspace views ask of the core: the UI store's operations ("ui.<operation>"), the
// per-machine language and theme, and the start-up values of every mirrored store.

import type { Api } from "../bridge/api";
import type { Bridge } from "../bridge/bridge";
import type { LanguageCode } from "../i18n/languages";
import type { LocaleCore } from "../i18n/locale_controller";
import type { ThemeSetting } from "./theme";
import type { ThemeCore } from "./theme_controller";

export class CoreClient implements LocaleCore, ThemeCore {
  constructor(readonly api: Api, private readonly bridge: Bridge) {}

  /** Runs a UIStore operation with its named parameters, e.g. ui("setEditorFontSize", { size: 17 }). */
  ui(operation: string, params: Record<string, unknown> = {}): Promise<unknown> {
    return this.bridge.call(`ui.${operation}`, params);
  }

  localeGet(systemLanguage: string): Promise<unknown> {
    return this.bridge.call("locale.get", { systemLanguage });
  }

  localeSet(code: LanguageCode): Promise<unknown> {
    return this.bridge.call("locale.set", { code });
  }

  themeGet(): Promise<unknown> {
    return this.bridge.call("theme.get", {});
  }

  themeSet(theme: ThemeSetting): Promise<unknown> {
    return this.bridge.call("theme.set", { theme });
  }

  appStores(): Promise<Record<string, unknown>> {
    return this.api.appStores();
  }
}
