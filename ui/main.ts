// Entry point of the interface. The page's first code is the bridge, the editor and what it needs
// to draw the open script: the script's text goes on screen from the page's first screen while the
// workspace's views (boot/after_editor.ts) are fetched and mounted after that frame.

import { loadWorkspace } from "./boot/after_editor";
import { takeFirstScreen } from "./boot/first_screen";
import { openScriptFirst } from "./boot/open_script_first";
import { requestStoresEarly } from "./boot/stores";
import { connectBridge } from "./bridge/bridge";
import { mountConnectionNotice } from "./workspace/connection_notice";
import { createServices } from "./workspace/services";

/** Runs `fn` once, after the next frame has been painted (or soon, where no frame comes: a page in the background). */
function afterNextPaint(win: Window, fn: () => void): void {
  let done = false;
  const once = () => {
    if (done) return;
    done = true;
    fn();
  };
  win.requestAnimationFrame(() => win.setTimeout(once, 0));
  win.setTimeout(once, 100);
}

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
  // With a script to show, its text is painted before the workspace's code runs.
  if (first) afterNextPaint(window, mount);
  else mount();
}

if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", boot);
else boot();
