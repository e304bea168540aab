// The open script before the workspace: the page's first screen is drawn by the session's editor
// itself, in the loading placeholder's editor column, while its code has not yet reached the core.
// The editor is visibly not editable (aria-busy) until it has loaded the whole document over the
// bridge; the presses made meanwhile are held and then carried out, in order. The workspace's
// layout later adopts the editor into its own slot, text and all.

import type { WorkspaceServices } from "../workspace/services";
import { EarlyKeys } from "./early_keys";
import { editorTakes } from "./editor_keys";
import { selectionWithin, type FirstScreen } from "./first_screen";
import { editorColumnLeft } from "./first_screen_place";
import { SteadyView } from "./steady_view";

export function openScriptFirst(services: WorkspaceServices, first: FirstScreen, win: Window): void {
  const { island, stores, bindings } = services;
  const editor = island.controller;
  const doc = win.document;
  const place = doc.createElement("div");
  place.className = "pl-boot-editor";
  // Where the layout will have the editor, with the sidebars shown or hidden as the writer left them.
  const left = editorColumnLeft(first.UIStore);
  if (left) place.style.setProperty("--pl-boot-editor-left", left);
  doc.body.appendChild(place);
  island.adopt(place);
  const steady = new SteadyView(editor, island.element);
  // The text stays where it is on screen through both changes: the move into the layout and the
  // whole document's arrival; once both are done the editor scrolls as the writer does.
  let pending = 2;
  const changed = () => {
    steady.restore();
    win.requestAnimationFrame(() => steady.restore());
    if (--pending === 0) win.requestAnimationFrame(() => win.requestAnimationFrame(() => steady.stop()));
  };
  // Once a layout's slot has the editor, this place has done its work.
  const handedOver = new MutationObserver(() => {
    if (place.contains(island.element)) return;
    handedOver.disconnect();
    place.remove();
    changed();
  });
  handedOver.observe(place, { childList: true });

  editor.root.contentEditable = "false";
  editor.root.setAttribute("aria-busy", "true");
  const keys = new EarlyKeys(win, island.element, (press) => editorTakes(press, bindings.current()));
  editor.useDefinitions(first.definitions);
  // The editor's own settings (font size, outlines, focus mode) reach it through the mirror.
  stores.apply("UIStore", first.UIStore);
  // The script is the open one: a layout mounted before the stores' answer shows its editor
  // rather than hiding the text it has taken over.
  stores.apply("ScriptStore", { activeScriptId: first.scriptId });
  editor.view.load(first.blocks, selectionWithin(first.selection, first.blocks));
  steady.mark();

  void island.start().finally(() => {
    changed();
    editor.root.contentEditable = "true";
    editor.root.removeAttribute("aria-busy");
    const presses = keys.release();
    if (editor.hasDocument) {
      editor.focus();
      editor.replayPresses(presses);
      return;
    }
    // The document did not come (the script was closed meanwhile, the core is gone): the first
    // screen is not the editor's to keep, nor are the presses made on it.
    editor.view.load([], null);
    if (presses.length > 0) console.warn(`[Editor] ${presses.length} key presses made before the editor was live were not applied: the script's document did not load`);
  });
}
