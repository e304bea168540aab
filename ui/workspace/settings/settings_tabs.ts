// Which settings tabs the view offers and which one it shows. The tabs and their order are the
// core's (app.definitions' settingsTabs); a tab is offered only once its page exists.

export type SettingsTabId = string;

/** The tabs that have a page, in the core's tab order, each with its page entry. */
export function offeredTabs<Page>(tabIds: readonly SettingsTabId[], pages: Partial<Record<SettingsTabId, Page>>): { id: SettingsTabId; page: Page }[] {
  return tabIds.flatMap((id) => {
    const page = pages[id];
    return page === undefined ? [] : [{ id, page }];
  });
}

/** The tab to show for the stored selection: that tab when it is offered, else the first offered one. */
export function shownTab(offered: readonly SettingsTabId[], stored: unknown): SettingsTabId | null {
  const match = offered.find((id) => id === stored);
  return match ?? offered[0] ?? null;
}
