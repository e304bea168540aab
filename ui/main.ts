// Entry point of the interface. The page's first code is the bridge, the editor and what it needs
// to draw the open script: the script's text goes on screen from the page's first screen while the
// workspace's views (boot/after_editor.ts) are fetched and mounted after that frame.

import { loadWorkspace } from "./boot/after_editor";
import { takeFirstScreen } from "./boot/first_screen";
import { openScriptFirst } from "./boot/open_script_first";
import { requestStoresEarly } from "./boot/stores";
import { startWorkspaceWhenReady } from "./boot/workspace_start";
import { connectBridge } from "./bridge/bridge";
import { mountConnectionNotice } from "./workspace/connection_notice";
import { createServices } from "./workspace/services";

function boot(): void {
  const bridge = connectBridge(window);
  const services = createServices(bridge, window);
  const { api, stores, locale, theme, toasts } = services;
  window.__penlore = { api, stores, locale, theme, toasts };
  // The stores before the editor's first requests: their answer then comes before the editor's
  // document, which it would otherwise ask for again on learning which script is open.
  requestStoresEarly(services);
  const first = takeFirstScreen(document);
  if (first) openScriptFirst(services, first, window);
  mountConnectionNotice(bridge, document);
  const mount = () => {
    loadWorkspace().then(
      ({ mountWorkspace }) => mountWorkspace(services, document.getElementById("pl-root") ?? document.body),
      (error) => console.error("[Init] Could not load the workspace:", error),
    );
  };
  // The core works on the first answers while the workspace's code runs; with a script to show,
  // its text is painted before that code runs.
  startWorkspaceWhenReady(bridge, window, first !== null, mount);
}

if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", boot);
else boot();
