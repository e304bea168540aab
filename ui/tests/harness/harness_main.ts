// The editor page on the in-page fake core, driven by the browser tests in e2e/.

import { mountApp } from "../../workspace/app_shell";
import { FakeBridge, FakeCore } from "./fake_core";

declare global {
  interface Window {
    harness: { core: FakeCore; bridge: FakeBridge; app: ReturnType<typeof mountApp>; logs: string[] };
    startHarness(lines: ([string, string] | [string, string, number])[], options?: { characters?: string[]; loaded?: boolean }): Promise<void>;
  }
}

const logs: string[] = [];
const log = console.log.bind(console);
console.log = (...args: unknown[]) => {
  logs.push(args.map(String).join(" "));
  log(...args);
};

window.startHarness = async (lines, options = {}) => {
  const core = new FakeCore(lines);
  core.characters = options.characters ?? [];
  if (options.loaded === false) core.loaded = false;
  const bridge = new FakeBridge(core);
  const app = mountApp(bridge, document.body);
  window.harness = { core, bridge, app, logs };
  await app.editor.start();
};
