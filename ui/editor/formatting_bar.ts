// The formatting bar below the editor: bold, italic and underline, the seven element types and
// the font size buttons. Buttons are lit from the formatting state the core reports; tooltips show
// the current key binding of the button's action.

import { t } from "../i18n/catalogue";
import type { FormattingState } from "./protocol";

export interface FormattingBarCallbacks {
  toggleFormat(format: "bold" | "italic" | "underline"): void;
  setScriptType(type: string): void;
  setFontSize(size: number): void;
  /** Display text of an action's binding, or null when the action has no binding. */
  bindingText(actionId: string): string | null;
}

export const MIN_FONT_SIZE = 12;
export const MAX_FONT_SIZE = 24;

interface ButtonSpec {
  id: string;
  icon: string;
  label: string | null;
  tooltip: string;
  action: string | null;
}

const TEXT_FORMATS: (ButtonSpec & { format: "bold" | "italic" | "underline" })[] = [
  { id: "bold", format: "bold", icon: "B", label: null, tooltip: t("editor", "formatting.bold"), action: "formatBold" },
  { id: "italic", format: "italic", icon: "I", label: null, tooltip: t("editor", "formatting.italic"), action: "formatItalic" },
  { id: "underline", format: "underline", icon: "U", label: null, tooltip: t("editor", "formatting.underline"), action: "formatUnderline" },
];

const TYPES: (ButtonSpec & { type: string })[] = [
  { id: "heading", type: "heading", icon: "▤", label: t("editor", "formatting.scene"), tooltip: t("editor", "formatting.sceneHeading"), action: "formatHeading" },
  { id: "subheading", type: "subheading", icon: "▥", label: t("editor", "formatting.subheading"), tooltip: t("editor", "formatting.subheading"), action: "formatSubheading" },
  { id: "action", type: "action", icon: "¶", label: t("editor", "formatting.action"), tooltip: t("editor", "formatting.action"), action: "formatAction" },
  { id: "character", type: "character", icon: "☺", label: t("editor", "formatting.character"), tooltip: t("editor", "formatting.character"), action: "formatCharacter" },
  { id: "dialogue", type: "dialogue", icon: "❝", label: t("editor", "formatting.dialogue"), tooltip: t("editor", "formatting.dialogue"), action: "formatDialogue" },
  { id: "parenthetical", type: "parenthetical", icon: "()", label: t("editor", "formatting.parenthetical"), tooltip: t("editor", "formatting.parenthetical"), action: "formatParenthetical" },
  { id: "transition", type: "transition", icon: "→", label: t("editor", "formatting.transition"), tooltip: t("editor", "formatting.transition"), action: "formatTransition" },
];

export class FormattingBar {
  readonly element: HTMLElement;
  private readonly buttons = new Map<string, HTMLButtonElement>();
  private readonly decrease: HTMLButtonElement;
  private readonly increase: HTMLButtonElement;
  private fontSize = 16;

  constructor(private readonly callbacks: FormattingBarCallbacks) {
    this.element = document.createElement("div");
    this.element.className = "pl-formatting-bar";
    this.element.setAttribute("role", "toolbar");
    const inner = document.createElement("div");
    inner.className = "pl-formatting-inner";
    this.element.appendChild(inner);

    const group = (name: string) => {
      const g = document.createElement("div");
      g.className = `pl-bar-group pl-bar-${name}`;
      inner.appendChild(g);
      return g;
    };
    const formats = group("formats");
    for (const spec of TEXT_FORMATS) formats.appendChild(this.makeButton(spec, () => callbacks.toggleFormat(spec.format)));
    const types = group("types");
    for (const spec of TYPES) types.appendChild(this.makeButton(spec, () => callbacks.setScriptType(spec.type)));
    const sizes = group("sizes");
    this.decrease = this.makeButton({ id: "decreaseFontSize", icon: "A−", label: null, tooltip: "", action: null },
      () => this.fontSize > MIN_FONT_SIZE && callbacks.setFontSize(this.fontSize - 1));
    this.increase = this.makeButton({ id: "increaseFontSize", icon: "A+", label: null, tooltip: "", action: null },
      () => this.fontSize < MAX_FONT_SIZE && callbacks.setFontSize(this.fontSize + 1));
    sizes.append(this.decrease, this.increase);
    this.setFontSize(16);
    this.refreshTooltips();
  }

  private makeButton(spec: ButtonSpec, onClick: () => void): HTMLButtonElement {
    const button = document.createElement("button");
    button.type = "button";
    button.className = "pl-bar-button";
    button.dataset.id = spec.id;
    if (spec.action) button.dataset.action = spec.action;
    button.dataset.tooltip = spec.tooltip;
    const icon = document.createElement("span");
    icon.className = "pl-bar-icon";
    icon.textContent = spec.icon;
    icon.setAttribute("aria-hidden", "true");
    button.appendChild(icon);
    if (spec.label) {
      const label = document.createElement("span");
      label.className = "pl-bar-label";
      label.textContent = spec.label;
      button.appendChild(label);
    }
    button.setAttribute("aria-label", spec.tooltip);
    // Clicking a button must not take the keyboard focus (and the selection) from the editor.
    button.addEventListener("mousedown", (e) => e.preventDefault());
    button.addEventListener("click", onClick);
    this.buttons.set(spec.id, button);
    return button;
  }

  /** Tooltips: the text, then the binding of the button's action in a key cap when it is set. */
  refreshTooltips(): void {
    for (const button of this.buttons.values()) {
      const text = button.dataset.tooltip ?? "";
      const action = button.dataset.action;
      const binding = action ? this.callbacks.bindingText(action) : null;
      button.title = binding ? `${text} ${binding}` : text;
      let tip = button.querySelector<HTMLElement>(".pl-tooltip");
      if (!tip) {
        tip = document.createElement("span");
        tip.className = "pl-tooltip";
        tip.setAttribute("role", "tooltip");
        button.appendChild(tip);
      }
      tip.textContent = text;
      if (binding) {
        const cap = document.createElement("kbd");
        cap.className = "pl-keycap";
        cap.textContent = binding;
        tip.appendChild(cap);
      }
    }
  }

  update(state: FormattingState | null | undefined): void {
    const s = state ?? {};
    const lit = (id: string, on: boolean) => {
      const b = this.buttons.get(id);
      if (!b) return;
      b.classList.toggle("pl-lit", on);
      b.setAttribute("aria-pressed", on ? "true" : "false");
    };
    lit("bold", !!s.isBold);
    lit("italic", !!s.isItalic);
    lit("underline", !!s.isUnderline);
    for (const spec of TYPES) lit(spec.id, !s.isOutline && s.scriptType === spec.type);
  }

  setFontSize(size: number): void {
    this.fontSize = size;
    const set = (button: HTMLButtonElement, text: string, disabled: boolean) => {
      button.dataset.tooltip = `${text} (${size}px)`;
      button.setAttribute("aria-label", button.dataset.tooltip);
      button.disabled = disabled;
    };
    set(this.decrease, t("editor", "formatting.decreaseFontSize"), size <= MIN_FONT_SIZE);
    set(this.increase, t("editor", "formatting.increaseFontSize"), size >= MAX_FONT_SIZE);
    this.refreshTooltips();
  }
}
