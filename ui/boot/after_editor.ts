// What loads after the editor: the page's first code is the editor and what it needs to draw the
// open script; everything else is fetched and run once that is on screen, or when first used.
// Each part is one dynamic import here, so the bundler splits it into chunks of its own.

/** The workspace's views: React and React Aria, the layouts, panels, dialogs and settings. */
export const loadWorkspace = () => import("../workspace/app_shell");
