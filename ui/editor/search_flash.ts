// The highlight a search hit leaves where the editor went: a pulse on the paragraph or the comment
// mark that fades out over 3 s (ui/styles/search.css), removed after that or by the next hit.

export const SEARCH_FLASH_MS = 3000;
const FLASH_CLASS = "pl-search-flash";

export class SearchFlash {
  private current: { el: HTMLElement; timer: ReturnType<typeof setTimeout> } | null = null;

  show(el: HTMLElement): void {
    this.clear();
    // Restarting the animation on an element that still had it needs a style flush between.
    el.classList.remove(FLASH_CLASS);
    void el.offsetWidth;
    el.classList.add(FLASH_CLASS);
    const timer = setTimeout(() => {
      el.classList.remove(FLASH_CLASS);
      if (this.current?.el === el) this.current = null;
    }, SEARCH_FLASH_MS);
    this.current = { el, timer };
  }

  clear(): void {
    if (!this.current) return;
    clearTimeout(this.current.timer);
    this.current.el.classList.remove(FLASH_CLASS);
    this.current = null;
  }
}
