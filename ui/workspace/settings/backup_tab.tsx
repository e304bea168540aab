// The settings' Backup tab: the reminder, what the database holds and when the last backup was
// made, the export, and the import of a chosen file with the merge or replace choice. The core
// reads, checks, writes and toasts every outcome; this view picks the file, reads its text and
// shows the progress the core reports.

import { useEffect, useId, useRef, useState, type ChangeEvent } from "react";
import { Button, Label, ProgressBar, Radio, RadioGroup } from "react-aria-components";
import type { BackupImportMode, BackupProgress, BackupStatus } from "../../bridge/api";
import { BridgeCallError } from "../../bridge/bridge";
import { formatNumber } from "../../i18n/format";
import { formatRelativeTime } from "../../i18n/relative_time";
import { useLanguage, useT } from "../../i18n/use_t";
import { ModalFrame } from "../dialogs/modal_frame";
import { useMinuteClock } from "../history/use_minute_clock";
import { startDownload } from "../script/file_transfer";
import { useServices } from "../services";
import { SettingsCard, SettingsPageHeading } from "./settings_card";

// The core answers its own failures with these codes after toasting them.
const TOASTED = new Set(["export_failed", "import_failed", "invalid_file_type", "busy"]);

const STATISTICS: { key: string; field: keyof BackupStatus["statistics"] }[] = [
  { key: "projects", field: "projects" },
  { key: "scripts", field: "scripts" },
  { key: "scenes", field: "scenes" },
  { key: "characters", field: "characters" },
  { key: "locations", field: "locations" },
  { key: "notes", field: "notes" },
  { key: "versions", field: "script_versions" },
];

function BackupProgressBar({ progress, label }: { progress: BackupProgress | null; label: string }) {
  const known = progress !== null && progress.total > 0;
  return (
    <ProgressBar className="pl-backup-progress" aria-label={label} isIndeterminate={!known}
      value={known ? progress.done : undefined} maxValue={known ? progress.total : undefined}>
      {({ percentage }) => (
        <div className="pl-backup-progress-track">
          <div className="pl-backup-progress-fill" style={{ width: known ? `${percentage ?? 0}%` : "40%" }} />
        </div>
      )}
    </ProgressBar>
  );
}

function ImportDialog({ file, onCancel, onConfirm }: { file: File | null; onCancel: () => void; onConfirm: (mode: BackupImportMode) => void }) {
  const t = useT();
  const [mode, setMode] = useState<BackupImportMode>("merge");
  useEffect(() => setMode("merge"), [file]);
  const warningId = useId();
  return (
    <ModalFrame isOpen={file !== null} onClose={onCancel} title={t("settings", "backup.importDialogTitle")} className="pl-backup-dialog">
      <p className="pl-dialog-description">
        {t("settings", "backup.importDialogAboutToImport")} <strong>{file?.name}</strong>
      </p>
      <RadioGroup className="pl-backup-modes" value={mode} onChange={(value) => setMode(value as BackupImportMode)}>
        <Label className="pl-backup-modes-label">{t("settings", "backup.importModeLabel")}</Label>
        <Radio value="merge" className="pl-backup-mode">
          <span className="pl-backup-mode-dot" aria-hidden="true" />
          <span>{t("settings", "backup.importModeMerge")}</span>
          <span className="pl-backup-badge pl-backup-badge-safe">{t("settings", "backup.importModeSafe")}</span>
        </Radio>
        <Radio value="replace" className="pl-backup-mode" aria-describedby={mode === "replace" ? warningId : undefined}>
          <span className="pl-backup-mode-dot" aria-hidden="true" />
          <span>{t("settings", "backup.importModeReplace")}</span>
          <span className="pl-backup-badge pl-backup-badge-danger">{t("settings", "backup.importModeDanger")}</span>
        </Radio>
      </RadioGroup>
      {mode === "replace" ? (
        <p className="pl-backup-warning" id={warningId} role="alert">
          <strong>{t("settings", "backup.importWarning")}</strong> {t("settings", "backup.importWarningText")}
        </p>
      ) : null}
      <div className="pl-dialog-buttons">
        <Button className="pl-button" onPress={onCancel}>{t("settings", "backup.cancel")}</Button>
        <Button className={`pl-button ${mode === "replace" ? "pl-button-danger" : "pl-button-primary"}`} onPress={() => onConfirm(mode)}>
          {t("settings", mode === "replace" ? "backup.replaceAndImport" : "backup.mergeAndImport")}
        </Button>
      </div>
    </ModalFrame>
  );
}

export function BackupTab() {
  const t = useT();
  const language = useLanguage();
  const { api, bridge, toasts } = useServices();
  const [status, setStatus] = useState<BackupStatus | null>(null);
  const [exporting, setExporting] = useState(false);
  const [importing, setImporting] = useState(false);
  const [progress, setProgress] = useState<BackupProgress | null>(null);
  const [chosen, setChosen] = useState<File | null>(null);
  const chooser = useRef<HTMLInputElement>(null);
  useMinuteClock();

  useEffect(() => {
    let live = true;
    api.backupStatus().then((read) => live && setStatus(read)).catch((error: unknown) => console.error("Failed to load backup statistics:", error));
    const off = bridge.on("backup.progress", (data) => setProgress(data as BackupProgress));
    return () => {
      live = false;
      off();
    };
  }, [api, bridge]);

  const unexpected = (label: string, error: unknown) => {
    if (error instanceof BridgeCallError && error.code !== undefined && TOASTED.has(error.code)) return;
    console.error(label, error);
    toasts.show({ type: "error", title: [{ key: "toasts.backup.unexpectedError" }] });
  };

  const runExport = async () => {
    if (exporting || importing) return;
    setProgress(null);
    setExporting(true);
    try {
      const done = await api.backupExport();
      if (done.download) startDownload(document, done.download, done.fileName);
      setStatus((shown) => (shown ? { ...shown, lastBackupAt: done.lastBackupAt, reminderDue: done.reminderDue } : shown));
    } catch (error) {
      unexpected("Export error:", error);
    } finally {
      setExporting(false);
    }
  };

  const picked = async (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    // Emptied at once, so choosing the same file again is noticed.
    event.target.value = "";
    if (!file) return;
    try {
      const { accepted } = await api.backupCheckFile(file.name);
      if (accepted) setChosen(file);
    } catch (error) {
      unexpected("Import error:", error);
    }
  };

  const runImport = async (mode: BackupImportMode) => {
    const file = chosen;
    setChosen(null);
    if (!file) return;
    setProgress(null);
    setImporting(true);
    try {
      const done = await api.backupImport(file.name, await file.text(), mode);
      if (done.status) setStatus(done.status);
    } catch (error) {
      unexpected("Import error:", error);
    } finally {
      setImporting(false);
    }
  };

  const lastBackup = status?.lastBackupAt ?? null;
  const relative = lastBackup === null ? null : formatRelativeTime(lastBackup, language);
  const busy = exporting || importing;
  return (
    <div className="pl-settings-page">
      <SettingsPageHeading title={t("settings", "backup.sectionTitle")} description={t("settings", "backup.sectionDescription")} />
      {status?.reminderDue ? (
        <section className="pl-backup-reminder" aria-labelledby="pl-backup-reminder-title">
          <h3 className="pl-settings-card-title" id="pl-backup-reminder-title">{t("settings", "backup.reminderTitle")}</h3>
          <p className="pl-settings-card-description">
            {relative === null
              ? t("settings", "backup.reminderNoBackup")
              : `${t("settings", "backup.reminderLastBackup")} ${relative}. ${t("settings", "backup.reminderRecommendation")}`}
          </p>
          <div>
            <Button className="pl-button pl-button-primary" isDisabled={busy} onPress={() => void runExport()}>{t("settings", "backup.backupNow")}</Button>
          </div>
        </section>
      ) : null}
      <dl className="pl-backup-statistics">
        {STATISTICS.map(({ key, field }) => (
          <div key={key} className="pl-backup-statistic">
            <dt>{t("settings", `backup.${key}`)}</dt>
            <dd>{status ? formatNumber(status.statistics[field], language) : "–"}</dd>
          </div>
        ))}
        <div className="pl-backup-statistic">
          <dt>{t("settings", "backup.lastBackup")}</dt>
          <dd>{status ? relative ?? t("settings", "backup.never") : "–"}</dd>
        </div>
      </dl>
      <SettingsCard title={t("settings", "backup.exportBackupTitle")} description={t("settings", "backup.exportBackupDescription")}>
        <div className="pl-backup-action">
          <Button className="pl-button pl-button-primary" isDisabled={busy} onPress={() => void runExport()}>
            {t("settings", exporting ? "backup.exporting" : "backup.exportBackupButton")}
          </Button>
          {exporting ? <BackupProgressBar progress={progress} label={t("settings", "backup.exporting")} /> : null}
        </div>
      </SettingsCard>
      <SettingsCard title={t("settings", "backup.importBackupTitle")} description={t("settings", "backup.importBackupDescription")}>
        <div className="pl-backup-action">
          <Button className="pl-button" isDisabled={busy} onPress={() => chooser.current?.click()}>
            {t("settings", importing ? "backup.importing" : "backup.selectBackupFile")}
          </Button>
          {importing ? <BackupProgressBar progress={progress} label={t("settings", "backup.importing")} /> : null}
        </div>
        <input ref={chooser} type="file" accept=".penlore" hidden aria-hidden="true" tabIndex={-1}
          data-testid="backup-import-chooser" onChange={(event) => void picked(event)} />
      </SettingsCard>
      <ImportDialog file={chosen} onCancel={() => setChosen(null)} onConfirm={(mode) => void runImport(mode)} />
    </div>
  );
}
