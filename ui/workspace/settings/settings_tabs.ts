// Which settings tabs the view offers and which one it shows. A tab is offered only once its page
// exists; the order is always the fixed tab order, whatever order the pages were registered in.

export const SETTINGS_TAB_IDS = ["editor", "backup", "shortcuts", "profile"] as const;
export type SettingsTabId = (typeof SETTINGS_TAB_IDS)[number];

/** The tabs that have a page, in tab order, each with its page entry. */
export function offeredTabs<Page>(pages: Partial<Record<SettingsTabId, Page>>): { id: SettingsTabId; page: Page }[] {
  return SETTINGS_TAB_IDS.flatMap((id) => {
    const page = pages[id];
    return page === undefined ? [] : [{ id, page }];
  });
}

/** The tab to show for the stored selection: that tab when it is offered, else the first offered one. */
export function shownTab(offered: readonly SettingsTabId[], stored: unknown): SettingsTabId | null {
  const match = offered.find((id) => id === stored);
  return match ?? offered[0] ?? null;
}
