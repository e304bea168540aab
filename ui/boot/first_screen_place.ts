// Where the workspace's wide layout will put the editor's column, worked out from the UI store's
// values the page's first screen carries: the first screen is drawn there, so the text does not
// move sideways when the layout takes the editor over.

/** The resizable panels share the window less their 1 px resize handles, in proportion to their sizes. */
const HANDLE_PX = 1;

/** The left edge of the editor's column as CSS, or null when the values are not there. */
export function editorColumnLeft(ui: Record<string, unknown>): string | null {
  const main = ui.showMainSidebar !== false ? ui.mainSidebarWidth : 0;
  const scene = ui.showSceneSidebar !== false ? ui.sceneSidebarWidth : 0;
  if (typeof main !== "number" || typeof scene !== "number") return null;
  const handles = (main > 0 ? HANDLE_PX : 0) + (scene > 0 ? HANDLE_PX : 0);
  return `calc((100vw - ${handles}px) * ${(main + scene) / 100} + ${handles}px)`;
}
