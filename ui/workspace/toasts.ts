// The notification area: transient messages sent by the core as `toast` events, at the top
// centre of the window, at most three at once (the oldest goes first), each shown for its
// duration (4000 ms unless the event says otherwise).

export interface ToastEvent {
  /** The core's number for it: a toast that arrives twice (event and start-up list) shows once. */
  id?: number;
  type?: "success" | "error" | "warning" | "info";
  title?: string;
  description?: string;
  durationMs?: number;
}

export const MAX_TOASTS = 3;
export const DEFAULT_TOAST_MS = 4000;

export class ToastArea {
  readonly element: HTMLElement;
  private readonly shown = new Set<number>();

  constructor(
    doc: Document,
    private readonly timers: { set: (fn: () => void, ms: number) => unknown; clear: (id: unknown) => void } = {
      set: (fn, ms) => setTimeout(fn, ms),
      clear: (id) => clearTimeout(id as ReturnType<typeof setTimeout>),
    },
  ) {
    this.element = doc.createElement("div");
    this.element.className = "pl-toasts";
    this.element.setAttribute("role", "status");
    this.element.setAttribute("aria-live", "polite");
  }

  show(event: ToastEvent): void {
    if (!event || typeof event.title !== "string" || event.title === "") return;
    if (typeof event.id === "number") {
      if (this.shown.has(event.id)) return;
      this.shown.add(event.id);
    }
    const doc = this.element.ownerDocument;
    const toast = doc.createElement("div");
    const type = ["success", "error", "warning", "info"].includes(event.type ?? "") ? event.type! : "info";
    toast.className = `pl-toast pl-toast-${type}`;
    const title = doc.createElement("div");
    title.className = "pl-toast-title";
    title.textContent = event.title;
    toast.appendChild(title);
    if (typeof event.description === "string" && event.description !== "") {
      const description = doc.createElement("div");
      description.className = "pl-toast-description";
      description.textContent = event.description;
      toast.appendChild(description);
    }
    while (this.element.childElementCount >= MAX_TOASTS) this.element.firstElementChild!.remove();
    this.element.appendChild(toast);
    const duration = typeof event.durationMs === "number" && event.durationMs > 0 ? event.durationMs : DEFAULT_TOAST_MS;
    this.timers.set(() => toast.remove(), duration);
  }
}
