// The script view's right panel: the open script's versions as the core lists them (newest
// first), a button that takes a snapshot, and each version's menu (restore, rename, delete).

import { Camera, FileText, LoaderCircle, MoreHorizontal, Type, Users } from "lucide-react";
import { useState, type ReactNode } from "react";
import { Button, Menu, MenuItem, MenuTrigger, Popover } from "react-aria-components";
import type { VersionSummary } from "../../bridge/api";
import { formatDateTime, formatNumber } from "../../i18n/format";
import { formatRelativeTime } from "../../i18n/relative_time";
import { useCount, useLanguage, useT } from "../../i18n/use_t";
import { Tip } from "../tooltip";
import { useStoreField } from "../use_store_field";
import { HistoryDialogs, type HistoryDialog } from "./history_dialogs";
import { useMinuteClock } from "./use_minute_clock";

function isVersionList(value: unknown): value is VersionSummary[] {
  return Array.isArray(value);
}

/** "5 minutes ago", or the local date and time when no relative wording can be made. */
function createdText(createdAt: number, code: ReturnType<typeof useLanguage>): string {
  return formatRelativeTime(createdAt, code, { addSuffix: true }) || formatDateTime(createdAt, code);
}

/** A figure of a version; its tooltip names the unit, its name is the counted noun ("9 scenes"). */
function Count({ value, unit, noun, icon }: { value: number | undefined; unit: string; noun: string; icon: ReactNode }) {
  const code = useLanguage();
  const count = useCount();
  if (typeof value !== "number") return null;
  return (
    <Tip tooltip={unit} binding={null}>
      <Button className="pl-history-count" aria-label={count("counts", noun, value)}>
        {icon}<span aria-hidden="true">{formatNumber(value, code)}</span>
      </Button>
    </Tip>
  );
}

function VersionEntry({ version, newest, onAction }: { version: VersionSummary; newest: boolean; onAction(kind: "restore" | "rename" | "delete"): void }) {
  const t = useT();
  const code = useLanguage();
  return (
    <li className="pl-history-entry" data-newest={newest || undefined} aria-current={newest ? "true" : undefined}>
      <div className="pl-history-entry-head">
        <span className="pl-history-title" dir="auto">{version.title}</span>
        {version.isAutoSave ? <span className="pl-history-badge">{t("historyPanel", "autoSaveBadge")}</span> : null}
        {newest ? <span className="pl-history-badge pl-history-badge-newest">{t("historyPanel", "entry.latest")}</span> : null}
        <MenuTrigger>
          <Button className="pl-icon-button pl-history-menu-button" aria-label={t("historyPanel", "entry.actions")}>
            <MoreHorizontal size={16} aria-hidden="true" />
          </Button>
          <Popover className="pl-popover" placement="bottom end">
            <Menu className="pl-menu" onAction={(key) => onAction(key as "restore" | "rename" | "delete")}>
              <MenuItem id="restore" className="pl-menu-item">{t("historyPanel", "actions.restore")}</MenuItem>
              <MenuItem id="rename" className="pl-menu-item">{t("historyPanel", "actions.rename")}</MenuItem>
              <MenuItem id="delete" className="pl-menu-item">{t("historyPanel", "actions.delete")}</MenuItem>
            </Menu>
          </Popover>
        </MenuTrigger>
      </div>
      <time className="pl-history-time" dateTime={new Date(version.createdAt).toISOString()} title={formatDateTime(version.createdAt, code)}>
        {createdText(version.createdAt, code)}
      </time>
      <div className="pl-history-counts">
        <Count value={version.sceneCount} unit={t("historyPanel", "entry.scene")} noun="scenes" icon={<FileText size={12} aria-hidden="true" />} />
        <Count value={version.characterCount} unit={t("historyPanel", "entry.character")} noun="characters" icon={<Users size={12} aria-hidden="true" />} />
        <Count value={version.wordCount} unit={t("historyPanel", "entry.word")} noun="words" icon={<Type size={12} aria-hidden="true" />} />
      </div>
    </li>
  );
}

export function HistoryPanel() {
  const t = useT();
  const active = useStoreField<string | null>("ScriptStore", "activeScriptId") != null;
  const listed = useStoreField<unknown>("ScriptStore", "scriptVersions");
  const creating = useStoreField<boolean>("ScriptStore", "isCreatingVersion") === true;
  const restoring = useStoreField<boolean>("ScriptStore", "isRestoringVersion") === true;
  const loading = useStoreField<boolean>("ScriptStore", "isLoadingVersions") === true;
  const [dialog, setDialog] = useState<HistoryDialog>(null);
  useMinuteClock();
  const versions = isVersionList(listed) ? listed : [];
  const create = () => setDialog({ kind: "create" });
  let body: ReactNode;
  if (!active) {
    body = <p className="pl-history-message">{t("toasts", "history.selectScriptViewHistory")}</p>;
  } else if (loading) {
    body = <div className="pl-history-message"><LoaderCircle className="pl-spin" size={20} aria-label={t("common", "loading")} /></div>;
  } else if (versions.length === 0) {
    body = (
      <div className="pl-history-message">
        <p>{t("toasts", "history.noVersionsYet")}</p>
        <Button className="pl-button" onPress={create} isDisabled={creating}>{t("toasts", "history.createSnapshot")}</Button>
      </div>
    );
  } else {
    body = (
      <ul className="pl-history-list" aria-label={t("historyPanel", "entry.list")}>
        {versions.map((version, index) => (
          <VersionEntry key={version.id} version={version} newest={index === 0}
            onAction={(kind) => setDialog({ kind, version })} />
        ))}
      </ul>
    );
  }
  return (
    <aside className="pl-history" aria-labelledby="pl-history-heading" data-pl-region="historyPanel">
      <div className="pl-history-header">
        <h2 id="pl-history-heading" className="pl-history-heading">{t("historyPanel", "title")}</h2>
        <Tip tooltip={t("historyPanel", "tooltip.createSnapshot")} binding={null}>
          <Button className="pl-icon-button" aria-label={t("historyPanel", "tooltip.createSnapshot")} onPress={create} isDisabled={!active || creating}>
            <Camera size={16} aria-hidden="true" />
          </Button>
        </Tip>
      </div>
      <div className="pl-history-status" role="status">{restoring ? t("historyPanel", "loading.restoring") : null}</div>
      <div className="pl-history-body">{body}</div>
      <HistoryDialogs dialog={dialog} onClose={() => setDialog(null)} />
    </aside>
  );
}
