// A question before something that cannot be undone: Cancel, or the confirming button.

import { useState } from "react";
import { Button } from "react-aria-components";
import { useT } from "../../i18n/use_t";
import { ModalFrame } from "./modal_frame";

export function ConfirmDialog({ isOpen, title, description, confirmLabel, runningLabel, onConfirm, onClose }: {
  isOpen: boolean;
  title: string;
  description: string;
  confirmLabel: string;
  /** The confirming button's text while the confirmed work runs. */
  runningLabel?: string;
  onConfirm(): Promise<unknown>;
  onClose: () => void;
}) {
  const t = useT();
  const [running, setRunning] = useState(false);
  const confirm = async () => {
    setRunning(true);
    try {
      await onConfirm();
      onClose();
    } catch (error) {
      console.error(`[Confirm] ${title} failed:`, error);
    } finally {
      setRunning(false);
    }
  };
  return (
    <ModalFrame isOpen={isOpen} onClose={onClose} title={title} role="alertdialog">
      <p className="pl-dialog-description">{description}</p>
      <div className="pl-dialog-buttons">
        <Button className="pl-button" onPress={onClose} isDisabled={running} autoFocus>{t("common", "cancel")}</Button>
        <Button className="pl-button pl-button-danger" onPress={() => void confirm()} isDisabled={running}>{running && runningLabel ? runningLabel : confirmLabel}</Button>
      </div>
    </ModalFrame>
  );
}
