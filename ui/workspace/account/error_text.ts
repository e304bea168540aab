// The text of a refused call: the catalogue's text when the core named one, else the message as
// the core (or the server) gave it, else `fallback`.

import { BridgeCallError } from "../../bridge/bridge";
import type { Message } from "../../i18n/message";

export function errorMessage(error: unknown, fallback: Message): Message {
  if (error instanceof BridgeCallError) {
    if (error.key) return [{ key: error.key }];
    if (error.message) return [{ text: error.message }];
  } else if (error instanceof Error && error.message) {
    return [{ text: error.message }];
  }
  return fallback;
}

/** Whether the call was refused by the form's own check in the core (nothing was sent). */
export function isCheckRefusal(error: unknown): error is BridgeCallError {
  return error instanceof BridgeCallError && error.code === "checkFailed";
}
