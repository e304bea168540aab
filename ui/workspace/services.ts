// The objects the workspace views share for the life of the page, made once at start and handed
// to every component through one context.

import { createContext, useContext } from "react";
import { Api } from "../bridge/api";
import type { Bridge } from "../bridge/bridge";
import type { EditorController } from "../editor/editor_controller";
import type { FormattingState } from "../editor/protocol";
import { LocaleController } from "../i18n/locale_controller";
import { Definitions } from "./app_definitions";
import { Bindings } from "./bindings";
import { editorCommands, type EditorCommands } from "./editor_commands";
import { EditorIsland } from "./editor_island";
import { GlobalActions } from "./shortcut_dispatcher";
import { StoreMirror } from "./store_mirror";
import { ThemeController } from "./theme_controller";
import { connectSceneMarks } from "./scenes/scene_feed";
import { Toasts } from "./toast_queue";
import { ValueStore } from "./value_store";
import { WindowTitle } from "./window_title";

export interface WorkspaceServices {
  bridge: Bridge;
  api: Api;
  stores: StoreMirror;
  /** The core's lists and rules (app.definitions). */
  definitions: Definitions;
  bindings: Bindings;
  actions: GlobalActions;
  locale: LocaleController;
  theme: ThemeController;
  toasts: Toasts;
  title: WindowTitle;
  /** The editor of the session: made once with the services, moved between layouts. */
  island: EditorIsland;
  /** How every other view reaches the editor. */
  editorCommands: EditorCommands;
  /** The session's editor controller (for the reconnection's resync). */
  editor: ValueStore<EditorController | null>;
  /** The formatting state the editor last reported. */
  formatting: ValueStore<FormattingState | null>;
}

export function createServices(bridge: Bridge, win: Window): WorkspaceServices {
  const api = new Api(bridge);
  const stores = new StoreMirror(bridge);
  // Asked before anything else, so the lists are here before the stores' values are.
  const definitions = new Definitions(api, bridge);
  const bindings = new Bindings(stores, win.navigator, { api, bridge });
  // Every patch carries the formatting state; the bar re-renders only when it changed.
  const formatting = new ValueStore<FormattingState | null>(null, sameFormatting);
  const island = new EditorIsland({ api, bridge, stores, bindings, formatting }, win.document);
  connectSceneMarks(api, bridge, definitions, island.controller);
  return {
    bridge,
    api,
    stores,
    definitions,
    bindings,
    actions: new GlobalActions(),
    locale: new LocaleController(api),
    theme: new ThemeController(api, win),
    toasts: new Toasts(),
    title: new WindowTitle(win.document),
    island,
    editorCommands: editorCommands(island.controller, api),
    editor: new ValueStore<EditorController | null>(island.controller),
    formatting,
  };
}

function sameFormatting(a: FormattingState | null, b: FormattingState | null): boolean {
  if (a === b) return true;
  if (!a || !b) return false;
  return a.isBold === b.isBold && a.isItalic === b.isItalic && a.isUnderline === b.isUnderline &&
    a.scriptType === b.scriptType && a.isOutline === b.isOutline && a.outlineLevel === b.outlineLevel;
}

export const ServicesContext = createContext<WorkspaceServices | null>(null);

export function useServices(): WorkspaceServices {
  const services = useContext(ServicesContext);
  if (!services) throw new Error("useServices outside the workspace");
  return services;
}
