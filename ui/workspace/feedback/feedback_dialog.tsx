// The feedback dialog. The form's state is the core's (feedback.*): this view draws it, keeps
// the two text fields as they are typed and forwards every change and press. Closing it for any
// reason resets the form in the core.

import { Bug, CheckCircle2, Lightbulb, Loader2, Send, Star } from "lucide-react";
import { useEffect, useState } from "react";
import { Button, Form, Input, Label, Text, TextArea, TextField } from "react-aria-components";
import type { FeedbackState, FeedbackType } from "../../bridge/api";
import { currentCatalogue } from "../../i18n/catalogue";
import { keyText } from "../../i18n/message";
import { useLanguage, useT } from "../../i18n/use_t";
import { ModalFrame } from "../dialogs/modal_frame";
import { useServices } from "../services";

const TYPE_ICONS: Record<FeedbackType, typeof Lightbulb> = { suggestion: Lightbulb, bug: Bug, rating: Star };

function useFeedbackState(): FeedbackState | null {
  const { api, bridge } = useServices();
  const [state, setState] = useState<FeedbackState | null>(null);
  useEffect(() => {
    let live = true;
    const stop = bridge.on("feedback", (data) => live && setState(data as FeedbackState));
    const nav = navigator as Navigator & { userAgentData?: { platform?: string } };
    api.feedbackOpen({
      userAgent: nav.userAgent,
      platform: nav.userAgentData?.platform || null,
      hostname: window.location.hostname || null,
    }).then((opened) => live && setState(opened), () => undefined);
    return () => {
      live = false;
      stop();
      api.feedbackClose().catch(() => undefined);
    };
  }, [api, bridge]);
  return state;
}

function errorText(key: string | undefined): string | null {
  return key ? keyText(key, currentCatalogue()) : null;
}

function Stars({ state }: { state: FeedbackState }) {
  const t = useT();
  const { api } = useServices();
  const stars = Array.from({ length: state.maxRating }, (_, i) => i + 1);
  const error = errorText(state.errors.rating);
  return (
    <div className="pl-feedback-rating">
      <span className="pl-field-label" id="pl-feedback-rating-label">{t("feedback", "ratingLabel")}</span>
      <div role="group" aria-labelledby="pl-feedback-rating-label" className="pl-feedback-stars">
        {stars.map((n) => (
          <Button key={n} className="pl-feedback-star" data-filled={n <= state.rating || undefined}
            aria-label={`${n} / ${state.maxRating}`} aria-pressed={n === state.rating}
            onPress={() => void api.feedbackSetRating(n).then(() => undefined, () => undefined)}>
            <Star size={24} aria-hidden="true" />
          </Button>
        ))}
      </div>
      {error ? <p className="pl-field-error" role="alert">{error}</p> : null}
    </div>
  );
}

function FeedbackForm({ state }: { state: FeedbackState }) {
  const t = useT();
  const { api } = useServices();
  // The fields as typed; a fresh form (a new formGeneration) mounts this component anew.
  const [message, setMessage] = useState(state.message);
  const [email, setEmail] = useState(state.email);
  const send = () => void api.feedbackSend().catch(() => undefined);
  const messageError = errorText(state.errors.message);
  const emailError = errorText(state.errors.email);
  return (
    <Form className="pl-feedback-form" onSubmit={(e) => { e.preventDefault(); send(); }}>
      <input className="pl-feedback-trap" type="text" name="_gotcha" tabIndex={-1} autoComplete="off" aria-hidden="true"
        defaultValue="" onChange={(e) => void api.feedbackSetTrapField(e.target.value).catch(() => undefined)} />
      <div className="pl-feedback-types">
        <span className="pl-field-label" id="pl-feedback-type-label">{t("feedback", "typeLabel")}</span>
        <div className="pl-feedback-type-row" role="radiogroup" aria-labelledby="pl-feedback-type-label">
          {state.types.map((type) => {
            const Icon = TYPE_ICONS[type];
            // A native radio laid over its whole choice, so the choice is pressed wherever it is hit.
            return (
              <label key={type} className="pl-feedback-type" data-selected={type === state.type || undefined}>
                <input type="radio" name="feedbackType" value={type} className="pl-feedback-type-input"
                  checked={type === state.type}
                  onChange={() => void api.feedbackSetType(type).catch(() => undefined)} />
                <Icon size={16} aria-hidden="true" />
                <span>{t("feedback", `types.${type}`)}</span>
              </label>
            );
          })}
        </div>
      </div>
      {state.showRating ? <Stars state={state} /> : null}
      <TextField className="pl-field" value={message} isInvalid={messageError !== null} validationBehavior="aria" autoFocus
        onChange={(value) => { setMessage(value); void api.feedbackSetMessage(value).catch(() => undefined); }}>
        <Label className="pl-field-label">{t("feedback", "messageLabel")}</Label>
        <TextArea className="pl-input pl-feedback-message" rows={4} maxLength={state.maxMessageLength} dir="auto"
          placeholder={keyText(state.messagePlaceholder, currentCatalogue())} />
        {messageError ? <Text slot="errorMessage" className="pl-field-error">{messageError}</Text> : null}
      </TextField>
      <TextField className="pl-field" type="email" value={email} isInvalid={emailError !== null} validationBehavior="aria"
        onChange={(value) => { setEmail(value); void api.feedbackSetEmail(value).catch(() => undefined); }}>
        <Label className="pl-field-label">{t("feedback", "emailLabel")}</Label>
        <Input className="pl-input" maxLength={state.maxEmailLength} placeholder={t("feedback", "emailPlaceholder")} autoComplete="email"
          onKeyDown={(e) => {
            if (e.key !== "Enter" || e.nativeEvent.isComposing) return;
            e.preventDefault();
            send();
          }} />
        {emailError
          ? <Text slot="errorMessage" className="pl-field-error">{emailError}</Text>
          : <Text slot="description" className="pl-feedback-hint">{t("feedback", "emailHint")}</Text>}
      </TextField>
      {state.sendFailed ? <p className="pl-feedback-alert" role="alert">{t("feedback", "errorMessage")}</p> : null}
      {state.challengeBusy && state.progress > 0 && state.progress < 1
        ? <progress className="pl-feedback-progress" value={state.progress} max={1} aria-label={t("feedback", "submitting")} />
        : null}
      <div className="pl-feedback-footer">
        <p className="pl-feedback-privacy">{t("feedback", "privacyNote")}</p>
        <Button className="pl-button pl-button-primary pl-feedback-send" type="submit" isDisabled={state.busy}>
          {state.busy
            ? <><Loader2 size={16} className="pl-spin" aria-hidden="true" />{t("feedback", "submitting")}</>
            : <><Send size={16} aria-hidden="true" />{t("feedback", "submit")}</>}
        </Button>
      </div>
    </Form>
  );
}

function ThankYou() {
  const t = useT();
  const { api } = useServices();
  return (
    <div className="pl-feedback-thanks">
      <CheckCircle2 size={40} className="pl-feedback-check" aria-hidden="true" />
      <p className="pl-feedback-thanks-title">{t("feedback", "successTitle")}</p>
      <p>{t("feedback", "successMessage")}</p>
      {/* The form it replaces held the focus: it moves here, so the dialog keeps it. */}
      <Button className="pl-button pl-button-small" autoFocus onPress={() => void api.feedbackSendAnother().catch(() => undefined)}>
        {t("feedback", "sendAnother")}
      </Button>
    </div>
  );
}

function NotConfigured({ state, onClose }: { state: FeedbackState; onClose: () => void }) {
  const t = useT();
  return (
    <div className="pl-feedback-not-configured">
      <p>{t("feedback", "notConfigured")}</p>
      <p className="pl-dialog-note">{t("feedback", "notConfiguredSetting")} <code>{state.formIdSetting}</code>.</p>
      <div className="pl-dialog-buttons">
        <Button className="pl-button" onPress={onClose} autoFocus>{t("feedback", "close")}</Button>
      </div>
    </div>
  );
}

export default function FeedbackDialog({ onClose }: { onClose: () => void }) {
  const t = useT();
  useLanguage();
  const state = useFeedbackState();
  return (
    <ModalFrame isOpen onClose={onClose} title={t("feedback", "title")} className="pl-feedback">
      <p className="pl-dialog-description">{t("feedback", "description")}</p>
      {state === null ? null
        : !state.configured ? <NotConfigured state={state} onClose={onClose} />
        : state.sent ? <ThankYou />
        : <FeedbackForm key={state.formGeneration} state={state} />}
    </ModalFrame>
  );
}
