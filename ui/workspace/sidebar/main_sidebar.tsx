// The main sidebar: the header (account menu, new project), quick access, the Private section
// of the project tree and the footer. The same content fills the narrow layout's drawer.

import { FolderPlus, HelpCircle, Settings, Star, Trash2 } from "lucide-react";
import { useState } from "react";
import { Button } from "react-aria-components";
import type { WorkspaceView } from "../../bridge/api";
import { Tip } from "../tooltip";
import { formatNumber } from "../../i18n/format";
import { useT } from "../../i18n/use_t";
import { useBindingText } from "../bindings";
import { AccountMenu } from "../account_menu";
import { SyncIndicator } from "../sync/sync_indicator";
import { HelpDialog } from "../dialogs/help_dialog";
import { FeedbackButton } from "../feedback/feedback_button";
import { useServices } from "../services";
import { PrivateSection } from "../tree/project_tree";
import { SearchButton } from "../search/search_button";
import { useFavoriteCount, useTrashCount } from "../selectors";
import { useStoreField } from "../use_store_field";

function QuickEntry({ view, label, icon, badge, onPress }: { view: WorkspaceView; label: string; icon: React.ReactNode; badge: number; onPress: () => void }) {
  const current = useStoreField<string>("UIStore", "currentView") === view;
  // The badge's count is the end of the entry's name ("Trash 3"), in the language's digits.
  return (
    <Button className="pl-quick-entry" data-current={current || undefined} aria-current={current ? "page" : undefined} onPress={onPress}>
      {icon}
      <span className="pl-quick-label">{label}</span>
      {badge > 0 ? <>{" "}<span className="pl-badge">{formatNumber(badge)}</span></> : null}
    </Button>
  );
}

function QuickAccess() {
  const t = useT();
  const { api } = useServices();
  const favorites = useFavoriteCount();
  const trashed = useTrashCount();
  return (
    <nav className="pl-quick-access">
      <QuickEntry view="favorites" label={t("mainSidebar", "quickAccess.favorites")} icon={<Star size={14} aria-hidden="true" />} badge={favorites}
        onPress={() => void api.uiNavigateTo("favorites")} />
      <QuickEntry view="trash" label={t("mainSidebar", "quickAccess.trash")} icon={<Trash2 size={14} aria-hidden="true" />} badge={trashed}
        onPress={() => void api.trashOpen()} />
      <QuickEntry view="settings" label={t("mainSidebar", "quickAccess.settings")} icon={<Settings size={14} aria-hidden="true" />} badge={0}
        onPress={() => void api.uiNavigateTo("settings")} />
    </nav>
  );
}

function NewProjectButton() {
  const t = useT();
  const { api, bindings } = useServices();
  const shortcut = useBindingText(bindings, "createProject");
  return (
    <Tip tooltip={t("mainSidebar", "header.createNewProject")} binding={shortcut}>
      <Button className="pl-icon-button" aria-label={t("mainSidebar", "header.createNewProject")} onPress={() => void api.uiSetShowNewProjectDialog(true)}>
        <FolderPlus size={16} aria-hidden="true" />
      </Button>
    </Tip>
  );
}

function Footer() {
  const t = useT();
  const [helpOpen, setHelpOpen] = useState(false);
  return (
    <div className="pl-main-sidebar-footer">
      <SearchButton />
      <Tip tooltip={t("mainSidebar", "footer.help")} binding={null}>
        <Button className="pl-icon-button" aria-label={t("mainSidebar", "footer.help")} onPress={() => setHelpOpen(true)}>
          <HelpCircle size={16} aria-hidden="true" />
        </Button>
      </Tip>
      <FeedbackButton />
      <HelpDialog isOpen={helpOpen} onClose={() => setHelpOpen(false)} />
    </div>
  );
}

export function MainSidebarContent() {
  return (
    <div className="pl-main-sidebar-content">
      <div className="pl-main-sidebar-header">
        <AccountMenu />
        <SyncIndicator />
        <NewProjectButton />
      </div>
      <QuickAccess />
      <div className="pl-main-sidebar-tree">
        <PrivateSection />
      </div>
      <Footer />
    </div>
  );
}
