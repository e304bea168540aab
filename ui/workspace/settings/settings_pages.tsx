// The settings view's pages: one row per tab that has been built, with its icon. A tab without a
// row here is not offered.

import type { LucideIcon } from "lucide-react";
import { DatabaseBackup, Keyboard, SlidersHorizontal, UserRound } from "lucide-react";
import type { ComponentType } from "react";
import { BackupTab } from "./backup_tab";
import { EditorTab } from "./editor_tab";
import { ProfileTab } from "./profile_tab";
import { ShortcutsTab } from "./shortcuts_tab";
import type { SettingsTabId } from "./settings_tabs";

export interface SettingsPage {
  icon: LucideIcon;
  Page: ComponentType;
}

export const SETTINGS_PAGES: Partial<Record<SettingsTabId, SettingsPage>> = {
  editor: { icon: SlidersHorizontal, Page: EditorTab },
  backup: { icon: DatabaseBackup, Page: BackupTab },
  shortcuts: { icon: Keyboard, Page: ShortcutsTab },
  profile: { icon: UserRound, Page: ProfileTab },
};
