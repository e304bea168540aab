// Mounts the interface: the services every view shares, then the layers from the outside in
// (language, theme, initialiser with the workspace inside) with the notification area beside.

import { createRoot } from "react-dom/client";
import type { Bridge } from "../bridge/bridge";
import type { Platform } from "../editor/shortcuts";
import { AppInitializer, LanguageProvider, ThemeProvider } from "./providers";
import { createServices, ServicesContext, type WorkspaceServices } from "./services";
import { StoresContext } from "./use_store_field";
import { ToastArea } from "./toast_area";
import { Workspace } from "./workspace";

declare global {
  interface Window {
    /** Reachable from the developer console and the browser tests. */
    __penlore?: Pick<WorkspaceServices, "api" | "stores" | "core" | "locale" | "theme" | "toasts">;
  }
}

export function mountApp(bridge: Bridge, container: HTMLElement, platform?: Platform): WorkspaceServices {
  const services = createServices(bridge, window, platform);
  const { api, stores, core, locale, theme, toasts } = services;
  window.__penlore = { api, stores, core, locale, theme, toasts };
  createRoot(container).render(
    <ServicesContext.Provider value={services}>
      <StoresContext.Provider value={services.stores}>
        <LanguageProvider>
          <ThemeProvider>
            <AppInitializer>
              <Workspace />
            </AppInitializer>
            <ToastArea />
          </ThemeProvider>
        </LanguageProvider>
      </StoresContext.Provider>
    </ServicesContext.Provider>,
  );
  return services;
}
