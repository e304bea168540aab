// The page e-mail links open ("/auth/callback"). The core reads the address, adopts the session
// the link carries and answers the outcome: success (a toast, then the redirect path after
// 1200 ms), recovery (the new-password form) or error (the text, "Go to Home" and "Try Again").
// While it decides, a spinner says what is being checked.

import { Eye, EyeOff, LoaderCircle } from "lucide-react";
import { useEffect, useRef, useState, type FormEvent } from "react";
import { Button, Form, Input, Label, TextField } from "react-aria-components";
import type { AuthCallbackOutcome } from "../bridge/api";
import { BridgeCallError } from "../bridge/bridge";
import { renderMessage, type Message } from "../i18n/message";
import { useT } from "../i18n/use_t";
import { errorMessage } from "../workspace/account/error_text";
import { useFocusKeptWhileRunning } from "../workspace/account/keep_focus";
import type { WorkspaceServices } from "../workspace/services";

export const SUCCESS_REDIRECT_MS = 1200;
export const RESET_REDIRECT_MS = 1000;
/** Refusals of the connection itself (not of the core): the page cannot go on. */
const CONNECTION_CODES = new Set(["stopped", "reconnecting", "elsewhere"]);

type PageServices = Pick<WorkspaceServices, "api" | "bridge" | "toasts">;

/** "Update password" is offered once the entry is as long as the core's shortest password (counted
 * in UTF-16 units, as the core counts) and both entries are the same. */
export function canUpdatePassword(password: string, confirmation: string, minimumLength: number): boolean {
  return password.length >= minimumLength && password === confirmation;
}

export interface CallbackPlace {
  search: string;
  hash: string;
  replace(path: string): void;
  assign(path: string): void;
  reload(): void;
}

type View =
  | { state: "loading" }
  | { state: "success" }
  | { state: "recovery"; minimumLength: number; redirectTo: string; email: string }
  | { state: "error"; text: Message };

/** Resolves once this page edits (the server says so after a take-over). */
function editingHere(bridge: PageServices["bridge"]): Promise<void> {
  return new Promise((resolve) => {
    if (bridge.connectionState === "connected") return resolve();
    const off = bridge.on("bridge.state", (data) => {
      if ((data as { state?: string } | null)?.state !== "connected") return;
      off();
      resolve();
    });
  });
}

/** Asks the core for the outcome; a page held because another tab edits takes over first (the
 * writer opened the link to finish here). */
async function completeCallback(services: PageServices, place: CallbackPlace): Promise<AuthCallbackOutcome> {
  try {
    return await services.api.authCompleteCallback(place.search, place.hash);
  } catch (error) {
    if (!(error instanceof BridgeCallError) || error.code !== "elsewhere" || !services.bridge.takeOver) throw error;
    await services.bridge.takeOver();
    await editingHere(services.bridge);
    return services.api.authCompleteCallback(place.search, place.hash);
  }
}

function Centered({ children }: { children: React.ReactNode }) {
  return <main className="pl-callback"><div className="pl-callback-card">{children}</div></main>;
}

function RecoveryForm({ services, minimumLength, redirectTo, email, place, onFailed }: {
  services: PageServices; minimumLength: number; redirectTo: string; email: string; place: CallbackPlace; onFailed: (text: Message) => void;
}) {
  const t = useT();
  const [password, setPassword] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const [visible, setVisible] = useState(false);
  const [running, setRunning] = useState(false);
  const form = useRef<HTMLFormElement>(null);
  useFocusKeptWhileRunning(running, form);
  const ready = !running && canUpdatePassword(password, confirmation, minimumLength);
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (running) return;
    setRunning(true);
    try {
      const { redirectTo: next } = await services.api.authResetPassword(password, confirmation);
      services.toasts.show({ type: "success", title: [{ key: "authCallback.passwordUpdated" }] });
      setTimeout(() => place.replace(next || redirectTo), RESET_REDIRECT_MS);
    } catch (error) {
      setRunning(false);
      if (error instanceof BridgeCallError && error.code && CONNECTION_CODES.has(error.code)) {
        console.error("[AuthCallback] Password reset error:", error);
        return onFailed(error.message ? [{ text: error.message }] : [{ key: "authCallback.updatePasswordFailed" }]);
      }
      services.toasts.show({ type: "error", title: errorMessage(error, [{ key: "settings.profile.errors.updateFailed" }]) });
    }
  };
  const type = visible ? "text" : "password";
  return (
    <Centered>
      <h1 className="pl-callback-title">{t("authCallback", "recoveryTitle")}</h1>
      <p className="pl-callback-text">{t("authCallback", "recoveryDescription")}</p>
      <Form ref={form} className="pl-dialog-form" method="post" onSubmit={(e) => void submit(e)} aria-label={t("authCallback", "recoveryTitle")}>
        {/* The account the new password belongs to, for the browser's password manager. */}
        <input type="email" name="email" autoComplete="username" hidden readOnly value={email} />
        <div className="pl-callback-password">
          <TextField className="pl-field" name="new-password" type={type} value={password} onChange={setPassword} isDisabled={running} autoFocus>
            <Label className="pl-field-label">{t("authCallback", "newPassword")}</Label>
            <Input className="pl-input" autoComplete="new-password" placeholder={t("authCallback", "newPasswordPlaceholder")} />
          </TextField>
          <Button className="pl-icon-button pl-callback-show" onPress={() => setVisible((v) => !v)}
            aria-label={visible ? t("authCallback", "hidePassword") : t("authCallback", "showPassword")}>
            {visible ? <EyeOff size={16} aria-hidden="true" /> : <Eye size={16} aria-hidden="true" />}
          </Button>
        </div>
        <TextField className="pl-field" name="confirm-password" type={type} value={confirmation} onChange={setConfirmation} isDisabled={running}>
          <Label className="pl-field-label">{t("authCallback", "confirmPassword")}</Label>
          <Input className="pl-input" autoComplete="new-password" placeholder={t("authCallback", "confirmPasswordPlaceholder")} />
        </TextField>
        <Button className="pl-button pl-button-primary" type="submit" isDisabled={!ready}>
          {running ? t("authCallback", "updating") : t("authCallback", "updatePassword")}
        </Button>
      </Form>
    </Centered>
  );
}

export function CallbackPage({ services, place }: { services: PageServices; place: CallbackPlace }) {
  const t = useT();
  const [view, setView] = useState<View>({ state: "loading" });
  // Only for the spinner's words until the core's answer comes.
  const recoveryMode = [place.search.replace(/^\?/, ""), place.hash.replace(/^#/, "")].some((part) => {
    const params = new URLSearchParams(part);
    return params.get("type") === "recovery" || params.get("action") === "recovery";
  });
  useEffect(() => {
    let live = true;
    completeCallback(services, place).then(
      (outcome) => {
        if (!live) return;
        if (outcome.toast) services.toasts.show(outcome.toast);
        if (outcome.state === "success") {
          setView({ state: "success" });
          setTimeout(() => place.replace(outcome.redirectTo), SUCCESS_REDIRECT_MS);
        } else if (outcome.state === "recovery") {
          setView({ state: "recovery", minimumLength: outcome.minimumPasswordLength ?? 0, redirectTo: outcome.redirectTo, email: outcome.email ?? "" });
        } else {
          setView({ state: "error", text: outcome.error ?? [{ key: "authCallback.errorFallback" }] });
        }
      },
      (error: unknown) => {
        if (!live) return;
        console.error("[AuthCallback] Error:", error);
        const text = errorMessage(error, [{ key: "authCallback.errorFallback" }]);
        services.toasts.show({ type: "error", title: [{ key: "authCallback.failedToConfirm" }, { text: " " }, ...text] });
        setView({ state: "error", text });
      },
    );
    return () => { live = false; };
  }, [services, place]);

  if (view.state === "loading") {
    return (
      <Centered>
        <LoaderCircle className="pl-spin pl-callback-spinner" size={32} aria-hidden="true" />
        <h1 className="pl-callback-title">{t("authCallback", recoveryMode ? "recoveryLoadingTitle" : "loadingTitle")}</h1>
        <p className="pl-callback-text">{t("authCallback", recoveryMode ? "recoveryLoadingDescription" : "loadingDescription")}</p>
      </Centered>
    );
  }
  if (view.state === "success") {
    return (
      <Centered>
        <h1 className="pl-callback-title">{t("authCallback", "successTitle")}</h1>
        <p className="pl-callback-text">{t("authCallback", "successDescription")}</p>
      </Centered>
    );
  }
  if (view.state === "recovery") {
    return <RecoveryForm services={services} minimumLength={view.minimumLength} redirectTo={view.redirectTo} email={view.email} place={place}
      onFailed={(text) => setView({ state: "error", text })} />;
  }
  return (
    <Centered>
      <h1 className="pl-callback-title">{t("authCallback", "errorTitle")}</h1>
      <p className="pl-callback-text" role="alert">{renderMessage(view.text)}</p>
      <div className="pl-dialog-buttons pl-callback-buttons">
        <Button className="pl-button" onPress={() => place.assign("/")}>{t("authCallback", "goHome")}</Button>
        <Button className="pl-button pl-button-primary" onPress={() => place.reload()}>{t("authCallback", "tryAgain")}</Button>
      </div>
    </Centered>
  );
}
