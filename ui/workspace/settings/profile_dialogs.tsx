// The Profile tab's three dialogs (name, password, e-mail address). Each is a form with "Cancel"
// and "Save"; the core checks what was entered and answers an error code (shown as its text) or
// a server's own text (shown as it came). While it runs the inputs and buttons are disabled.
// Closing clears the entries and the user store's profileUpdateError.

import { useEffect, useRef, useState, type FormEvent, type ReactNode } from "react";
import { Button, Form, Input, Label, TextField } from "react-aria-components";
import type { Message } from "../../i18n/message";
import { useT } from "../../i18n/use_t";
import { errorMessage } from "../account/error_text";
import { useFocusKeptWhileRunning } from "../account/keep_focus";
import { ModalFrame } from "../dialogs/modal_frame";
import { useServices } from "../services";

export type ProfileDialogId = "name" | "password" | "email";

/** Toasts of the tab share one key, so a failure told twice (its answer and profileUpdateError) shows once. */
export const PROFILE_ERROR_TOAST = "settings.profile.error";
const UPDATE_FAILED: Message = [{ key: "settings.profile.errors.updateFailed" }];

function ProfileField({ label, placeholder, value, onChange, disabled, type, autoComplete, name, autoFocus }: {
  label: string; placeholder: string; value: string; onChange: (value: string) => void; disabled: boolean;
  type: string; autoComplete: string; name: string; autoFocus?: boolean;
}) {
  return (
    <TextField className="pl-field" name={name} type={type} value={value} onChange={onChange} isDisabled={disabled} autoFocus={autoFocus}>
      <Label className="pl-field-label">{label}</Label>
      <Input className="pl-input" placeholder={placeholder} autoComplete={autoComplete} dir="auto" />
    </TextField>
  );
}

interface ProfileFormProps {
  title: string;
  description: string;
  isOpen: boolean;
  onClose: () => void;
  /** The profile operation the form's Save runs. */
  run: () => Promise<unknown>;
  success: string;
  children: ReactNode;
  running: boolean;
  setRunning: (running: boolean) => void;
}

function ProfileForm({ title, description, isOpen, onClose, run, success, children, running, setRunning }: ProfileFormProps) {
  const t = useT();
  const { toasts } = useServices();
  const form = useRef<HTMLFormElement>(null);
  useFocusKeptWhileRunning(running && isOpen, form);
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (running) return;
    setRunning(true);
    try {
      await run();
      toasts.show({ type: "success", title: [{ key: success }] });
      onClose();
    } catch (error) {
      toasts.show({ type: "error", key: PROFILE_ERROR_TOAST, title: errorMessage(error, UPDATE_FAILED) });
    } finally {
      setRunning(false);
    }
  };
  return (
    <ModalFrame isOpen={isOpen} onClose={onClose} title={title} className="pl-profile-dialog">
      <p className="pl-dialog-description">{description}</p>
      <Form ref={form} className="pl-dialog-form" method="post" onSubmit={(e) => void submit(e)} aria-label={title}>
        {children}
        <div className="pl-dialog-buttons">
          <Button className="pl-button" onPress={onClose} isDisabled={running}>{t("settings", "profile.cancel")}</Button>
          <Button className="pl-button pl-button-primary" type="submit" isDisabled={running}>
            {running ? t("settings", "profile.saving") : t("settings", "profile.save")}
          </Button>
        </div>
      </Form>
    </ModalFrame>
  );
}

export function ProfileDialogs({ open, currentName, onClose }: { open: ProfileDialogId | null; currentName: string; onClose: () => void }) {
  const t = useT();
  const { api } = useServices();
  const [name, setName] = useState("");
  const [password, setPassword] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const [email, setEmail] = useState("");
  const [running, setRunning] = useState(false);
  // The name field starts from the current name each time its dialog opens.
  useEffect(() => {
    if (open === "name") setName(currentName);
  }, [open, currentName]);
  const close = () => {
    if (running) return;
    setPassword("");
    setConfirmation("");
    setEmail("");
    void api.userClearProfileUpdateError().catch(() => undefined);
    onClose();
  };
  const shared = { onClose: close, running, setRunning };
  return (
    <>
      <ProfileForm {...shared} isOpen={open === "name"} title={t("settings", "profile.changeName")}
        description={t("settings", "profile.changeNameDescription")} success="settings.profile.nameUpdated"
        run={() => api.userUpdateProfile({ name })}>
        <ProfileField label={t("settings", "profile.name")} placeholder={t("settings", "profile.namePlaceholder")} name="name"
          type="text" autoComplete="name" value={name} onChange={setName} disabled={running} autoFocus />
      </ProfileForm>
      <ProfileForm {...shared} isOpen={open === "password"} title={t("settings", "profile.changePassword")}
        description={t("settings", "profile.changePasswordDescription")} success="settings.profile.passwordUpdated"
        run={async () => { await api.profileChangePassword(password, confirmation); setPassword(""); setConfirmation(""); }}>
        <ProfileField label={t("settings", "profile.newPassword")} placeholder={t("settings", "profile.newPasswordPlaceholder")}
          name="new-password" type="password" autoComplete="new-password" value={password} onChange={setPassword} disabled={running} autoFocus />
        <ProfileField label={t("settings", "profile.confirmPassword")} placeholder={t("settings", "profile.confirmPasswordPlaceholder")}
          name="confirm-password" type="password" autoComplete="new-password" value={confirmation} onChange={setConfirmation} disabled={running} />
      </ProfileForm>
      <ProfileForm {...shared} isOpen={open === "email"} title={t("settings", "profile.changeEmail")}
        description={t("settings", "profile.changeEmailDescription")} success="settings.profile.emailUpdated"
        run={async () => { await api.profileChangeEmail(email); setEmail(""); }}>
        <ProfileField label={t("settings", "profile.newEmail")} placeholder={t("settings", "profile.newEmailPlaceholder")}
          name="email" type="email" autoComplete="email" value={email} onChange={setEmail} disabled={running} autoFocus />
      </ProfileForm>
    </>
  );
}
