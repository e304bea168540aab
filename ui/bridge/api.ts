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

  // Scripts and projects
  scriptActive(): Promise<{ id: string; title: string; projectId?: string } | null> {
    return this.call("script.active", {});
  }
  scriptLoadAndActivate(scriptId: string): Promise<unknown> {
    return this.call("script.loadAndActivate", { scriptId });
  }
  projectList(): Promise<unknown[]> {
    return this.call("project.list", {});
  }

  // Editor
  editorSnapshot(): Promise<Snapshot> {
    return this.call("editor.snapshot", {});
  }
  editorApply(version: number, ops: EditorOp[]): Promise<Patch> {
    return this.call("editor.apply", { version, ops });
  }
}
