// The editor for the life of the page: one keyed-renderer controller and its element, made once
// with the workspace's services and never re-rendered by React. A layout shows it through
// `EditorSlot`, which adopts the element into its place; when no slot holds it (another view, a
// switch between the wide and the narrow arrangement) it waits, hidden, in a holder of its own,
// still mounted, with its document and its listeners. The store fields it follows reach it through
// the mirror's watchers, not through a component render, so typing never goes through React.
// Above the document, inside the same scroll area, the island keeps a place for the title page
// panel, which the slot holding the island renders into; the document's block offsets count from
// the top of the editor's content element (`controller.root`), below that panel.

import { memo, useLayoutEffect, useRef } from "react";
import { createPortal } from "react-dom";
import type { Api } from "../bridge/api";
import type { Bridge } from "../bridge/bridge";
import { EMPTY_DEFINITIONS, type EditorDefinitions } from "../editor/definitions";
import { EditorController } from "../editor/editor_controller";
import type { FormattingState, Patch } from "../editor/protocol";
import type { PageStarts } from "../editor/page_view";
import type { Bindings } from "./bindings";
import type { StoreMirror } from "./store_mirror";
import { TitlePagePanel } from "./title_page/title_page_panel";
import { ValueStore, useValue } from "./value_store";

declare global {
  interface Window {
    /** Reachable from the developer console and the browser tests. */
    __penloreEditor?: EditorController;
  }
}

export interface IslandDeps {
  api: Api;
  bridge: Bridge;
  stores: StoreMirror;
  bindings: Bindings;
  formatting: ValueStore<FormattingState | null>;
}

export class EditorIsland {
  /** The editor's scroll area; the slot of the active layout holds it. */
  readonly element: HTMLDivElement;
  readonly controller: EditorController;
  /** The title page panel's place: in the scroll area, above the document. */
  readonly titlePageSlot: HTMLDivElement;
  /** The slot of a layout that holds the island now (it draws the title page panel). */
  readonly holdingSlot = new ValueStore<HTMLElement | null>(null);
  /** The core's element types, actions and keyboard flow, once the editor has started. */
  readonly definitions = new ValueStore<EditorDefinitions>(EMPTY_DEFINITIONS);
  /** Whether a paste that takes a while is under way. */
  readonly pasting = new ValueStore<boolean>(false);
  private readonly holder: HTMLDivElement;
  private readonly stops: (() => void)[];
  private started: Promise<void> | null = null;
  private slot: HTMLElement | null = null;
  private readonly titlePageSize: ResizeObserver;

  constructor(deps: IslandDeps, doc: Document) {
    const { api, stores, bindings, bridge } = deps;
    this.holder = doc.createElement("div");
    this.holder.className = "pl-editor-holder";
    this.holder.hidden = true;
    doc.body.appendChild(this.holder);
    this.element = doc.createElement("div");
    this.element.className = "pl-editor-scroller";
    this.element.dataset.plRegion = "editor";
    this.titlePageSlot = doc.createElement("div");
    this.titlePageSlot.className = "pl-title-page-slot";
    this.element.appendChild(this.titlePageSlot);
    const root = doc.createElement("div");
    this.element.appendChild(root);
    this.holder.appendChild(this.element);
    const editor = new EditorController(this.element, root, {
      apply: (v, ops) => api.editorApply(v, ops),
      snapshot: () => api.editorSnapshot(),
      definitions: () => api.editorDefinitions(),
      pageStarts: () => api.editorPageStarts(),
    }, {
      bindings: bindings.current,
      onFormatting: (state) => deps.formatting.set(state),
      onDefinitions: (definitions) => this.definitions.set(definitions),
      onPasteProgress: (pasting) => this.pasting.set(pasting),
    });
    this.controller = editor;
    // The panel opening or closing moves the document down or up: the visible blocks and the
    // caret are worked out again, and the loading note moves below the panel.
    this.titlePageSize = new ResizeObserver(() => {
      this.element.style.setProperty("--pl-title-page-height", `${this.titlePageSlot.offsetHeight}px`);
      editor.layoutChanged();
    });
    this.titlePageSize.observe(this.titlePageSlot);
    // Another script opened: the core made a new editor for it, so load its document. The first
    // script may open after the editor started (the user is resolved asynchronously).
    let activeScriptId: unknown = undefined;
    this.stops = [
      bridge.on("editor.patch", (data) => editor.receivePatchEvent(data as Patch)),
      bridge.on("editor.focus", () => editor.focus()),
      stores.watch("ScriptStore", "activeScriptId", (id) => {
        const firstScript = activeScriptId === undefined && id != null && !editor.hasDocument;
        if (id !== activeScriptId && (activeScriptId !== undefined || firstScript)) editor.documentReplaced();
        activeScriptId = id;
      }),
      stores.watch("UIStore", "focusModeEnabled", (on) => editor.setFocusMode(on === true)),
      stores.watch("UIStore", "editorFontSize", (size) => typeof size === "number" && size > 0 && editor.setFontSize(size)),
      stores.watch("UIStore", "outlineVisible", (shown) => editor.setOutlinesVisible(shown !== false)),
      bridge.on("editor.pageStarts", (data) => editor.pages.receive(data as PageStarts)),
      stores.watch("UIStore", "paginationEnabled", (on) => editor.pages.setEnabled(on === true)),
    ];
    window.__penloreEditor = editor;
  }

  /** Starts the editor once (reads the core's definitions, loads the document). */
  start(): Promise<void> {
    this.started ??= this.controller.start();
    return this.started;
  }

  /** Moves the editor into `slot`; the returned function hands it back to the holder. */
  adopt(slot: HTMLElement): () => void {
    const hadFocus = this.element.contains(this.element.ownerDocument.activeElement);
    this.slot = slot;
    slot.appendChild(this.element);
    this.holdingSlot.set(slot);
    this.controller.observeLayout();
    // Moving an element blurs what it holds: the editor keeps the keyboard it had.
    if (hadFocus) this.controller.focus();
    return () => {
      if (this.slot !== slot) return; // another slot has taken it since
      this.slot = null;
      this.holdingSlot.set(null);
      this.holder.appendChild(this.element);
    };
  }

  /** Ends the editor: its watchers, its controller and its elements. */
  dispose(): void {
    for (const stop of this.stops.splice(0)) stop();
    this.titlePageSize.disconnect();
    this.controller.dispose();
    this.element.remove();
    this.holder.remove();
    if (window.__penloreEditor === this.controller) delete window.__penloreEditor;
  }
}

/**
 * The editor's place in a layout. The editor moves in when the slot mounts and back to its
 * holder when it unmounts; `autoStart` starts it the first time it is shown.
 */
export const EditorSlot = memo(function EditorSlot({ island, autoStart = true }: { island: EditorIsland; autoStart?: boolean }) {
  const ref = useRef<HTMLDivElement>(null);
  const holding = useValue(island.holdingSlot);
  useLayoutEffect(() => {
    const release = island.adopt(ref.current!);
    if (autoStart) void island.start();
    return release;
  }, [island, autoStart]);
  return (
    <div ref={ref} className="pl-editor-slot">
      {holding !== null && holding === ref.current ? createPortal(<TitlePagePanel />, island.titlePageSlot) : null}
    </div>
  );
});
