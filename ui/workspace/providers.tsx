// The outer layers of the interface, from the outside in: the language provider, the theme
// provider and the application initialiser, which brings the front end's side of start-up up
// (the store mirrors, toasts, window title, global shortcuts, persistent storage in web mode).

import { useEffect, type ReactNode } from "react";
import { I18nProvider } from "react-aria-components";
import { languageInfo, systemLanguageTag } from "../i18n/languages";
import { useLanguage } from "../i18n/use_t";
import { loadStores } from "../boot/stores";
import { requestPersistentStorage } from "./persistent_storage";
import { useServices } from "./services";
import { installShortcutDispatcher, refusedBy } from "./shortcut_dispatcher";
import type { ToastEvent } from "./toast_queue";

export function LanguageProvider({ children }: { children: ReactNode }) {
  const { locale, bridge } = useServices();
  const code = useLanguage();
  useEffect(() => {
    void locale.start(systemLanguageTag(navigator));
    return bridge.on("locale", (data) => void locale.follow((data as { code?: unknown } | null)?.code));
  }, [locale, bridge]);
  // React Aria's own texts (screen-reader announcements) follow the interface language too.
  return <I18nProvider locale={languageInfo(code).locale}>{children}</I18nProvider>;
}

export function ThemeProvider({ children }: { children: ReactNode }) {
  const { theme, bridge } = useServices();
  useEffect(() => {
    void theme.start();
    return bridge.on("theme", (data) => theme.follow(data));
  }, [theme, bridge]);
  return <>{children}</>;
}

export function AppInitializer({ children }: { children: ReactNode }) {
  const services = useServices();
  useEffect(() => {
    const { bridge, api, toasts, title, bindings, actions } = services;
    const stops = [
      bridge.on("toast", (data) => toasts.show(data as ToastEvent)),
      bridge.on("window.title", (data) => title.follow(data)),
      // The socket came back: the mirrors start again from the core's values, the editor resyncs.
      bridge.on("bridge.reconnected", () => {
        void loadStores(services);
        services.editor.get()?.stream.requestResync();
      }),
      installShortcutDispatcher(window, bindings.current, actions, (id) => api.shortcutsRunGlobal(id),
        (id) => refusedBy(services.stores.get("ShortcutsStore", "globalActionRefusals"), id)),
    ];
    void loadStores(services);
    if (bridge.mode === "web") void requestPersistentStorage(navigator.storage);
    return () => stops.forEach((stop) => stop());
  }, [services]);
  return <>{children}</>;
}
