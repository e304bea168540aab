// The sign-in dialog, open while UserStore showAuthDialog is true: the "Sign In" and "Register"
// tabs, each a real form (named fields with autocomplete names) so the browser's password manager
// fills and saves it. The core checks the registration form before sending it and keeps the
// server's refusal in loginError; this view shows them, the toasts, and closes on success.

import { useRef, useState, type FormEvent } from "react";
import { Button, Form, Input, Label, Tab, TabList, TabPanel, Tabs, TextField, type Key } from "react-aria-components";
import { renderMessage, type Message } from "../../i18n/message";
import { useLanguage, useT } from "../../i18n/use_t";
import { ModalFrame } from "../dialogs/modal_frame";
import { useServices } from "../services";
import { useStoreField } from "../use_store_field";
import { errorMessage, isCheckRefusal } from "./error_text";
import { useFocusKeptWhileRunning } from "./keep_focus";

type AuthTab = "signIn" | "register";

function Field({ label, name, type, autoComplete, placeholder, value, onChange, disabled, autoFocus }: {
  label: string; name: string; type: string; autoComplete: string; placeholder: string;
  value: string; onChange: (value: string) => void; disabled: boolean; autoFocus?: boolean;
}) {
  return (
    <TextField className="pl-field" name={name} type={type} value={value} onChange={onChange} isDisabled={disabled} autoFocus={autoFocus}>
      <Label className="pl-field-label">{label}</Label>
      <Input className="pl-input" autoComplete={autoComplete} placeholder={placeholder} />
    </TextField>
  );
}

function FormError({ message }: { message: Message | string | null }) {
  useLanguage();
  const text = message ? renderMessage(message) : "";
  return <p className="pl-auth-error" role="alert" hidden={!text}>{text}</p>;
}

/** What both tabs' forms read from the user store, with the focus kept through a request. */
function useAuthFormState() {
  const running = useStoreField<boolean>("UserStore", "isLoggingIn") === true;
  const loginError = useStoreField<string | null>("UserStore", "loginError") ?? null;
  const form = useRef<HTMLFormElement>(null);
  useFocusKeptWhileRunning(running, form);
  return { running, loginError, form };
}

function SignInForm({ onDone }: { onDone: () => void }) {
  const t = useT();
  const { api, toasts } = useServices();
  const { running, loginError, form } = useAuthFormState();
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (running) return;
    try {
      const { user } = await api.userLogin(email, password);
      toasts.show({ type: "success", title: [{ key: "toasts.auth.welcome" }, { text: `, ${user.name}!` }] });
      onDone();
    } catch (error) {
      toasts.show({ type: "error", title: errorMessage(error, [{ key: "toasts.auth.loginFailed" }]) });
    }
  };
  return (
    <Form ref={form} className="pl-dialog-form" method="post" onSubmit={(e) => void submit(e)} aria-label={t("modals", "auth.signIn.title")}>
      <Field label={t("modals", "auth.signIn.emailLabel")} name="email" type="email" autoComplete="email"
        placeholder={t("modals", "auth.signIn.emailPlaceholder")} value={email} onChange={setEmail} disabled={running} autoFocus />
      <Field label={t("modals", "auth.signIn.passwordLabel")} name="password" type="password" autoComplete="current-password"
        placeholder={t("modals", "auth.signIn.passwordPlaceholder")} value={password} onChange={setPassword} disabled={running} />
      <FormError message={loginError} />
      <Button className="pl-button pl-button-primary pl-auth-submit" type="submit" isDisabled={running}>
        {running ? t("modals", "auth.signIn.signingInButton") : t("modals", "auth.signIn.signInButton")}
      </Button>
      <p className="pl-dialog-note">{t("modals", "auth.signIn.dataLinkedNote")}</p>
    </Form>
  );
}

function RegisterForm({ onDone }: { onDone: () => void }) {
  const t = useT();
  const { api, toasts } = useServices();
  const { running, loginError, form } = useAuthFormState();
  const [name, setName] = useState("");
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const [checkError, setCheckError] = useState<Message | null>(null);
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (running) return;
    setCheckError(null);
    try {
      const { user } = await api.userRegister(email, password, name, confirmation);
      toasts.show({ type: "success", title: [{ key: "toasts.auth.accountCreated" }, { text: `, ${user.name}!` }] });
      onDone();
    } catch (error) {
      if (isCheckRefusal(error)) return setCheckError(errorMessage(error, []));
      toasts.show({ type: "error", title: errorMessage(error, [{ key: "toasts.auth.registrationFailed" }]) });
    }
  };
  return (
    <Form ref={form} className="pl-dialog-form" method="post" onSubmit={(e) => void submit(e)} aria-label={t("modals", "auth.signUp.title")}>
      <Field label={t("modals", "auth.signUp.nameLabel")} name="name" type="text" autoComplete="name"
        placeholder={t("modals", "auth.signUp.namePlaceholder")} value={name} onChange={setName} disabled={running} autoFocus />
      <Field label={t("modals", "auth.signUp.emailLabel")} name="email" type="email" autoComplete="email"
        placeholder={t("modals", "auth.signUp.emailPlaceholder")} value={email} onChange={setEmail} disabled={running} />
      <Field label={t("modals", "auth.signUp.passwordLabel")} name="new-password" type="password" autoComplete="new-password"
        placeholder={t("modals", "auth.signUp.passwordPlaceholder")} value={password} onChange={(v) => { setPassword(v); setCheckError(null); }} disabled={running} />
      <Field label={t("modals", "auth.signUp.confirmPasswordLabel")} name="confirm-password" type="password" autoComplete="new-password"
        placeholder={t("modals", "auth.signUp.confirmPasswordPlaceholder")} value={confirmation} onChange={(v) => { setConfirmation(v); setCheckError(null); }} disabled={running} />
      <FormError message={checkError ?? loginError} />
      <Button className="pl-button pl-button-primary pl-auth-submit" type="submit" isDisabled={running}>
        {running ? t("modals", "auth.signUp.signingUpButton") : t("modals", "auth.signUp.signUpButton")}
      </Button>
      <p className="pl-dialog-note">{t("modals", "auth.signUp.dataLinkedNote")}</p>
    </Form>
  );
}

export function SignInDialog() {
  const t = useT();
  const { api } = useServices();
  const isOpen = useStoreField<boolean>("UserStore", "showAuthDialog") === true;
  const [tab, setTab] = useState<AuthTab>("signIn");
  const close = () => {
    setTab("signIn");
    void api.userSetShowAuthDialog(false);
  };
  const group = tab === "signIn" ? "auth.signIn" : "auth.signUp";
  return (
    <ModalFrame isOpen={isOpen} onClose={close} title={t("modals", `${group}.title`)} className="pl-auth-dialog">
      <p className="pl-dialog-description">{t("modals", `${group}.description`)}</p>
      <Tabs className="pl-auth-tabs" selectedKey={tab} onSelectionChange={(key: Key) => setTab(key === "register" ? "register" : "signIn")}>
        <TabList className="pl-auth-tablist" aria-label={t("modals", "auth.signIn.title")}>
          <Tab className="pl-auth-tab" id="signIn">{t("modals", "auth.signIn.title")}</Tab>
          <Tab className="pl-auth-tab" id="register">{t("modals", "auth.signUp.tabLabel")}</Tab>
        </TabList>
        <TabPanel id="signIn"><SignInForm onDone={close} /></TabPanel>
        <TabPanel id="register"><RegisterForm onDone={close} /></TabPanel>
      </Tabs>
    </ModalFrame>
  );
}
