// Mounts the interface: the services every view shares, then the layers from the outside in
// (language, theme, initialiser with the workspace inside) with the notification area beside.
// `mountApp` mounts the script panel alone (the editor test page drives it on an in-page core).

import type { ReactNode } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import type { Bridge } from "../bridge/bridge";
import type { EditorController } from "../editor/editor_controller";
import { AppInitializer, LanguageProvider, ThemeProvider } from "./providers";
import { ScriptPanel } from "./script/script_panel";
import { createServices, ServicesContext, type WorkspaceServices } from "./services";
import { StoresContext } from "./use_store_field";
import { ToastArea } from "./toast_area";
import { Workspace } from "./workspace";

declare global {
  interface Window {
    /** Reachable from the developer console and the browser tests. */
    __penlore?: Pick<WorkspaceServices, "api" | "stores" | "locale" | "theme" | "toasts">;
  }
}

/** Renders `content`; `now`, before returning (the editor island exists then). */
function render(services: WorkspaceServices, container: HTMLElement, content: ReactNode, now: boolean): void {
  const root = createRoot(container);
  const page = (
    <ServicesContext.Provider value={services}>
      <StoresContext.Provider value={services.stores}>{content}</StoresContext.Provider>
    </ServicesContext.Provider>
  );
  if (now) flushSync(() => root.render(page));
  else root.render(page);
}

/** The workspace on the services the page's first code made (the editor may be showing already). */
export function mountWorkspace(services: WorkspaceServices, container: HTMLElement): WorkspaceServices {
  const { api, stores, locale, theme, toasts } = services;
  window.__penlore = { api, stores, locale, theme, toasts };
  // Not at once: the bridge's first request goes out while the page is made.
  render(
    services,
    container,
    <LanguageProvider>
      <ThemeProvider>
        <AppInitializer>
          <Workspace />
        </AppInitializer>
        <ToastArea />
      </ThemeProvider>
    </LanguageProvider>,
    false,
  );
  return services;
}

/** The product's script panel alone, its editor not started yet. */
export function mountApp(bridge: Bridge, container: HTMLElement): Omit<WorkspaceServices, "editor"> & { editor: EditorController } {
  const services = createServices(bridge, window);
  container.textContent = "";
  render(services, container, <ScriptPanel narrow={false} autoStart={false} />, true);
  return { ...services, editor: services.island.controller };
}
