// A form with one text field and a submit button. The core owns the rule for names (trimmed, not
// blank, not too long): the button is enabled while its dry run accepts the text, the text goes
// to the operation as typed, and a refusal (the dry run's or the operation's) shows the
// catalogue text it names under the field. While the operation runs the field and button are
// disabled; a failed operation is logged with its context and leaves the form for another try.

import { useEffect, useState, type ReactNode } from "react";
import { Button, FieldError, Form, Input, Label, TextField } from "react-aria-components";
import { BridgeCallError } from "../../bridge/bridge";
import { keyText } from "../../i18n/message";
import { currentCatalogue } from "../../i18n/catalogue";
import { useLanguage } from "../../i18n/use_t";
import { useServices } from "../services";

export interface NameFormProps {
  label: string;
  placeholder?: string;
  initial?: string;
  submitLabel: string;
  runningLabel: string;
  cancelLabel: string;
  onCancel(): void;
  /** Runs with the text as typed; a rejection keeps the form open. */
  onSubmit(text: string): Promise<unknown>;
  failureLog: string;
  /** Controls above the field (the project chooser of the new-script dialog). */
  before?: ReactNode;
  canSubmit?: boolean;
}

/**
 * The core's verdict on `text`: whether it may be used and the catalogue key of a refusal, with
 * `known` false (and the last verdict kept) until the answer for this very text has come.
 */
function useNameCheck(text: string): { valid: boolean; key: string | null; known: boolean } {
  const { api } = useServices();
  const [check, setCheck] = useState<{ text: string; valid: boolean; key: string | null } | null>(null);
  useEffect(() => {
    let current = true;
    api.projectsCheckName(text).then((answer) => { if (current) setCheck({ text, ...answer }); }, () => undefined);
    return () => { current = false; };
  }, [api, text]);
  return { valid: check?.valid ?? false, key: check?.key ?? null, known: check?.text === text };
}

export function NameForm(props: NameFormProps) {
  useLanguage();
  const [text, setText] = useState(props.initial ?? "");
  const [typed, setTyped] = useState(false);
  const [running, setRunning] = useState(false);
  const [refusal, setRefusal] = useState<string | null>(null);
  const check = useNameCheck(text);
  const ready = !running && props.canSubmit !== false;
  const enabled = check.valid && ready;
  // A blank field says nothing until the writer has typed in it.
  const shownKey = refusal ?? (typed && check.known ? check.key : null);
  const submit = async () => {
    // Enter pressed before the verdict on the last keystroke came: the operation itself checks.
    if (!ready || (check.known && !check.valid)) return;
    setRefusal(null);
    setRunning(true);
    try {
      await props.onSubmit(text);
    } catch (error) {
      if (error instanceof BridgeCallError && error.key) setRefusal(error.key);
      console.error(props.failureLog, error);
    } finally {
      setRunning(false);
    }
  };
  return (
    <Form className="pl-dialog-form" onSubmit={(e) => { e.preventDefault(); void submit(); }}>
      {props.before}
      <TextField className="pl-field" value={text} onChange={(value) => { setText(value); setTyped(true); setRefusal(null); }}
        isDisabled={running} isInvalid={shownKey !== null} validationBehavior="aria" autoFocus>
        <Label className="pl-field-label">{props.label}</Label>
        <Input className="pl-input" placeholder={props.placeholder} dir="auto"
          onKeyDown={(e) => {
            // Enter submits even while the button waits for the verdict on the last keystroke
            // (a disabled button would stop the form's own submission).
            if (e.key !== "Enter" || e.shiftKey || e.nativeEvent.isComposing) return;
            e.preventDefault();
            void submit();
          }} />
        <FieldError className="pl-field-error">{shownKey ? keyText(shownKey, currentCatalogue()) : null}</FieldError>
      </TextField>
      <div className="pl-dialog-buttons">
        <Button className="pl-button" onPress={props.onCancel}>{props.cancelLabel}</Button>
        <Button className="pl-button pl-button-primary" type="submit" isDisabled={!enabled}>
          {running ? props.runningLabel : props.submitLabel}
        </Button>
      </div>
    </Form>
  );
}
