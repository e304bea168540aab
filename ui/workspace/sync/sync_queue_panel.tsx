// The Sync Queue panel: the newest queue items as the core lists them (newest first, at most
// 25), read each time the panel opens.

import { useEffect, useState } from "react";
import { Button } from "react-aria-components";
import type { SyncQueueItem } from "../../bridge/api";
import { formatDateTime } from "../../i18n/format";
import { formatRelativeTime } from "../../i18n/relative_time";
import { useLanguage, useT } from "../../i18n/use_t";
import { ModalFrame } from "../dialogs/modal_frame";
import { useServices } from "../services";

type Reading = { state: "loading" } | { state: "ready"; items: SyncQueueItem[] };

function QueueItem({ item }: { item: SyncQueueItem }) {
  const t = useT();
  const code = useLanguage();
  const created = formatRelativeTime(item.createdAt, code, { addSuffix: true }) || formatDateTime(item.createdAt, code);
  return (
    <li className="pl-sync-queue-item">
      <div className="pl-sync-queue-item-head">
        <span className="pl-sync-operation" data-operation={item.operation}>
          {t("mainSidebar", `syncQueueItem.operations.${item.operation}`)}
        </span>
        <span className="pl-sync-queue-table">{item.tableName}</span>
        <time className="pl-sync-queue-time" dateTime={new Date(item.createdAt).toISOString()}>{created}</time>
      </div>
      <div className="pl-sync-queue-detail">{`${t("mainSidebar", "syncQueueItem.id")} ${item.documentId}`}</div>
      {item.error ? <div className="pl-sync-queue-error">{`${t("mainSidebar", "syncQueue.error")} ${item.error}`}</div> : null}
      {item.retryCount > 0 ? <div className="pl-sync-queue-detail">{`${t("mainSidebar", "syncQueue.retries")} ${item.retryCount}`}</div> : null}
    </li>
  );
}

export function SyncQueuePanel({ isOpen, onClose }: { isOpen: boolean; onClose: () => void }) {
  const t = useT();
  const { api } = useServices();
  const [reading, setReading] = useState<Reading>({ state: "loading" });
  useEffect(() => {
    if (!isOpen) return;
    let current = true;
    setReading({ state: "loading" });
    api.syncRecentItems().then(
      (items) => current && setReading({ state: "ready", items }),
      (error: unknown) => {
        console.error("Failed to load sync queue items:", error);
        if (current) setReading({ state: "ready", items: [] });
      },
    );
    return () => { current = false; };
  }, [isOpen, api]);
  return (
    <ModalFrame isOpen={isOpen} onClose={onClose} title={t("mainSidebar", "syncQueue.title")} className="pl-sync-queue">
      {reading.state === "loading" ? (
        <p className="pl-dialog-description" role="status">{t("mainSidebar", "syncQueue.loading")}</p>
      ) : reading.items.length === 0 ? (
        <p className="pl-dialog-description" role="status">{t("mainSidebar", "syncQueue.everythingSynced")}</p>
      ) : (
        <ul className="pl-sync-queue-list" aria-label={t("mainSidebar", "syncQueue.title")}>
          {reading.items.map((item) => <QueueItem key={item.id} item={item} />)}
        </ul>
      )}
      <div className="pl-dialog-buttons">
        <Button className="pl-button" slot="close" onPress={onClose}>{t("common", "close")}</Button>
      </div>
    </ModalFrame>
  );
}
