// Entry point of the interface: connects the bridge and mounts the page.

import { connectBridge } from "./bridge/bridge";
import { mountWorkspace } from "./workspace/app_shell";
import { mountConnectionNotice } from "./workspace/connection_notice";

function boot(): void {
  const bridge = connectBridge(window);
  mountWorkspace(bridge, document.getElementById("pl-root") ?? document.body);
  mountConnectionNotice(bridge, document);
}

if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", boot);
else boot();
