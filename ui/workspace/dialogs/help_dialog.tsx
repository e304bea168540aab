// The help dialog: what Penlore is, how the keyboard moves in and out of the editor, and the
// application's version.

import { useEffect, useState } from "react";
import { useT } from "../../i18n/use_t";
import { useServices } from "../services";
import { ModalFrame } from "./modal_frame";

export function HelpDialog({ isOpen, onClose }: { isOpen: boolean; onClose: () => void }) {
  const t = useT();
  const { api } = useServices();
  const [version, setVersion] = useState<string | null>(null);
  useEffect(() => {
    if (isOpen && version === null) api.appInfo().then((info) => setVersion(info.version), () => undefined);
  }, [isOpen, version, api]);
  return (
    <ModalFrame isOpen={isOpen} onClose={onClose} title={t("modals", "help.title")}>
      <p className="pl-dialog-description">{t("modals", "help.description")}</p>
      <h3 className="pl-dialog-subheading">{t("editor", "a11y.keyboardTitle")}</h3>
      <ul className="pl-help-keys">
        <li>{t("editor", "a11y.keyboardTab")}</li>
        <li>{t("editor", "a11y.keyboardLeave")}</li>
        <li>{t("editor", "a11y.keyboardRegions")}</li>
      </ul>
      <hr className="pl-rule" />
      <p className="pl-dialog-note">{`${t("modals", "help.version")} ${version ?? ""}`}</p>
    </ModalFrame>
  );
}
