// The page around the editor: the editor's scroll area and the formatting bar, wired to the store
// mirrors. The full workspace (sidebars, toolbar) grows around this.

import { Api } from "../bridge/api";
import type { Bridge } from "../bridge/bridge";
import { EditorController } from "../editor/editor_controller";
import { FormattingBar, MAX_FONT_SIZE, MIN_FONT_SIZE } from "../editor/formatting_bar";
import type { Patch } from "../editor/protocol";
import { bindingsFromStore, defaultBindings, detectPlatform, displayText, type KeyBinding, type Platform } from "../editor/shortcuts";
import { StoreMirror } from "./store_mirror";
import { ToastArea, type ToastEvent } from "./toasts";

export interface MountedApp {
  api: Api;
  editor: EditorController;
  bar: FormattingBar;
  stores: StoreMirror;
  platform: Platform;
}

export function mountApp(bridge: Bridge, container: HTMLElement, platform?: Platform): MountedApp {
  const api = new Api(bridge);
  const stores = new StoreMirror(bridge);
  const chosenPlatform = platform ?? detectPlatform(navigator, bridge.mode === "desktop");
  const defaults = defaultBindings(chosenPlatform);
  let bindings: Map<string, KeyBinding> = defaults;

  container.textContent = "";
  const app = document.createElement("div");
  app.className = "pl-app";
  const scroller = document.createElement("div");
  scroller.className = "pl-editor-scroller";
  const root = document.createElement("div");
  scroller.appendChild(root);
  app.appendChild(scroller);
  container.appendChild(app);

  const editor = new EditorController(scroller, root, { apply: (v, ops) => api.editorApply(v, ops), snapshot: () => api.editorSnapshot(), definitions: () => api.editorDefinitions() }, {
    bindings: () => bindings,
    hasActiveScript: () => stores.get("ScriptStore", "activeScriptId") !== null,
    onFormatting: (state) => bar.update(state),
  });
  const bar: FormattingBar = new FormattingBar({
    toggleFormat: (format) => {
      const action = format === "bold" ? "formatBold" : format === "italic" ? "formatItalic" : "formatUnderline";
      editor.executeEditorAction(action);
    },
    setScriptType: (type) => editor.send({ op: "setScriptType", type }),
    setFontSize: (size) => applyFontSize(size),
    bindingText: (id) => {
      const binding = bindings.get(id);
      return binding && binding.enabled ? displayText(binding, chosenPlatform) : null;
    },
  });
  app.appendChild(bar.element);
  const toasts = new ToastArea(document);
  app.appendChild(toasts.element);
  bridge.on("toast", (data) => toasts.show(data as ToastEvent));
  // The desktop window's title follows the page's.
  const setTitle = (title: unknown) => {
    if (typeof title === "string" && title !== "") document.title = title;
  };
  bridge.on("window.title", (data) => setTitle((data as { title?: unknown } | null)?.title));

  function applyFontSize(size: number): void {
    const clamped = Math.min(MAX_FONT_SIZE, Math.max(MIN_FONT_SIZE, Math.round(size)));
    editor.setFontSize(clamped);
    bar.setFontSize(clamped);
  }

  bridge.on("editor.patch", (data) => editor.receivePatchEvent(data as Patch));
  // Another script opened: the core made a new editor for it, so load its document. The first
  // script may open after the editor started (the user is resolved asynchronously).
  let activeScriptId: unknown = undefined;
  stores.watch("ScriptStore", "activeScriptId", (id) => {
    const firstScript = activeScriptId === undefined && id != null && !editor.hasDocument;
    if (id !== activeScriptId && (activeScriptId !== undefined || firstScript)) editor.stream.requestResync();
    activeScriptId = id;
  });
  stores.watch("UIStore", "focusModeEnabled", (v) => editor.setFocusMode(v === true));
  stores.watch("UIStore", "editorFontSize", (v) => typeof v === "number" && applyFontSize(v));
  stores.watch("UIStore", "outlineVisible", (v) => editor.setOutlinesVisible(v !== false));
  stores.watch("ShortcutsStore", "shortcuts", (v) => {
    bindings = bindingsFromStore(v, defaults);
    bar.refreshTooltips();
  });
  // Events sent before this view connected are gone; start the mirrors from the current values.
  const loadStores = () =>
    void api.appStores().then(
      (values) => {
        for (const [store, fields] of Object.entries(values ?? {})) {
          if (store === "Window") setTitle((fields as { title?: unknown } | null)?.title);
          else if (store === "toasts" && Array.isArray(fields)) fields.forEach((toast) => toasts.show(toast as ToastEvent));
          else if (fields && typeof fields === "object") stores.apply(store, fields as Record<string, unknown>);
        }
      },
      () => undefined,
    );
  loadStores();
  // Back after a dropped socket or a take-over from another tab: what changed meanwhile was not heard.
  bridge.on("bridge.reconnected", () => {
    loadStores();
    editor.stream.requestResync();
  });
  return { api, editor, bar, stores, platform: chosenPlatform };
}
