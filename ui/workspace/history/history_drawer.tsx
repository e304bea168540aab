// The narrow layout's history drawer: the Version History panel from the right, open while the
// UI store's `mobileHistoryPanelOpen` is.

import { Dialog, Modal, ModalOverlay } from "react-aria-components";
import { useT } from "../../i18n/use_t";
import { useServices } from "../services";
import { useStoreField } from "../use_store_field";
import { HistoryPanel } from "./history_panel";

export function HistoryDrawer() {
  const t = useT();
  const { api } = useServices();
  const isOpen = useStoreField<boolean>("UIStore", "mobileHistoryPanelOpen") === true;
  return (
    <ModalOverlay className="pl-drawer-overlay pl-drawer-overlay-right" isOpen={isOpen} isDismissable
      onOpenChange={(open) => !open && void api.uiSetMobileHistoryPanelOpen(false)}>
      <Modal className="pl-drawer pl-drawer-right pl-history-drawer">
        <Dialog className="pl-drawer-dialog" aria-label={t("historyPanel", "title")}>
          <HistoryPanel />
        </Dialog>
      </Modal>
    </ModalOverlay>
  );
}
