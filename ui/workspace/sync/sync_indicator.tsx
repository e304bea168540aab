// The sync indicator in the main sidebar's header and the sync state line of the account menu:
// the core's indicator message ("Synced", "3 pending", "Offline", ...). Pressed while signed
// out it asks for the sign-in dialog; signed in it opens the Sync Queue panel.

import { CloudOff, CloudUpload, Cloud, AlertTriangle, RefreshCw } from "lucide-react";
import { useState } from "react";
import { Button } from "react-aria-components";
import type { SyncStatus } from "../../bridge/api";
import { renderMessage } from "../../i18n/message";
import { useLanguage } from "../../i18n/use_t";
import { useServices } from "../services";
import { useStoreField } from "../use_store_field";
import { useSyncStatus } from "./sync_status";
import { SyncQueuePanel } from "./sync_queue_panel";

function StateIcon({ state }: { state: string }) {
  const props = { size: 14, "aria-hidden": true } as const;
  switch (state) {
    case "syncing": return <RefreshCw className="pl-spin" {...props} />;
    case "failed": return <AlertTriangle {...props} />;
    case "pending": return <CloudUpload {...props} />;
    case "synced": return <Cloud {...props} />;
    default: return <CloudOff {...props} />;
  }
}

/** The indicator's words in the current language. */
function useIndicatorText(status: SyncStatus | null): string {
  useLanguage();
  return status ? renderMessage(status.indicatorMessage) : "";
}

export function SyncIndicator() {
  const { api } = useServices();
  const resolving = useStoreField<boolean>("UserStore", "isLoadingUser") !== false;
  const signedIn = useStoreField<boolean>("UserStore", "isAuthenticated") === true;
  const status = useSyncStatus();
  const text = useIndicatorText(status);
  const [queueOpen, setQueueOpen] = useState(false);
  const state = status?.indicatorState ?? "offline";
  return (
    <>
      {resolving || !status ? null : (
        <Button className="pl-sync-indicator" data-state={state}
          onPress={() => (signedIn ? setQueueOpen(true) : void api.userSetShowAuthDialog(true))}>
          <StateIcon state={state} />
          <span className="pl-sync-indicator-text">{text}</span>
        </Button>
      )}
      {/* Mounted while open, so each opening reads the queue afresh. */}
      {signedIn && queueOpen ? <SyncQueuePanel isOpen onClose={() => setQueueOpen(false)} /> : null}
    </>
  );
}

/** The account menu's line under the e-mail address, while signed in. */
export function SyncStateLine() {
  const status = useSyncStatus();
  const text = useIndicatorText(status);
  if (!status) return null;
  return (
    <div className="pl-sync-state-line" data-state={status.indicatorState}>
      <StateIcon state={status.indicatorState} />
      <span>{text}</span>
    </div>
  );
}
