// A form with one text field and a submit button: the button is enabled while the trimmed text
// is not empty, Enter submits, and while the operation runs the field and button are disabled.
// A failed operation is logged with its context and leaves the form as it was for another try.

import { useState, type ReactNode } from "react";
import { Button, Form, Input, Label, TextField } from "react-aria-components";

export interface NameFormProps {
  label: string;
  placeholder?: string;
  initial?: string;
  submitLabel: string;
  runningLabel: string;
  cancelLabel: string;
  onCancel(): void;
  /** Runs with the trimmed text; a rejection keeps the form open. */
  onSubmit(text: string): Promise<unknown>;
  failureLog: string;
  /** Controls above the field (the project chooser of the new-script dialog). */
  before?: ReactNode;
  canSubmit?: boolean;
}

export function NameForm(props: NameFormProps) {
  const [text, setText] = useState(props.initial ?? "");
  const [running, setRunning] = useState(false);
  const trimmed = text.trim();
  const enabled = trimmed !== "" && !running && props.canSubmit !== false;
  const submit = async () => {
    if (!enabled) return;
    setRunning(true);
    try {
      await props.onSubmit(trimmed);
    } catch (error) {
      console.error(props.failureLog, error);
    } finally {
      setRunning(false);
    }
  };
  return (
    <Form className="pl-dialog-form" onSubmit={(e) => { e.preventDefault(); void submit(); }}>
      {props.before}
      <TextField className="pl-field" value={text} onChange={setText} isDisabled={running} autoFocus>
        <Label className="pl-field-label">{props.label}</Label>
        <Input className="pl-input" placeholder={props.placeholder} />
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
