// The notification queue: transient messages the core sends (`toast` events, and those raised
// before this view connected). At most three are shown; a fourth closes the oldest. Each stays for
// its duration (4000 ms unless the event says otherwise). The texts are messages (segment lists),
// drawn in the current language when shown, so a switch of language redraws them too.

// The queue class itself (what react-aria-components re-exports as UNSTABLE_ToastQueue), so the
// page's first code does not carry the component library.
import { ToastQueue } from "react-stately/useToastState";
import type { Message } from "../i18n/message";

export type ToastType = "success" | "error" | "warning" | "info";

export interface ToastEvent {
  /** The core's number for it: a toast that arrives twice (event and start-up list) shows once. */
  id?: number;
  type?: string;
  title?: Message | string;
  description?: Message | string;
  /** A toast with the key of one still shown replaces it. */
  key?: string;
  durationMs?: number;
  /** A button in the toast: the core's name for what a press runs (toast_actions.ts) and its label. */
  action?: ToastAction;
}

export interface ToastAction {
  id: string;
  label: Message;
}

export interface ToastContent {
  type: ToastType;
  title: Message | string;
  description?: Message | string;
  key?: string;
  action?: ToastAction;
}

export const MAX_TOASTS = 3;
export const DEFAULT_TOAST_MS = 4000;
const TYPES: readonly string[] = ["success", "error", "warning", "info"];

const isAction = (action: unknown): action is ToastAction =>
  typeof action === "object" && action !== null && typeof (action as ToastAction).id === "string" && hasText((action as ToastAction).label);
const hasText = (message: unknown) => (typeof message === "string" ? message !== "" : Array.isArray(message) && message.length > 0);

export class Toasts {
  readonly queue = new ToastQueue<ToastContent>({ maxVisibleToasts: MAX_TOASTS });
  private readonly seen = new Set<number>();

  show(event: ToastEvent | null | undefined): void {
    if (!event || typeof event !== "object" || !hasText(event.title)) return;
    if (typeof event.id === "number") {
      if (this.seen.has(event.id)) return;
      this.seen.add(event.id);
    }
    const content: ToastContent = {
      type: TYPES.includes(event.type ?? "") ? (event.type as ToastType) : "info",
      title: event.title!,
      ...(hasText(event.description) ? { description: event.description } : {}),
      ...(typeof event.key === "string" ? { key: event.key } : {}),
      ...(isAction(event.action) ? { action: event.action } : {}),
    };
    const shown = this.queue.visibleToasts;
    const same = content.key ? shown.find((toast) => toast.content.key === content.key) : undefined;
    if (same) this.queue.close(same.key);
    else if (shown.length >= MAX_TOASTS) this.queue.close(shown[shown.length - 1].key);
    const timeout = typeof event.durationMs === "number" && event.durationMs > 0 ? event.durationMs : DEFAULT_TOAST_MS;
    this.queue.add(content, { timeout });
  }
}
