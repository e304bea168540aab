// Entry point of the e-mail link page: the bridge, the language and theme of the workspace, the
// toast area and the page itself. It loads nothing of the editor.

import { createRoot } from "react-dom/client";
import { Api } from "../bridge/api";
import { connectBridge } from "../bridge/bridge";
import { LocaleController } from "../i18n/locale_controller";
import { LanguageProvider, ThemeProvider } from "../workspace/providers";
import { ServicesContext, type WorkspaceServices } from "../workspace/services";
import { ThemeController } from "../workspace/theme_controller";
import { ToastArea } from "../workspace/toast_area";
import { Toasts } from "../workspace/toast_queue";
import { CallbackPage, type CallbackPlace } from "./callback_page";

function boot(): void {
  // Read before the bridge takes its token out of the address.
  const place: CallbackPlace = {
    search: window.location.search,
    hash: window.location.hash,
    replace: (path) => window.location.replace(path),
    assign: (path) => window.location.assign(path),
    reload: () => window.location.reload(),
  };
  const bridge = connectBridge(window);
  const api = new Api(bridge);
  const services = { bridge, api, toasts: new Toasts(), locale: new LocaleController(api), theme: new ThemeController(api, window) };
  bridge.on("toast", (data) => services.toasts.show(data as Parameters<Toasts["show"]>[0]));
  const root = createRoot(document.getElementById("pl-root") ?? document.body);
  // The providers and the toast area read only these of the workspace's services.
  root.render(
    <ServicesContext.Provider value={services as unknown as WorkspaceServices}>
      <LanguageProvider>
        <ThemeProvider>
          <CallbackPage services={services} place={place} />
          <ToastArea />
        </ThemeProvider>
      </LanguageProvider>
    </ServicesContext.Provider>,
  );
}

if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", boot);
else boot();
