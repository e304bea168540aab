// The editor across the bridge: DOM events become operations in one ordered stream, the core's
// patches are applied to the keyed renderer. The DOM is edited directly only to show plain typing
// at once and while an IME composes; the patch confirms or corrects what is shown.

import { CommentPointer } from "./comment_pointer";
import { DrawnCaret } from "./drawn_caret";
import { CompletionMenu } from "./completion_menu";
import { setElementTypes } from "./block_view";
import { EMPTY_DEFINITIONS, readDefinitions, type EditorDefinitions } from "./definitions";
import { DocumentView } from "./document_view";
import { clipboardHtml, pasteOperation } from "./html_paste";
import { OpStream, type EditorTransport } from "./op_stream";
import {
  blockText,
  isNodeSelection,
  isRangeSelection,
  sameSelection,
  SCROLL_INTO_VIEW_TAG,
  type BlockKey,
  type CompletionState,
  type EditorOp,
  type FormattingState,
  type Patch,
  type Selection,
  type Snapshot,
} from "./protocol";
import { getAction, matchEvent, type KeyBinding } from "./shortcuts";
import { routeKey, type KeyRoutingState } from "./key_routing";
import { selectionText } from "./selection_text";
import { canDefer, selectionMoveOf, snapshotPress, type DeferredPress } from "./deferred_keys";
import { SearchFlash } from "./search_flash";
import { BlockScroller } from "./scene_navigation";
import { SceneDecorations, type SceneDecorationData } from "./scene_decorations";
import { PinnedOutline } from "./scene_pinned_outline";
import { t } from "../i18n/catalogue";
import { LOCALE_CHANGE_EVENT } from "../i18n/locale_controller";
import { createPageView, type PageView } from "./page_view";

export interface EditorHost {
  /** Current key bindings (the shortcut store's mirror, or the defaults). */
  bindings(): Map<string, KeyBinding>;
  onFormatting(state: FormattingState | null): void;
  /** The core's element types, actions and keyboard flow, once start() has read them. */
  onDefinitions?(definitions: EditorDefinitions): void;
  /** A paste is taking longer than a moment (true), or has landed (false). */
  onPasteProgress?(pasting: boolean): void;
}

/** How long a paste may take before the page says it is under way. */
const PASTE_PROGRESS_DELAY_MS = 400;
/** The pinned outline heading follows the scroll from this long after the editor is shown. */
const PINNED_OUTLINE_DELAY_MS = 100;

export interface ActionResult {
  executed: boolean;
  reason?: string;
}



function windowSize(element: HTMLElement): { width: number; height: number } {
  const view = element.ownerDocument.defaultView;
  return { width: view?.innerWidth ?? 0, height: view?.innerHeight ?? 0 };
}

export class EditorController {
  readonly view: DocumentView;
  readonly stream: OpStream;
  readonly caret: DrawnCaret;
  readonly menu: CompletionMenu;
  /** The pointer in commenting mode: the hovered block, the mark it rests on, mark clicks. */
  readonly comments: CommentPointer;
  /** Scene numbers in the margin and outline colours (the core's), the pinned outline heading. */
  readonly sceneMarks: SceneDecorations;
  private readonly blockScroller: BlockScroller;
  private readonly searchFlash = new SearchFlash();
  private readonly pinnedOutline: PinnedOutline;
  private completion: CompletionState | null = null;
  private formatting: FormattingState | null = null;
  private loaded = false;
  /** Whether the editor shows a script's document (false before any script was open). */
  get hasDocument(): boolean {
    return this.loaded;
  }
  private definitions: EditorDefinitions = EMPTY_DEFINITIONS;
  /** Presses waiting for the page to show the core's document (deferred_keys.ts). */
  private readonly deferred: DeferredPress[] = [];
  private composing = false;
  private focusMode = false;
  private focusQueued = false;
  /** Blocks whose DOM shows typing the core has not confirmed yet. */
  private readonly optimistic = new Set<BlockKey>();
  private lastCopy: { private: string; text: string } | null = null;
  private pendingTyping: { node: Text; offset: number; text: string } | null = null;
  private readonly placeholder: HTMLElement;
  /** Removes every listener the controller added (dispose). */
  private readonly events = new AbortController();
  private readonly resize: ResizeObserver;
  private readonly pageView: { pages: PageView; dispose: () => void };
  private readonly timers = new Set<ReturnType<typeof setTimeout>>();
  private disposed = false;
  /** Another script was opened: its document takes the focus once it is shown. */
  private focusOnLoad = false;
  /** Escape was pressed: the next Tab leaves the editor instead of changing the element type. */
  private tabLeaves = false;

  constructor(readonly scroller: HTMLElement, readonly root: HTMLElement, private readonly transport: EditorTransport, private readonly host: EditorHost) {
    root.contentEditable = "true";
    // Focusable as it is; the explicit tab stop also tells audits that its scroller holds one.
    root.tabIndex = 0;
    root.spellcheck = false;
    root.classList.add("pl-editor");
    root.setAttribute("role", "textbox");
    root.setAttribute("aria-multiline", "true");
    // The character completion: a list the editor controls, its highlighted option active.
    root.setAttribute("aria-autocomplete", "list");
    root.setAttribute("aria-haspopup", "listbox");
    this.view = new DocumentView(scroller, root);
    this.pageView = createPageView(this.view, scroller, root, () => transport.pageStarts?.() ?? Promise.resolve({ starts: [] }));
    this.caret = new DrawnCaret(scroller, root);
    this.comments = new CommentPointer(scroller, root);
    this.menu = new CompletionMenu(scroller, (i) => this.send({ op: "completion", command: "highlight", index: i }),
      (i) => this.send({ op: "completion", command: "select", index: i }));
    this.menu.onChange = () => this.announceCompletion();
    this.sceneMarks = new SceneDecorations(root);
    this.blockScroller = new BlockScroller(this.view, scroller, root);
    this.pinnedOutline = new PinnedOutline(this.view, scroller, root, this.blockScroller, (key) => this.sceneMarks.colorOf(key));
    this.placeholder = document.createElement("div");
    this.placeholder.className = "pl-placeholder";
    this.placeholder.setAttribute("aria-hidden", "true");
    scroller.appendChild(this.placeholder);
    this.stream = new OpStream(transport, {
      beforePatch: () => this.syncSelection(),
      applyPatch: (patch, settled) => this.applyPatch(patch, settled),
      rebuild: (snapshot) => this.rebuild(snapshot),
    });
    this.resize = new ResizeObserver(() => this.layoutChanged());
    this.showTexts();
    this.installEvents();
    this.updatePlaceholder();
  }

  /** Removes everything the controller added: listeners, observers, timers and its elements. */
  dispose(): void {
    if (this.disposed) return;
    this.disposed = true;
    this.events.abort();
    this.resize.disconnect();
    for (const timer of this.timers) clearTimeout(timer);
    this.timers.clear();
    this.pageView.dispose();
    this.view.dispose();
    this.caret.dispose();
    this.menu.dispose();
    this.comments.dispose();
    this.sceneMarks.dispose();
    this.blockScroller.cancel();
    this.searchFlash.clear();
    this.pinnedOutline.dispose();
    this.placeholder.remove();
    this.root.remove();
  }

  /** Runs `fn` after `ms` unless the controller is disposed first. */
  private later(fn: () => void, ms: number): void {
    const timer = setTimeout(() => {
      this.timers.delete(timer);
      if (!this.disposed) fn();
    }, ms);
    this.timers.add(timer);
  }

  /** The editor's texts in the interface's language (the editor is made before it is known). */
  private showTexts(): void {
    this.root.setAttribute("aria-label", t("editor", "a11y.editorLabel"));
    this.placeholder.textContent = t("editorPlaceholder", "pleaseWait");
  }

  private announceCompletion(): void {
    const active = this.menu.activeOptionId;
    if (active) {
      this.root.setAttribute("aria-controls", this.menu.id);
      this.root.setAttribute("aria-activedescendant", active);
    } else {
      this.root.removeAttribute("aria-controls");
      this.root.removeAttribute("aria-activedescendant");
    }
  }

  /** The core's vocabulary as the page already holds it (its first screen): start() then does not ask again. */
  useDefinitions(value: unknown): void {
    this.definitions = readDefinitions(value);
    this.definitionsGiven = true;
    setElementTypes(this.definitions.elementTypes);
    this.host.onDefinitions?.(this.definitions);
  }
  private definitionsGiven = false;

  async start(): Promise<void> {
    // The core's vocabulary first: the blocks of the snapshot are drawn by their element types.
    if (this.transport.definitions && !this.definitionsGiven) {
      try {
        this.definitions = readDefinitions(await this.transport.definitions());
      } catch (error) {
        console.error("[Editor] Could not load the editor's definitions:", error instanceof Error ? error.message : error);
      }
    }
    if (this.disposed) return;
    setElementTypes(this.definitions.elementTypes);
    this.host.onDefinitions?.(this.definitions);
    const started = this.stream.start();
    this.later(() => this.scheduleFocusCheck(), 10);
    this.later(() => this.caret.update(), 50);
    this.later(() => this.pinnedOutline.start(), PINNED_OUTLINE_DELAY_MS);
    return started;
  }

  /** Resolves once no press waits and nothing is queued or in flight. */
  async whenIdle(): Promise<void> {
    do await this.stream.whenIdle();
    while (this.deferred.length > 0 && (await new Promise((r) => setTimeout(r, 0)), true));
  }

  /**
   * Takes the keyboard focus for a document just shown; while the editor waits outside every
   * layout (the script view is not shown yet) it takes it when a layout adopts it.
   */
  private takeFocus(): void {
    this.root.focus({ preventScroll: true });
    this.focusOnLoad = this.root.ownerDocument.activeElement !== this.root;
  }

  /** The core opened another script: load its document, and give it the focus once shown. */
  documentReplaced(): void {
    this.focusOnLoad = true;
    this.stream.requestResync();
  }

  /** A patch the core sent on its own. */
  receivePatchEvent(patch: Patch): void {
    this.stream.receiveEvent(patch);
  }

  /** The page view (switched by the UI store's paginationEnabled, fed by the core's page starts). */
  get pages(): PageView {
    return this.pageView.pages;
  }

  setFocusMode(on: boolean): void {
    this.focusMode = on;
    this.root.classList.toggle("pl-focus-mode", on);
    this.scheduleFocusCheck();
  }

  setFontSize(size: number): void {
    this.view.setSettings({ fontSize: size });
    this.caret.updateForFrames(18);
  }

  setOutlinesVisible(visible: boolean): void {
    this.view.setSettings({ outlinesVisible: visible });
    this.pinnedOutline.setVisible(visible);
    this.caret.updateForFrames(18);
  }

  /** Layout around the editor changed (panels shown or hidden, window resized). */
  layoutChanged(): void {
    this.view.scheduleRender();
    this.caret.updateForFrames(18);
    this.pages.scheduleReposition();
  }

  send(op: EditorOp): void {
    this.stream.enqueue(op);
  }

  /** Gives the editor the keyboard focus with the document's selection. */
  focus(): void {
    this.root.focus({ preventScroll: true });
    this.view.writeDomSelection();
    this.caret.schedule();
  }

  /** Inserts text at the selection as a plain-text paste (line breaks split blocks). */
  insert(text: string): void {
    this.syncSelection();
    this.send({ op: "paste", text });
  }

  /** Sets the element type of the blocks the selection touches. */
  setScriptType(type: string): void {
    this.syncSelection();
    this.send({ op: "setScriptType", type });
  }

  /** Scrolls block `key` to the top of the editor; false when the document has no such block. */
  scrollToBlock(key: BlockKey): boolean {
    const index = this.view.indexOf(key);
    if (index < 0) return false;
    this.view.scrollToIndex(index);
    this.caret.updateForFrames(2);
    return true;
  }

  /** Scrolls block `key` smoothly to `margin` px below the top, once it is in the document; false when it never is. */
  revealBlock(key: BlockKey, margin = 0): Promise<boolean> {
    return this.blockScroller.scrollToTop(key, margin);
  }

  /** Fades the blocks in, each `staggerMs` after the one before; blocks drawn later (further down) fade in as they appear. */
  fadeInBlocks(keys: readonly BlockKey[], timing: { durationMs: number; staggerMs: number }, settleMs = 1500): void {
    const pending = new Map(keys.map((key, n) => [key, n]));
    const started = performance.now();
    const fade = () => {
      const elapsed = performance.now() - started;
      for (const [key, n] of pending) {
        const el = this.view.element(key);
        if (!el) continue;
        pending.delete(key);
        el.animate([{ opacity: 0 }, { opacity: 1 }],
          { duration: timing.durationMs, easing: "ease-out", delay: Math.max(0, timing.staggerMs * n - elapsed), fill: "backwards" });
      }
      if (pending.size > 0 && !this.disposed && performance.now() - started < settleMs) requestAnimationFrame(fade);
    };
    fade();
  }

  /**
   * The box covering the blocks from `firstKey` up to (not including) `endKey`, or to the end of
   * the document, in the scroll area's content coordinates; null while the first is not drawn.
   */
  blockSpan(firstKey: BlockKey, endKey: BlockKey | null): { top: number; left: number; width: number; height: number } | null {
    const first = this.view.element(firstKey);
    if (!first) return null;
    const area = this.scroller.getBoundingClientRect();
    const top = first.getBoundingClientRect().top - area.top + this.scroller.scrollTop;
    const end = endKey !== null ? this.view.element(endKey) : undefined;
    const lastKey = this.view.keyAt(this.view.blockCount - 1);
    const last = lastKey !== undefined ? this.view.element(lastKey) : undefined;
    const bottom = end
      ? end.getBoundingClientRect().top - area.top + this.scroller.scrollTop
      : last ? last.getBoundingClientRect().bottom - area.top + this.scroller.scrollTop : first.getBoundingClientRect().bottom - area.top + this.scroller.scrollTop;
    const root = this.view.root.getBoundingClientRect();
    return { top, left: root.left - area.left, width: root.width, height: bottom - top };
  }

  /** Takes the core's scene numbers and outline colours. */
  setSceneDecorations(data: SceneDecorationData): void {
    this.sceneMarks.set(data);
    this.pinnedOutline.refresh();
  }

  /**
   * Goes to a search hit the core has just selected: the paragraph `key` scrolls to the vertical
   * centre (smoothly, or at once from further than a view away) and it, or the comment mark `commentId` in it, is highlighted for 3 s;
   * `selection` is the hit's selection as the core made it.
   * False when the block (or the mark) is not in the document.
   */
  async revealSearchHit(key: BlockKey, commentId?: string, selection?: Selection): Promise<boolean> {
    this.searchFlash.clear();
    const shown = await this.blockScroller.scrollToTop(key, "centre", { farJump: true });
    if (!shown || this.disposed) return false;
    if (!this.hasFocus()) this.focus();
    // The core's selection of the hit, shown whatever the page held meanwhile (a caret left by a
    // click, the focus coming back from the dialog).
    if (selection) this.view.setSelection(selection, true);
    const block = this.view.element(key);
    if (!block) return false;
    const target = commentId === undefined ? block : block.querySelector<HTMLElement>(`[data-comment-id="${CSS.escape(commentId)}"]`);
    if (!target) {
      console.warn("[SearchNavigationPlugin] Comment element not found:", commentId);
      return false;
    }
    this.searchFlash.show(target);
    return true;
  }

  /** Focuses the editor and scrolls the heading `key` (where the core has just put the caret) smoothly to the top. */
  async revealHeading(key: BlockKey): Promise<boolean> {
    if (this.view.indexOf(key) >= 0) this.focus();
    const shown = await this.blockScroller.scrollToTop(key);
    // A document that was still loading (another script) is focused once the heading is there.
    if (shown && !this.disposed && !this.hasFocus()) this.focus();
    return shown;
  }

  // ---- patches ------------------------------------------------------------------------------

  private rebuild(snapshot: Snapshot): void {
    if (this.disposed) return;
    this.pendingTyping = null;
    this.optimistic.clear();
    const wasLoaded = this.loaded;
    this.loaded = !!snapshot.loaded;
    this.view.load(snapshot.blocks ?? [], snapshot.selection ?? null);
    // Once a script's document is there the editor takes the keyboard focus with its caret.
    if (this.loaded && (!wasLoaded || this.focusOnLoad)) this.takeFocus();
    if (this.hasFocus()) {
      this.view.writeDomSelection();
      this.scrollSelectionIntoView();
    }
    this.formatting = snapshot.formatting ?? null;
    this.host.onFormatting(this.formatting);
    this.completion = snapshot.completion ?? null;
    this.afterChange([]);
    this.pages.documentLoaded();
  }

  private applyPatch(patch: Patch, settled: boolean): void {
    if (this.disposed) return;
    this.flushTyping();
    if (patch.formatting !== undefined) this.formatting = patch.formatting;
    if (patch.completion !== undefined) this.completion = patch.completion;
    const firstContent = !this.loaded && !!(patch.upserts?.length || patch.removed?.length);
    if (firstContent) {
      this.loaded = true;
      this.takeFocus();
    }
    // While later typing is still on its way, blocks showing it keep their DOM.
    const skip = settled ? new Set<BlockKey>() : this.optimistic;
    this.view.applyChanges(patch.removed ?? [], patch.upserts ?? [], skip);
    if (settled) {
      for (const key of this.optimistic) this.view.refreshBlock(key);
      this.optimistic.clear();
      if (patch.selection !== undefined) {
        this.view.setSelection(patch.selection, this.hasFocus());
        if (this.hasFocus()) this.scrollSelectionIntoView();
      }
    } else if (patch.selection !== undefined && this.optimistic.size === 0 && !this.stream.selectionQueued) {
      // Later operations are on their way, but the page predicted none of them (typing over a
      // range, Enter): the core's selection is the one they apply at, and the page's is stale.
      this.view.setSelection(patch.selection, this.hasFocus());
    } else if (this.hasFocus()) {
      // Later operations are still on their way: keep the caret where the front end has it, even
      // when a block under it was just redrawn (else the next event would report a false move).
      this.view.writeDomSelection();
    }
    if (patch.clipboard) this.writeClipboard(patch.clipboard);
    // The core asks for the selection to be seen (a restored version's caret), focused or not.
    if (patch.tags?.includes(SCROLL_INTO_VIEW_TAG)) this.revealSelection();
    this.host.onFormatting(this.formatting);
    this.afterChange(patch.tags ?? []);
  }

  private revealSelection(): void {
    const selection = this.view.currentSelection;
    const key = isNodeSelection(selection) ? selection.node : isRangeSelection(selection) ? selection.focus.key : null;
    if (key !== null) this.view.revealBlock(key);
  }

  private afterChange(tags: string[]): void {
    this.updatePlaceholder();
    this.pinnedOutline.documentChanged();
    // For measurements and tests: the DOM now shows what the core sent.
    this.root.dispatchEvent(new CustomEvent("penlore:patched", { detail: { version: this.stream.appliedVersion } }));
    const reorder = tags.includes("scene-reorder");
    if (!reorder) {
      this.scheduleFocusCheck();
      this.later(() => this.caret.update(), 10);
    }
    this.caret.schedule();
    this.pages.documentChanged();
    if (this.completion?.open || this.menu.isOpen) this.updateMenu();
  }

  private updatePlaceholder(): void {
    this.placeholder.hidden = this.loaded || !this.view.isEmptyDocument();
  }

  private updateMenu(): void {
    const caret = this.caret.compute() ?? this.caretFromSelection();
    this.menu.update(this.completion, caret ? { left: caret.left, top: caret.top, bottom: caret.top + caret.height } : null,
      this.scroller.getBoundingClientRect());
  }

  private caretFromSelection(): { left: number; top: number; height: number } | null {
    const sel = this.root.ownerDocument.getSelection();
    if (!sel || sel.rangeCount === 0 || !this.root.contains(sel.anchorNode)) return null;
    const rect = sel.getRangeAt(0).getBoundingClientRect();
    return rect.height > 0 ? { left: rect.left, top: rect.top, height: rect.height } : null;
  }

  private scrollSelectionIntoView(): void {
    const box = this.caret.compute() ?? this.caretFromSelection();
    if (!box) return;
    const area = this.scroller.getBoundingClientRect();
    const margin = 24;
    if (box.top + box.height > area.bottom - margin) this.scroller.scrollTop += box.top + box.height - area.bottom + margin;
    else if (box.top < area.top + margin) this.scroller.scrollTop -= area.top + margin - box.top;
  }

  // ---- focus mode ---------------------------------------------------------------------------

  private scheduleFocusCheck(): void {
    if (this.focusQueued) return;
    this.focusQueued = true;
    requestAnimationFrame(() => {
      this.focusQueued = false;
      if (!this.disposed) this.updateFocusMode();
    });
  }

  private updateFocusMode(): void {
    for (const el of this.root.querySelectorAll(".pl-active")) el.classList.remove("pl-active");
    if (!this.focusMode) return;
    const el = this.view.anchorElement();
    if (el && el.classList.contains("pl-script")) el.classList.add("pl-active");
  }

  // ---- events -------------------------------------------------------------------------------

  private hasFocus(): boolean {
    const active = this.root.ownerDocument.activeElement;
    return active === this.root || this.root.contains(active);
  }

  /** Sends the user's selection when it differs from the document's. */
  private syncSelection(): void {
    this.flushTyping();
    if (this.composing) return;
    const dom = this.view.readDomSelection();
    if (!dom) return;
    if (sameSelection(dom, this.view.currentSelection)) return;
    if (isRangeSelection(dom) && [dom.anchor.key, dom.focus.key].some((k) => this.view.block(k)?.type === "page-break")) return;
    this.view.setSelection(dom, false);
    if (isNodeSelection(dom)) this.send({ op: "selectNode", key: dom.node });
    else if (isRangeSelection(dom)) this.send({ op: "setSelection", anchor: dom.anchor, focus: dom.focus });
    this.scheduleFocusCheck();
  }

  private installEvents(): void {
    const root = this.root;
    const doc = root.ownerDocument;
    const options = { signal: this.events.signal };
    const on = <K extends keyof HTMLElementEventMap>(type: K, listener: (e: HTMLElementEventMap[K]) => void) =>
      root.addEventListener(type, listener, options);
    doc.addEventListener("selectionchange", () => {
      if (this.view.isWritingSelection) return;
      this.syncSelection();
      this.caret.schedule();
    }, options);
    on("focus", () => this.caret.schedule());
    on("blur", () => {
      this.tabLeaves = false;
      this.caret.schedule();
    });
    on("keydown", (e) => this.onKeyDown(e));
    on("beforeinput", (e) => this.onBeforeInput(e));
    on("compositionstart", () => {
      this.syncSelection();
      this.composing = true;
    });
    on("compositionend", (e) => this.onCompositionEnd(e));
    on("paste", (e) => this.onPaste(e));
    on("copy", (e) => this.onCopy(e, "copy"));
    on("cut", (e) => this.onCopy(e, "cut"));
    for (const type of ["dragstart", "dragover", "dragenter", "drop"] as const) {
      on(type, (e) => {
        e.preventDefault();
        e.stopPropagation();
      });
    }
    on("mousedown", (e) => {
      const target = e.target instanceof HTMLElement ? e.target : null;
      const pageBreak = target?.closest<HTMLElement>(".pl-page-break");
      if (pageBreak && root.contains(pageBreak)) {
        e.preventDefault();
        root.focus();
        const key = Number(pageBreak.dataset.key);
        this.view.setSelection({ node: key }, true);
        this.send({ op: "selectNode", key });
      }
    });
    this.observeLayout();
    window.addEventListener("resize", () => this.layoutChanged(), options);
    window.addEventListener(LOCALE_CHANGE_EVENT, () => this.showTexts(), options);
  }

  /**
   * Follows the size of the editor and of up to ten enclosing panels. Called again when the
   * editor's element is moved into another layout, whose panels are other elements.
   */
  observeLayout(): void {
    this.resize.disconnect();
    this.resize.observe(this.scroller);
    this.resize.observe(this.root);
    let panel: HTMLElement | null = this.scroller.parentElement;
    for (let i = 0; panel && i < 10; i++, panel = panel.parentElement) this.resize.observe(panel);
    this.layoutChanged();
    if (this.focusOnLoad && this.loaded) this.takeFocus();
  }

  /**
   * Runs an editor action; the result says whether it was dispatched. A shortcut's action is
   * marked as such so the core logs its outcome.
   */
  executeEditorAction(name: string, fromShortcut = false): ActionResult {
    // Without the core's list (it did not answer) the core judges the name itself.
    const known = this.definitions.editorActions;
    if (known.length > 0 && !known.includes(name)) return { executed: false, reason: "Unknown editor action" };
    this.syncSelection();
    const op: EditorOp = fromShortcut ? { op: "action", name, shortcut: true } : { op: "action", name };
    // The Quick Note's box is placed by the core from the window's size.
    if (name === "openFloatingCommentInput") op.window = windowSize(this.root);
    this.send(op);
    return { executed: true };
  }

  private onKeyDown(e: KeyboardEvent): void {
    if (e.isComposing || e.keyCode === 229) return;
    // Tab and Shift+Tab change the element type; after Escape they leave the editor, as the
    // browser moves the focus.
    const leaving = this.tabLeaves && e.key === "Tab" && !e.ctrlKey && !e.altKey && !e.metaKey;
    if (!MODIFIER_KEYS.has(e.key)) this.tabLeaves = e.key === "Escape" && !this.menu.isOpen;
    if (leaving) return;
    const press = snapshotPress(e);
    // Behind a waiting press, or a selection move over a DOM that does not show everything sent.
    if (canDefer(press) && (this.deferred.length > 0 || (selectionMoveOf(press) && !this.stream.settled))) {
      e.preventDefault();
      e.stopPropagation();
      this.deferred.push(press);
      if (this.deferred.length === 1) void this.stream.whenIdle().then(() => this.replayDeferred());
      return;
    }
    if (this.handleKey(press, false)) {
      e.preventDefault();
      e.stopPropagation();
    }
  }

  /** Presses made before the editor was live (ui/boot/early_keys.ts): carried out in order, as if just made. */
  replayPresses(presses: readonly DeferredPress[]): void {
    if (presses.length === 0) return;
    const waiting = this.deferred.length > 0;
    this.deferred.push(...presses);
    if (!waiting) void this.stream.whenIdle().then(() => this.replayDeferred());
  }

  /** Replays the presses that waited, in order; a move waits again for the page to catch up. */
  private replayDeferred(): void {
    while (this.deferred.length > 0) {
      const press = this.deferred[0];
      const move = selectionMoveOf(press);
      if (move && !this.stream.settled) {
        void this.stream.whenIdle().then(() => this.replayDeferred());
        return;
      }
      this.deferred.shift();
      if (this.handleKey(press, true) || !move) continue;
      this.root.ownerDocument.getSelection()?.modify(move.alter, move.direction, move.granularity);
      this.syncSelection();
      this.caret.schedule();
    }
  }

  /**
   * What a key press does; true when it was taken (the browser must not act on it). A replayed
   * press also stands for the input the browser would have produced from it.
   */
  private handleKey(press: DeferredPress, replayed: boolean): boolean {
    // Shortcut dispatch sees the press before anything else in the editor.
    const id = matchEvent(this.host.bindings(), press);
    if (id && getAction(id)?.scope === "editor") {
      // The core runs it, or refuses it with the reason ("No active script"), and logs which.
      if (this.executeEditorAction(id, true).executed) return true;
    }
    this.syncSelection();
    const route = routeKey(press, this.routingState());
    if (route.kind === "ops") {
      if (route.scrollToIndex !== undefined) this.view.scrollToIndex(route.scrollToIndex);
      if (route.select) this.view.setSelection(route.select, true);
      for (const op of route.ops) this.send(op);
      if (route.select) this.caret.updateForFrames(2);
      return true;
    }
    if (!replayed) return false;
    const input = inputOf(press);
    if (!input) return false;
    if (input.op === "insertText") {
      const shown = this.showTyping(input.text);
      this.send(shown ? { ...input, shown } : input);
    } else {
      this.send(input);
    }
    return true;
  }

  private routingState(): KeyRoutingState {
    const view = this.view;
    return {
      selection: view.currentSelection,
      menuOpen: this.menu.isOpen,
      blockCount: view.blockCount,
      keyAt: (i) => view.keyAt(i),
      indexOf: (key) => view.indexOf(key),
      blockType: (key) => view.block(key)?.type,
      textLength: (key) => this.textLength(key),
      onEdgeLine: (back) => {
        const sel = view.currentSelection;
        const el = isRangeSelection(sel) ? view.element(sel.anchor.key) : undefined;
        return back ? this.onFirstLine(el) : this.onLastLine(el);
      },
    };
  }

  private textLength(key: BlockKey): number {
    const block = this.view.block(key);
    return block ? blockText(block).length : 0;
  }

  private onFirstLine(el: HTMLElement | undefined): boolean {
    const box = this.caret.compute();
    if (!el || !box) return false;
    const style = getComputedStyle(el);
    const top = el.getBoundingClientRect().top + (parseFloat(style.borderTopWidth) || 0) + (parseFloat(style.paddingTop) || 0);
    return box.top < top + (parseFloat(style.lineHeight) || 20) * 0.9;
  }

  private onLastLine(el: HTMLElement | undefined): boolean {
    const box = this.caret.compute();
    if (!el || !box) return false;
    const style = getComputedStyle(el);
    const bottom = el.getBoundingClientRect().bottom - (parseFloat(style.paddingBottom) || 0);
    return box.top + box.height > bottom - (parseFloat(style.lineHeight) || 20) * 0.9;
  }

  private onBeforeInput(e: InputEvent): void {
    const type = e.inputType;
    if (type === "insertCompositionText" || type === "deleteCompositionText" || type === "insertFromComposition") return;
    e.preventDefault();
    if (this.composing) return;
    this.syncSelection();
    switch (type) {
      case "insertText":
      case "insertReplacementText": {
        const text = e.data ?? e.dataTransfer?.getData("text/plain") ?? "";
        if (!text) return;
        let shown = false;
        if (type === "insertReplacementText") this.selectTargetRange(e);
        else shown = this.showTyping(text);
        this.send(shown ? { op: "insertText", text, shown } : { op: "insertText", text });
        return;
      }
      case "insertParagraph":
        this.send({ op: "insertParagraph" });
        return;
      case "insertLineBreak":
        this.send({ op: "insertLineBreak" });
        return;
      case "deleteContentBackward":
        this.send({ op: "deleteBackward" });
        return;
      case "deleteContentForward":
        this.send({ op: "deleteForward" });
        return;
      case "deleteWordBackward":
        this.send({ op: "deleteWordBackward" });
        return;
      case "deleteWordForward":
        this.send({ op: "deleteWordForward" });
        return;
      case "historyUndo":
        this.send({ op: "undo" });
        return;
      case "historyRedo":
        this.send({ op: "redo" });
        return;
      case "formatBold":
      case "formatItalic":
      case "formatUnderline":
        this.send({ op: "toggleFormat", format: type.slice(6).toLowerCase() });
        return;
      default:
        if (type.startsWith("delete")) {
          // Line and selection deletions: delete what the browser would have deleted.
          if (this.selectTargetRange(e)) this.send({ op: "deleteBackward" });
        }
    }
  }

  /** Makes the event's target range the document selection; false when it has none. */
  private selectTargetRange(e: InputEvent): boolean {
    const range = e.getTargetRanges?.()[0];
    if (!range) return false;
    const pointFrom = (node: Node, offset: number) => {
      const el = this.view.blockElementFor(node);
      if (!el) return null;
      return { key: Number(el.dataset.key), offset: this.offsetIn(el, node, offset) };
    };
    const anchor = pointFrom(range.startContainer, range.startOffset);
    const focus = pointFrom(range.endContainer, range.endOffset);
    if (!anchor || !focus) return false;
    this.view.setSelection({ anchor, focus }, false);
    this.send({ op: "setSelection", anchor, focus });
    return true;
  }

  private offsetIn(el: HTMLElement, node: Node, offset: number): number {
    const doc = el.ownerDocument;
    const range = doc.createRange();
    range.setStart(el, 0);
    range.setEnd(node, offset);
    // Filler <br>s add nothing; real line breaks count one each.
    let length = range.toString().length;
    const fragment = range.cloneContents();
    length += Array.from(fragment.querySelectorAll("br")).filter((br) => !br.classList.contains("pl-filler")).length;
    return length;
  }

  /**
   * Shows typed text without waiting for the core when the caret stands inside a plain text run
   * (not at a run's edge, where the core decides which run takes the text); the patch confirms it.
   * The text is written inside the input event, as the browser's own editing does, so the frame
   * that follows shows it: the browser renders that frame before it delivers the core's answer,
   * which then only confirms what is shown (waiting for the answer instead left the text to the
   * frame after, whenever a frame fell between the key and the answer).
   */
  private showTyping(text: string): boolean {
    const sel = this.view.currentSelection;
    const domSel = this.root.ownerDocument.getSelection();
    if (!isRangeSelection(sel) || !domSel || !domSel.isCollapsed || text.includes("\n") || text.includes("\t")) return false;
    if (sel.anchor.key !== sel.focus.key || sel.anchor.offset !== sel.focus.offset) return false;
    const node = domSel.anchorNode;
    if (!node || node.nodeType !== Node.TEXT_NODE) return false;
    const span = node.parentElement;
    if (!span || !/^pl-run( pl-(b|i|u))*$/.test(span.className)) return false;
    const offset = domSel.anchorOffset;
    const len = node.textContent?.length ?? 0;
    const block = span.parentElement;
    if (!block || block.parentElement !== this.root) return false;
    const onlyRun = block.querySelectorAll(".pl-run").length === 1;
    if (!onlyRun && (offset === 0 || offset === len)) return false;
    this.flushTyping();
    this.pendingTyping = { node: node as Text, offset, text };
    const point = { key: sel.anchor.key, offset: sel.anchor.offset + text.length };
    this.view.setSelection({ anchor: point, focus: point }, false);
    this.optimistic.add(sel.anchor.key);
    this.flushTyping();
    return true;
  }

  /** Writes typing that is shown ahead of the core's patch into the DOM. */
  private flushTyping(): void {
    const pending = this.pendingTyping;
    if (!pending) return;
    this.pendingTyping = null;
    const { node, offset, text } = pending;
    if (!node.isConnected || offset > node.length) return; // replaced meanwhile: the patch shows it
    node.insertData(offset, text);
    this.root.ownerDocument.getSelection()?.collapse(node, offset + text.length);
    this.caret.schedule();
    // For measurements: the typed text shows now.
    this.root.dispatchEvent(new CustomEvent("penlore:typed"));
  }

  private onCompositionEnd(e: CompositionEvent): void {
    this.composing = false;
    const text = e.data ?? "";
    if (!text) return;
    const sel = this.view.currentSelection;
    this.send({ op: "insertText", text, shown: true });
    // The DOM already shows the composed text; take its caret as the document's without sending it.
    const dom = this.view.readDomSelection();
    if (isRangeSelection(sel)) this.optimistic.add(sel.anchor.key);
    if (dom) this.view.setSelection(dom, false);
  }

  private onPaste(e: ClipboardEvent): void {
    e.preventDefault();
    if (!e.clipboardData) return;
    this.syncSelection();
    const op = pasteOperation(e.clipboardData, this.lastCopy);
    if (!op) return;
    this.send(op);
    this.followPaste();
  }

  /** Says that a paste is under way once it takes longer than a moment, until it has landed. */
  private followPaste(): void {
    let landed = false;
    void this.stream.whenIdle().then(() => {
      landed = true;
      if (!this.disposed) this.host.onPasteProgress?.(false);
    });
    this.later(() => {
      if (!landed) this.host.onPasteProgress?.(true);
    }, PASTE_PROGRESS_DELAY_MS);
  }

  private onCopy(e: ClipboardEvent, op: "copy" | "cut"): void {
    e.preventDefault();
    this.syncSelection();
    // The selection's text goes to the clipboard at once, from the page's copy of the whole
    // document (the DOM holds only the blocks near the viewport); the core's full content follows.
    const text = selectionText(this.view, this.view.currentSelection);
    e.clipboardData?.setData("text/plain", text);
    this.send({ op });
  }

  private writeClipboard(content: { private?: string; text?: string; html?: string }): void {
    const text = content.text ?? "";
    if (content.private) this.lastCopy = { private: content.private, text };
    const html = content.private ? clipboardHtml(content.html ?? "", content.private) : content.html ?? "";
    const clipboard = navigator.clipboard;
    if (!clipboard) return;
    const write = typeof ClipboardItem !== "undefined" && clipboard.write
      ? clipboard.write([new ClipboardItem({
          "text/plain": new Blob([text], { type: "text/plain" }),
          "text/html": new Blob([html], { type: "text/html" }),
        })])
      : clipboard.writeText(text);
    write.catch(() => {
      // Without clipboard access the plain text written during the copy event stays.
    });
  }
}

const MODIFIER_KEYS = new Set(["Shift", "Control", "Alt", "Meta", "AltGraph"]);

/** The input a press would have made the browser send (for presses that waited). */
function inputOf(press: DeferredPress): EditorOp | null {
  const primary = press.ctrlKey || press.metaKey;
  switch (press.key) {
    case "Enter":
      return primary ? null : { op: press.shiftKey ? "insertLineBreak" : "insertParagraph" };
    case "Backspace":
      return { op: primary || press.altKey ? "deleteWordBackward" : "deleteBackward" };
    case "Delete":
      return { op: primary || press.altKey ? "deleteWordForward" : "deleteForward" };
    default:
      // One character (a surrogate pair counts as one), typed without Ctrl or Cmd.
      return !primary && [...press.key].length === 1 ? { op: "insertText", text: press.key } : null;
  }
}
