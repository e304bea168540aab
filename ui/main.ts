// Entry point of the interface: connects the bridge and mounts the page.

import { connectBridge } from "./bridge/bridge";
import { mountApp } from "./workspace/app_shell";
import { mountConnectionNotice } from "./workspace/connection_notice";

function boot(): void {
  const bridge = connectBridge(window);
  const app = mountApp(bridge, document.body);
  mountConnectionNotice(bridge, document);
  // Reachable from the developer console and the browser tests.
  (window as unknown as { __penloreEditor?: unknown }).__penloreEditor = app.editor;
  (window as unknown as { __penlore?: unknown }).__penlore = { api: app.api, stores: app.stores };
  void app.editor.start();
}

if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", boot);
else boot();
