// Typed wrappers, one per method of the application's command table. Keep the form
// `call("method.name", ...)`: a contract test compares these names with the C++ table.

import type { Bridge } from "./bridge";
import type { EditorOp, Patch, Snapshot } from "../editor/protocol";

export class Api {
  constructor(private readonly bridge: Bridge) {}

  private call<T>(method: string, params: unknown = {}): Promise<T> {
    return this.bridge.call<T>(method, params);
  }

  // Application
  appInfo(): Promise<{ name: string; version: string; mode: "desktop" | "web" }> {
    return this.call("app.info", {});
  }

  // Editor
  editorSnapshot(): Promise<Snapshot> {
    return this.call("editor.snapshot", {});
  }
  editorApply(version: number, ops: EditorOp[]): Promise<Patch> {
    return this.call("editor.apply", { version, ops });
  }
}
