// Recording a new binding in the shortcuts list. At most one action records at a time: pressing
// its field starts, pressing it again stops, a click outside any text field stops it from 100 ms
// after the start. Every key press meanwhile goes to the core (shortcuts.recordKey), which says
// whether the field goes on recording and, for a refused combination, why; the field shows the
// refused combination with that reason until the next press or the end of the recording.

import type { KeyBinding, RecordedKey, ShortcutKeyPress } from "../../bridge/api";
import type { Message } from "../../i18n/message";
import { ValueStore } from "../value_store";

export interface RecordingState {
  /** The action whose field records, or null. */
  actionId: string | null;
  /** The refused combination the field shows, with the reason. */
  refused: { binding: KeyBinding; message: Message } | null;
}

const IDLE: RecordingState = { actionId: null, refused: null };

/** How long after the start a click outside stops the recording (the starting click is not one). */
export const OUTSIDE_CLICK_GRACE_MS = 100;

/**
 * A press as the core records it: letters and digits by the key's place on the keyboard (the
 * binding then matches whatever the layout types there), other keys by their name.
 */
export function recordedPress(e: { key?: string; code?: string; ctrlKey: boolean; altKey: boolean; shiftKey: boolean; metaKey: boolean }): ShortcutKeyPress {
  const physical = e.code ? /^(?:Key([A-Z])|Digit([0-9]))$/.exec(e.code) : null;
  const key = physical ? (physical[1] ?? physical[2]).toLowerCase() : (e.key ?? "");
  return { key, ctrlKey: e.ctrlKey, altKey: e.altKey, shiftKey: e.shiftKey, metaKey: e.metaKey };
}

export class ShortcutRecorder {
  private readonly value = new ValueStore<RecordingState>(IDLE);
  private startedAt = 0;
  // Each recording's presses are answered in order; answers for an ended recording are dropped.
  private session = 0;
  private pending: Promise<void> = Promise.resolve();

  constructor(
    private readonly record: (actionId: string, press: ShortcutKeyPress) => Promise<RecordedKey>,
    private readonly now: () => number = () => performance.now(),
  ) {}

  state = (): RecordingState => this.value.get();

  subscribe = (listener: () => void): (() => void) => this.value.subscribe(listener);

  /** The action's field was pressed: start recording it, or stop when it was the one recording. */
  fieldPressed(actionId: string): void {
    if (this.state().actionId === actionId) this.stop();
    else this.start(actionId);
  }

  start(actionId: string): void {
    this.session += 1;
    this.startedAt = this.now();
    this.value.set({ actionId, refused: null });
  }

  stop(): void {
    if (this.state().actionId === null) return;
    this.session += 1;
    this.value.set(IDLE);
  }

  /** A pointer went down somewhere: outside the shortcut fields and not in a text field, that stops recording. */
  pointerDown({ onShortcutField, inTextField }: { onShortcutField: boolean; inTextField: boolean }): void {
    if (this.state().actionId === null || onShortcutField || inTextField) return;
    if (this.now() - this.startedAt >= OUTSIDE_CLICK_GRACE_MS) this.stop();
  }

  /** A key press while recording; resolves once the core has answered it. */
  key(press: ShortcutKeyPress): Promise<void> {
    const actionId = this.state().actionId;
    if (actionId === null) return Promise.resolve();
    const session = this.session;
    this.pending = this.pending.then(async () => {
      if (session !== this.session) return;
      let answer: RecordedKey;
      try {
        answer = await this.record(actionId, press);
      } catch (error) {
        console.error("[Shortcuts] Recording failed:", error);
        return;
      }
      if (session !== this.session) return;
      if (!answer.recording) this.stop();
      else if (answer.message) this.value.set({ actionId, refused: { binding: answer.binding, message: answer.message } });
    });
    return this.pending;
  }
}
