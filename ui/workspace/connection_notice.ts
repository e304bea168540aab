// Web mode's connection notice: while the page cannot edit (the socket dropped and is being
// opened again, Penlore has stopped, or another tab edits) a dialog over the page says so and
// the rest of the page takes no input. Plain DOM, apart from the workspace's components, so it
// works whatever state they are in.

import type { Bridge, ConnectionState } from "../bridge/bridge";
import { t } from "../i18n/catalogue";

interface Texts {
  title: string;
  description: string | null;
  action: { label: string; run: () => void } | null;
}

export interface ConnectionNotice {
  readonly element: HTMLElement;
  dispose(): void;
}

/** What the page had before the notice blocked it, to give back when editing can go on. */
const EDITABLE_MARK = "data-pl-connection-editable";

export function mountConnectionNotice(bridge: Bridge, doc: Document = document, reload: () => void = () => doc.defaultView?.location.reload()): ConnectionNotice {
  const overlay = doc.createElement("div");
  overlay.className = "pl-connection-notice";
  Object.assign(overlay.style, {
    position: "fixed",
    inset: "0",
    zIndex: "2147483647",
    display: "none",
    alignItems: "center",
    justifyContent: "center",
    background: "rgb(0 0 0 / 0.4)",
  });
  const dialog = doc.createElement("div");
  dialog.setAttribute("role", "alertdialog");
  dialog.setAttribute("aria-modal", "true");
  dialog.tabIndex = -1;
  Object.assign(dialog.style, {
    maxWidth: "28rem",
    padding: "1.5rem",
    borderRadius: "0.5rem",
    border: "1px solid var(--pl-border, #e4e4e7)",
    background: "var(--pl-popover, #fff)",
    color: "var(--pl-foreground, #18181b)",
    boxShadow: "0 10px 30px rgb(0 0 0 / 0.2)",
    fontFamily: "system-ui, sans-serif",
  });
  const title = doc.createElement("h2");
  title.id = "pl-connection-notice-title";
  Object.assign(title.style, { margin: "0 0 0.5rem", fontSize: "1.125rem" });
  const description = doc.createElement("p");
  description.id = "pl-connection-notice-description";
  Object.assign(description.style, { margin: "0 0 1rem", color: "var(--pl-muted-foreground, #737373)", lineHeight: "1.5" });
  const button = doc.createElement("button");
  button.type = "button";
  Object.assign(button.style, { padding: "0.5rem 1rem", borderRadius: "0.375rem", border: "1px solid var(--pl-border, #e4e4e7)", cursor: "pointer", font: "inherit" });
  dialog.setAttribute("aria-labelledby", title.id);
  dialog.setAttribute("aria-describedby", description.id);
  dialog.append(title, description, button);
  overlay.appendChild(dialog);
  doc.body.appendChild(overlay);

  let action: Texts["action"] = null;
  button.addEventListener("click", () => action?.run());

  const textsFor = (state: Exclude<ConnectionState, "connected">): Texts => {
    switch (state) {
      case "reconnecting":
        return { title: t("connection", "reconnecting"), description: null, action: null };
      case "stopped":
        return { title: t("connection", "stoppedTitle"), description: t("connection", "stoppedDescription"), action: { label: t("connection", "reload"), run: reload } };
      case "elsewhere":
        return {
          title: t("connection", "elsewhereTitle"),
          description: t("connection", "elsewhereDescription"),
          action: { label: t("connection", "useHere"), run: () => void bridge.takeOver?.().catch((error) => console.error("[Bridge] Could not move editing here:", error)) },
        };
    }
  };

  // While blocked, every editable element in the page (also one drawn later) is made read-only
  // and everything but the notice is inert.
  const inerted = new Set<HTMLElement>();
  const lockEditables = (root: ParentNode) => {
    for (const el of root.querySelectorAll<HTMLElement>("[contenteditable]")) {
      const value = el.getAttribute("contenteditable");
      if (value === "false") continue;
      if (!el.hasAttribute(EDITABLE_MARK)) el.setAttribute(EDITABLE_MARK, value ?? "");
      el.setAttribute("contenteditable", "false");
    }
  };
  // Input that still reaches the page (focus kept by script, a shortcut on the document) stops here.
  const swallow = (event: Event) => {
    if (event.target instanceof Node && overlay.contains(event.target)) return;
    event.preventDefault();
    event.stopImmediatePropagation();
  };
  const swallowed = ["beforeinput", "keydown", "keypress", "paste", "drop", "cut"] as const;
  const observer = new MutationObserver(() => {
    lockEditables(doc);
    inertSiblings();
  });
  const inertSiblings = () => {
    for (const child of doc.body.children) {
      if (child === overlay || !(child instanceof HTMLElement) || child.inert) continue;
      child.inert = true;
      inerted.add(child);
    }
  };
  let blocked = false;
  let focusedBefore: HTMLElement | null = null;
  const block = () => {
    if (blocked) return;
    blocked = true;
    const active = doc.activeElement;
    focusedBefore = active instanceof HTMLElement && active !== doc.body ? active : null;
    if (active instanceof HTMLElement) active.blur();
    lockEditables(doc);
    inertSiblings();
    observer.observe(doc.body, { subtree: true, childList: true, attributes: true, attributeFilter: ["contenteditable"] });
    for (const type of swallowed) doc.addEventListener(type, swallow, true);
  };
  const unblock = () => {
    if (!blocked) return;
    blocked = false;
    observer.disconnect();
    for (const type of swallowed) doc.removeEventListener(type, swallow, true);
    for (const el of doc.querySelectorAll<HTMLElement>(`[${EDITABLE_MARK}]`)) {
      el.setAttribute("contenteditable", el.getAttribute(EDITABLE_MARK) || "true");
      el.removeAttribute(EDITABLE_MARK);
    }
    for (const el of inerted) el.inert = false;
    inerted.clear();
    // Typing goes on where it was, unless the page moved focus meanwhile.
    const active = doc.activeElement;
    if (focusedBefore?.isConnected && (!active || active === doc.body || overlay.contains(active))) focusedBefore.focus();
    focusedBefore = null;
  };

  const show = (state: ConnectionState) => {
    overlay.dataset.state = state;
    if (state === "connected") {
      overlay.style.display = "none";
      unblock();
      return;
    }
    const texts = textsFor(state);
    title.textContent = texts.title;
    description.textContent = texts.description ?? "";
    description.hidden = texts.description === null;
    action = texts.action;
    button.textContent = texts.action?.label ?? "";
    button.hidden = texts.action === null;
    dialog.setAttribute("aria-busy", String(state === "reconnecting"));
    overlay.style.display = "flex";
    block();
    // The dialog, not its button, takes focus: keys still being typed must not press it.
    dialog.focus();
  };

  const stop = bridge.on("bridge.state", (data) => {
    const state = (data as { state?: unknown } | null)?.state;
    if (state === "connected" || state === "reconnecting" || state === "stopped" || state === "elsewhere") show(state);
  });
  show(bridge.connectionState ?? "connected");
  return {
    element: overlay,
    dispose: () => {
      stop();
      unblock();
      overlay.remove();
    },
  };
}
