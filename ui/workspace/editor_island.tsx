// The editor inside the view layer: one keyed-renderer island, mounted once into its own element
// and never re-rendered by React. The store fields it follows reach it through the mirror's
// watchers, not through a component render, so typing never goes through React.

import { memo, useLayoutEffect, useRef } from "react";
import { EditorController } from "../editor/editor_controller";
import type { Patch } from "../editor/protocol";
import { useServices } from "./services";

declare global {
  interface Window {
    /** Reachable from the developer console and the browser tests. */
    __penloreEditor?: EditorController;
  }
}

export const EditorIsland = memo(function EditorIsland({ startOnMount = true }: { startOnMount?: boolean }) {
  const services = useServices();
  const scrollerRef = useRef<HTMLDivElement>(null);

  useLayoutEffect(() => {
    const { api, stores, bindings, bridge } = services;
    const scroller = scrollerRef.current!;
    const root = document.createElement("div");
    scroller.appendChild(root);
    const editor = new EditorController(scroller, root, { apply: (v, ops) => api.editorApply(v, ops), snapshot: () => api.editorSnapshot() }, {
      bindings: bindings.current,
      hasActiveScript: () => stores.get("ScriptStore", "activeScriptId") != null,
      onFormatting: (state) => services.formatting.set(state),
    });
    // Another script opened: the core made a new editor for it, so load its document. The first
    // script may open after the editor started (the user is resolved asynchronously).
    let activeScriptId: unknown = undefined;
    const stops = [
      bridge.on("editor.patch", (data) => editor.receivePatchEvent(data as Patch)),
      stores.watch("ScriptStore", "activeScriptId", (id) => {
        const firstScript = activeScriptId === undefined && id != null && !editor.hasDocument;
        if (id !== activeScriptId && (activeScriptId !== undefined || firstScript)) editor.stream.requestResync();
        activeScriptId = id;
      }),
      stores.watch("UIStore", "focusModeEnabled", (on) => editor.setFocusMode(on === true)),
      stores.watch("UIStore", "editorFontSize", (size) => typeof size === "number" && size > 0 && editor.setFontSize(size)),
      stores.watch("UIStore", "outlineVisible", (shown) => editor.setOutlinesVisible(shown !== false)),
    ];
    services.editor.set(editor);
    window.__penloreEditor = editor;
    if (startOnMount) void editor.start();
    return () => {
      stops.forEach((stop) => stop());
      services.editor.set(null);
      scroller.textContent = "";
    };
  }, [services, startOnMount]);

  return <div ref={scrollerRef} className="pl-editor-scroller" />;
});
