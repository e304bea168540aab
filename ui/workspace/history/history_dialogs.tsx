// The Version History panel's dialogs: taking a snapshot with an optional name, renaming a
// version, and the questions before a restore or a delete. Each runs one core operation; the
// core reports the outcome as a toast.

import { useState } from "react";
import { Button, Form, Input, Label, TextField } from "react-aria-components";
import { useT } from "../../i18n/use_t";
import { ConfirmDialog } from "../dialogs/confirm_dialog";
import { ModalFrame } from "../dialogs/modal_frame";
import { useServices } from "../services";
import type { VersionSummary } from "../../bridge/api";

/** Which dialog is open, and for which version. */
export type HistoryDialog =
  | { kind: "create" }
  | { kind: "restore"; version: VersionSummary }
  | { kind: "rename"; version: VersionSummary }
  | { kind: "delete"; version: VersionSummary }
  | null;

function TextDialog({ title, description, label, placeholder, initial, submitLabel, runningLabel, allowBlank, onSubmit, onClose }: {
  title: string;
  description: string;
  label: string;
  placeholder: string;
  initial: string;
  submitLabel: string;
  runningLabel: string;
  /** A blank name is a valid answer (the core then gives the default one). */
  allowBlank: boolean;
  onSubmit(text: string): Promise<unknown>;
  onClose(): void;
}) {
  const t = useT();
  const [text, setText] = useState(initial);
  const [running, setRunning] = useState(false);
  const enabled = !running && (allowBlank || text.trim() !== "");
  const submit = async () => {
    if (!enabled) return;
    setRunning(true);
    try {
      await onSubmit(text);
      onClose();
    } catch (error) {
      console.error(`[Version History] ${title} failed:`, error);
    } finally {
      setRunning(false);
    }
  };
  return (
    <ModalFrame isOpen onClose={onClose} title={title}>
      <p className="pl-dialog-description">{description}</p>
      <Form className="pl-dialog-form" onSubmit={(e) => { e.preventDefault(); void submit(); }}>
        <TextField className="pl-field" value={text} onChange={setText} isDisabled={running} autoFocus>
          <Label className="pl-visually-hidden">{label}</Label>
          <Input className="pl-input" placeholder={placeholder} dir="auto" />
        </TextField>
        <div className="pl-dialog-buttons">
          <Button className="pl-button" onPress={onClose} isDisabled={running}>{t("historyPanel", "actions.cancel")}</Button>
          <Button className="pl-button pl-button-primary" type="submit" isDisabled={!enabled}>{running ? runningLabel : submitLabel}</Button>
        </div>
      </Form>
    </ModalFrame>
  );
}

export function HistoryDialogs({ dialog, onClose }: { dialog: HistoryDialog; onClose(): void }) {
  const t = useT();
  const { api } = useServices();
  if (!dialog) return null;
  const d = (path: string) => t("historyPanel", `dialogs.${path}`);
  switch (dialog.kind) {
    case "create":
      return (
        <TextDialog title={d("createSnapshot.title")} description={d("createSnapshot.description")}
          label={d("createSnapshot.placeholder")} placeholder={d("createSnapshot.placeholder")} initial="" allowBlank
          submitLabel={d("createSnapshot.createButton")} runningLabel={d("createSnapshot.creating")}
          onSubmit={(text) => api.versionsCreateSnapshot(text)} onClose={onClose} />
      );
    case "rename":
      return (
        <TextDialog title={d("renameVersion.title")} description={d("renameVersion.description")}
          label={d("renameVersion.placeholder")} placeholder={d("renameVersion.placeholder")} initial={dialog.version.title} allowBlank={false}
          submitLabel={d("renameVersion.saveButton")} runningLabel={d("renameVersion.saveButton")}
          onSubmit={(text) => api.versionsRename(dialog.version.id, text)} onClose={onClose} />
      );
    case "restore":
      return (
        <ConfirmDialog isOpen title={d("restoreVersion.title")} description={d("restoreVersion.description")}
          confirmLabel={d("restoreVersion.restoreButton")} onConfirm={() => api.versionsRestore(dialog.version.id)} onClose={onClose} />
      );
    case "delete":
      return (
        <ConfirmDialog isOpen title={d("deleteVersion.title")} description={d("deleteVersion.description")}
          confirmLabel={d("deleteVersion.deleteButton")} onConfirm={() => api.versionsDelete(dialog.version.id)} onClose={onClose} />
      );
  }
}
