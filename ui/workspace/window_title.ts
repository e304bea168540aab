// The window title follows the core's "window.title" message (the desktop window takes the
// page's title), drawn in the current language and redrawn when the language changes.

import { subscribeLanguage } from "../i18n/catalogue";
import { renderMessage } from "../i18n/message";

export class WindowTitle {
  private message: unknown = null;

  constructor(private readonly doc: Document) {
    subscribeLanguage(() => this.render());
  }

  /** `data` is the event's or app.stores' "Window" value: { title: message }. */
  follow(data: unknown): void {
    const title = data && typeof data === "object" ? (data as { title?: unknown }).title : undefined;
    if (title === undefined || title === null) return;
    this.message = title;
    this.render();
  }

  private render(): void {
    const text = renderMessage(this.message);
    if (text !== "") this.doc.title = text;
  }
}
