// The floating list of character names offered while a cue is typed. The core owns the options and
// the highlighted entry; this list only shows them, follows the pointer and reports clicks.

import type { CompletionState } from "./protocol";

export interface MenuPlacement {
  left: number;
  top: number;
  above: boolean;
}

/**
 * Places the menu just below the caret, moved left when it would pass the editor's right edge, and
 * above the caret when it would pass the bottom of the window or of the editor and there is room
 * above. All rectangles are in viewport coordinates.
 */
export function placeMenu(
  caret: { left: number; top: number; bottom: number },
  menu: { width: number; height: number },
  editor: { left: number; right: number; top: number; bottom: number },
  windowHeight: number,
): MenuPlacement {
  const gap = 4;
  let left = caret.left;
  if (left + menu.width > editor.right) left = Math.max(editor.left, editor.right - menu.width);
  const limit = Math.min(windowHeight, editor.bottom);
  const below = caret.bottom + gap;
  const roomAbove = caret.top - gap - menu.height >= Math.max(0, editor.top);
  if (below + menu.height > limit && roomAbove) return { left, top: caret.top - gap - menu.height, above: true };
  return { left, top: below, above: false };
}

let menus = 0;

export class CompletionMenu {
  readonly element: HTMLElement;
  /** The listbox's id, which the editor names in aria-controls. */
  readonly id = `pl-completion-${++menus}`;
  private state: CompletionState | null = null;

  constructor(
    host: HTMLElement,
    private readonly onHighlight: (index: number) => void,
    private readonly onAccept: (index: number) => void,
  ) {
    this.element = document.createElement("div");
    this.element.className = "pl-completion";
    this.element.setAttribute("role", "listbox");
    this.element.id = this.id;
    this.element.hidden = true;
    // Keep the keyboard focus in the editor when the list is clicked.
    this.element.addEventListener("mousedown", (e) => e.preventDefault());
    host.appendChild(this.element);
  }

  /** The id of the highlighted option while the list is open. */
  get activeOptionId(): string | null {
    return this.isOpen && this.state ? this.optionId(this.state.highlighted) : null;
  }

  optionId(index: number): string {
    return `${this.id}-option-${index}`;
  }

  dispose(): void {
    this.element.remove();
  }

  get isOpen(): boolean {
    return !!this.state?.open && this.state.options.length > 0;
  }

  update(state: CompletionState | null, caret: { left: number; top: number; bottom: number } | null, editor: DOMRect): void {
    this.state = state;
    if (!state || !state.open || state.options.length === 0 || !caret) {
      const wasOpen = !this.element.hidden;
      this.element.hidden = true;
      this.element.textContent = "";
      if (wasOpen) this.onChange?.();
      return;
    }
    this.element.textContent = "";
    state.options.forEach((name, index) => {
      const item = document.createElement("div");
      item.className = "pl-completion-item";
      item.setAttribute("role", "option");
      item.id = this.optionId(index);
      item.textContent = name;
      const highlighted = index === state.highlighted;
      item.classList.toggle("pl-highlighted", highlighted);
      item.setAttribute("aria-selected", String(highlighted));
      item.addEventListener("mouseenter", () => {
        if (this.state && this.state.highlighted !== index) {
          this.highlightLocally(index);
          this.onHighlight(index);
        }
      });
      item.addEventListener("click", () => this.onAccept(index));
      this.element.appendChild(item);
    });
    this.element.hidden = false;
    const size = this.element.getBoundingClientRect();
    const host = this.element.offsetParent?.getBoundingClientRect() ?? new DOMRect();
    const place = placeMenu(caret, { width: size.width, height: size.height }, editor, window.innerHeight);
    this.element.style.left = `${place.left - host.left}px`;
    this.element.style.top = `${place.top - host.top}px`;
    this.element.classList.toggle("pl-above", place.above);
    this.element.querySelector(".pl-highlighted")?.scrollIntoView({ block: "nearest" });
    this.onChange?.();
  }

  private highlightLocally(index: number): void {
    if (!this.state) return;
    this.state = { ...this.state, highlighted: index };
    this.element.querySelectorAll(".pl-completion-item").forEach((item, i) => {
      item.classList.toggle("pl-highlighted", i === index);
      item.setAttribute("aria-selected", String(i === index));
    });
    this.onChange?.();
  }

  /** Called when the list opens, closes or moves its highlight. */
  onChange: (() => void) | null = null;
}
