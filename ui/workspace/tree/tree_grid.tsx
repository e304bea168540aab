// A tree grid of fixed-height rows that makes only the rows in view (and the focused one) and
// draws a row again only when its own fields change: a reorder or the open script's mark redraws
// the rows concerned, not the tree. One row holds the tab stop, and nothing else in the tree is
// in the Tab order: arrows move between rows (Right opens, then enters the row's buttons; Left
// closes, then goes to the parent), Home and End, typing a name's first letters, Enter acts; Tab
// and Shift+Tab leave the tree. Rows are dragged with the pointer (after 8 px, a floating label
// follows it and the drop lands on the row under it) or with the keyboard from their drag button
// (Enter starts, arrows or Tab walk the places the core offers, Enter drops, Escape cancels). A
// row's controls sit in room kept for them at its end, shown once the pointer moves over the row
// or the focus is in it. A row that a drop moves keeps the focus; one that is deleted hands it to
// the row taking its place.

import { ChevronRight, FileText, Folder } from "lucide-react";
import { createContext, memo, useCallback, useContext, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent, type PointerEvent as ReactPointerEvent, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { placeDropTargets, type DropTarget, type DropTargetTexts } from "./drop_targets";
import { isButtonTarget, usePointerDrag, type DropRules } from "./pointer_drag";
import type { NodeKey } from "./tree_keys";
import { placesAfterRemoval, sameRow, type TreeRowData } from "./tree_rows";

export const ROW_HEIGHT = 28;
const OVERSCAN = 6;

export interface TreeTexts extends DropTargetTexts {
  expand: string;
  collapse: string;
  drag: (item: string) => string;
  /** A row's name with its badge's count. */
  withCount: (label: string, count: number) => string;
  dragStarted: (item: string) => string;
  cancelled: (item: string) => string;
  /** A keyboard drag of a row that has no place to go. */
  noPlaces: (item: string) => string;
}

export interface TreeGridProps extends DropRules {
  label: string;
  rows: TreeRowData[];
  texts: TreeTexts;
  onAction(row: TreeRowData): void;
  onToggle(row: TreeRowData): void;
  /** A row's controls for the room at its end; `armed` once the row has been hovered or focused
   * (until then a row shows only what is always visible, which keeps a large tree quick to make). */
  renderActions(row: TreeRowData, armed: boolean): ReactNode;
  /** Says a text through the tree's live region. */
  announce(text: string): void;
}

interface RowHandlers {
  props: React.MutableRefObject<TreeGridProps>;
  startKeyboardDrag(key: NodeKey): void;
  startPointer(row: TreeRowData, event: ReactPointerEvent): void;
  takeClick(): boolean;
  whenRowLeaves(key: NodeKey, removal: Promise<unknown>): void;
}
const Handlers = createContext<RowHandlers | null>(null);

/** For a row's controls: `(key, removal)` tells the tree that `removal` takes the row of `key`
 * away, so that the focus it held (on the row, a control in it or its menu) goes to the row
 * taking its place once it has gone. */
export function useRowRemoval(): (key: NodeKey, removal: Promise<unknown>) => void {
  return useContext(Handlers)!.whenRowLeaves;
}

// How long the tree waits for a removed row to be drawn away (frames come at the screen's rate,
// or much faster in a page that is not shown, so this is a time), then how many frames its focus
// is watched for (a closing menu hands the focus back to its button a few frames after the
// press), and for how many it must stay put.
const REMOVAL_WAIT_MS = 5000;
const LEAVE_FRAMES = 60;
const STEADY_FRAMES = 3;

/** The name a row is announced by: its text and, for a group, its count. */
const rowName = (row: TreeRowData, texts: TreeTexts) => (row.badge ? texts.withCount(row.label, row.badge) : row.label);

/** A truncated name shows its whole text when the pointer rests on it. */
const titleIfTruncated = (e: ReactPointerEvent<HTMLElement>) => {
  const el = e.currentTarget;
  const title = el.scrollWidth > el.clientWidth ? el.textContent ?? "" : "";
  if (el.title !== title) el.title = title;
};

const TreeRow = memo(function TreeRow({ row, index, tabbable, dragging, dropTarget, texts }: {
  row: TreeRowData; index: number; tabbable: boolean; dragging: boolean; dropTarget: boolean; texts: TreeTexts;
}) {
  const handlers = useContext(Handlers)!;
  const { renderActions } = handlers.props.current;
  const [armed, setArmed] = useState(false);
  // Shown on a pointer's move over the row, never when the rows move under a still pointer.
  const [hovered, setHovered] = useState(false);
  const icon = row.kind === "project" ? <Folder size={14} aria-hidden="true" /> : row.kind === "script" ? <FileText size={14} aria-hidden="true" /> : null;
  const hasActions = row.kind === "project" || row.kind === "script";
  return (
    <div role="row" data-key={row.key} aria-level={row.level} aria-posinset={row.posinset} aria-setsize={row.setsize} aria-rowindex={index + 1}
      aria-expanded={row.expandable ? row.expanded : undefined} aria-label={rowName(row, texts)} aria-current={row.active ? "page" : undefined}
      tabIndex={tabbable ? 0 : -1} translate="no" className="pl-tree-item" data-active={row.active || undefined}
      data-dragging={dragging || undefined} data-drop-target={dropTarget || undefined} data-hovered={hovered || undefined}
      style={{ top: index * ROW_HEIGHT, ["--tree-item-level" as string]: row.level }}
      onPointerMove={(e) => {
        if (e.pointerType === "touch") return;
        if (!hovered) setHovered(true);
        if (!armed) setArmed(true);
      }}
      onPointerLeave={() => { if (hovered) setHovered(false); }}
      onFocus={() => { if (!armed) setArmed(true); }}
      onPointerDown={(e) => row.draggable && handlers.startPointer(row, e)}
      onClick={(e) => {
        if (!handlers.takeClick() || isButtonTarget(e.target, e.currentTarget)) return;
        handlers.props.current.onAction(row);
      }}>
      <div role="gridcell" className="pl-tree-row">
        {row.draggable ? (
          <button type="button" tabIndex={-1} className="pl-tree-drag" aria-label={texts.drag(row.label)}
            onKeyDown={(e) => {
              if (e.key !== "Enter" && e.key !== " ") return;
              e.preventDefault();
              e.stopPropagation();
              handlers.startKeyboardDrag(row.key);
            }}>
          </button>
        ) : null}
        {row.expandable ? (
          <button type="button" tabIndex={-1} className="pl-tree-chevron" aria-label={`${row.expanded ? texts.collapse : texts.expand} ${row.label}`}
            aria-expanded={row.expanded} onClick={() => handlers.props.current.onToggle(row)}>
            <ChevronRight size={14} aria-hidden="true" className={row.expanded ? "pl-rotated" : ""} />
          </button>
        ) : <span className="pl-tree-chevron" />}
        {icon}
        <span className="pl-tree-label" dir="auto" onPointerEnter={titleIfTruncated}>{row.label}</span>
        {row.badge ? <span className="pl-badge" aria-hidden="true">{row.badge}</span> : null}
        {hasActions ? <span className="pl-tree-actions" data-kind={row.kind}>{renderActions(row, armed)}</span> : null}
      </div>
    </div>
  );
}, (a, b) => a.index === b.index && a.texts === b.texts && a.tabbable === b.tabbable && a.dragging === b.dragging && a.dropTarget === b.dropTarget && sameRow(a.row, b.row));

interface KeyboardDrag {
  dragged: NodeKey;
  targets: DropTarget[];
  index: number;
  /** Dropped: waiting for the core's answer, keys are ignored. */
  dropping: boolean;
}

/** The focusable elements inside a row, in order. */
const rowFocusables = (rowEl: Element) => [...rowEl.querySelectorAll<HTMLElement>("button, [role=button], a[href]")].filter((e) => !e.hasAttribute("disabled"));

/** The whole text of a truncated name, shown under its row while the row has the keyboard's focus. */
interface NameTip {
  key: NodeKey;
  text: string;
  left: number;
  top: number;
  width: number;
}

export function TreeGrid(props: TreeGridProps) {
  const { rows, label } = props;
  const propsRef = useRef(props);
  propsRef.current = props;
  const scroller = useRef<HTMLDivElement>(null);
  const grid = useRef<HTMLDivElement>(null);
  const indicatorRef = useRef<HTMLButtonElement>(null);
  const [viewport, setViewport] = useState({ top: 0, height: 900 });
  const [focusedKey, setFocusedKey] = useState<NodeKey | null>(null);
  const [keyboardDrag, setKeyboardDrag] = useState<KeyboardDrag | null>(null);
  const [nameTip, setNameTip] = useState<NameTip | null>(null);
  // Rows to focus once they are made, the first one found.
  const pendingFocus = useRef<NodeKey[] | "drop-indicator" | null>(null);
  const typeahead = useRef({ text: "", at: 0 });
  // A keyboard drag asked the core for its places: keys wait for the answer (a round trip).
  const starting = useRef(false);

  const indexOf = useMemo(() => new Map(rows.map((row, i) => [row.key, i])), [rows]);
  const tabKey = focusedKey !== null && indexOf.has(focusedKey) ? focusedKey : rows[0]?.key ?? null;

  // Measured when the browser has laid the tree out (reading it here would force a layout of
  // the whole page); until then the rows of a tall view are made.
  useLayoutEffect(() => {
    const el = scroller.current;
    if (!el) return;
    const observer = new ResizeObserver(() =>
      setViewport((v) => (v.top === el.scrollTop && v.height === el.clientHeight ? v : { top: el.scrollTop, height: el.clientHeight })));
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  /** Scrolls so that rows [from, to) are in view. */
  const reveal = useCallback((from: number, to = from + 1) => {
    const el = scroller.current;
    if (!el) return;
    const top = from * ROW_HEIGHT;
    const bottom = to * ROW_HEIGHT;
    let scrollTop = el.scrollTop;
    if (top < scrollTop) scrollTop = top;
    else if (bottom > scrollTop + el.clientHeight) scrollTop = bottom - el.clientHeight;
    if (scrollTop !== el.scrollTop) {
      el.scrollTop = scrollTop;
      setViewport({ top: el.scrollTop, height: el.clientHeight });
    }
  }, []);

  const rowElement = (key: NodeKey) => grid.current?.querySelector<HTMLElement>(`[role=row][data-key="${CSS.escape(key)}"]`) ?? null;

  /** Focuses the first of `keys` the tree has: at once when its row is made, else once the tree
   * has scrolled to it and made it. */
  const focusRow = useCallback((...keys: NodeKey[]) => {
    pendingFocus.current = keys;
    const key = keys.find((k) => indexOf.has(k));
    if (!key) return;
    reveal(indexOf.get(key)!);
    setFocusedKey(key);
    const el = rowElement(key);
    if (el) {
      pendingFocus.current = null;
      el.focus({ preventScroll: true });
    }
  }, [indexOf, reveal]);

  useLayoutEffect(() => {
    const want = pendingFocus.current;
    if (!want) return;
    if (want === "drop-indicator") {
      if (indicatorRef.current) {
        pendingFocus.current = null;
        indicatorRef.current.focus({ preventScroll: true });
      }
      return;
    }
    const key = want.find((k) => indexOf.has(k));
    if (!key) return;
    const el = rowElement(key);
    if (el) {
      pendingFocus.current = null;
      el.focus({ preventScroll: true });
    } else {
      pendingFocus.current = [key];
      reveal(indexOf.get(key)!);
      if (focusedKey !== key) setFocusedKey(key);
    }
  });

  const focusRowRef = useRef(focusRow);
  focusRowRef.current = focusRow;
  const indexRef = useRef(indexOf);
  indexRef.current = indexOf;

  /** Once `removal` has settled and the row of `key` is gone, the focus left on the page's body
   * goes to the next row that is not the removed row's child, else the one before, else the
   * tree. A focus the writer has taken elsewhere meanwhile stays there. */
  const whenRowLeaves = useCallback((key: NodeKey, removal: Promise<unknown>) => {
    const places = placesAfterRemoval(propsRef.current.rows, key);
    const watch = () => {
      const giveUpAt = performance.now() + REMOVAL_WAIT_MS;
      let frame = 0;
      let steady = 0;
      const step = () => {
        const active = document.activeElement;
        if (indexRef.current.has(key)) {
          // Not drawn away yet (or not removed at all: then its controls keep the focus).
          if (performance.now() < giveUpAt) requestAnimationFrame(step);
          return;
        }
        if (++frame > LEAVE_FRAMES) return;
        if (!active || active === document.body) {
          steady = 0;
          const place = places.find((k) => indexRef.current.has(k));
          if (place) focusRowRef.current(place);
          else grid.current?.focus({ preventScroll: true });
        } else if (grid.current?.contains(active)) {
          if (++steady >= STEADY_FRAMES) return;
        } else if (!active.closest("[role=menu], [role=dialog], [role=alertdialog]")) {
          return;
        }
        requestAnimationFrame(step);
      };
      requestAnimationFrame(step);
    };
    void removal.then(watch, watch);
  }, []);

  const texts = props.texts;
  const labelOf = (key: NodeKey) => rows[indexOf.get(key) ?? -1]?.label ?? "";

  // Keyboard drags: the places come from the core, asked once at the start.
  const startKeyboardDrag = useCallback((dragged: NodeKey) => {
    const started = document.activeElement;
    starting.current = true;
    void propsRef.current.dropPlaces(dragged, true).finally(() => { starting.current = false; }).then((places) => {
      // Given up if the focus went elsewhere meanwhile.
      if (document.activeElement !== started) return;
      const current = propsRef.current;
      const targets = placeDropTargets(current.rows, places, current.texts);
      const at = current.rows.findIndex((r) => r.key === dragged);
      if (targets.length === 0) return current.announce(current.texts.noPlaces(current.rows[at]?.label ?? ""));
      // The nearest place above the dragged row, else the first.
      let index = 0;
      targets.forEach((target, i) => { if (target.at <= at) index = i; });
      pendingFocus.current = "drop-indicator";
      reveal(Math.floor(targets[index].at));
      setKeyboardDrag({ dragged, targets, index, dropping: false });
      current.announce(current.texts.dragStarted(current.rows[at]?.label ?? ""));
    }, (error: unknown) => console.error("[Tree] Reading the drop places failed:", error));
  }, [reveal]);

  const dragRef = useRef<KeyboardDrag | null>(null);
  dragRef.current = keyboardDrag;
  /** Ends the keyboard drag. A drop keeps the focus on the indicator until the core has answered,
   * then gives it to the moved row (or, when that is not shown, its new parent's). */
  const endKeyboardDrag = (drop: boolean, refocus = true) => {
    const drag = dragRef.current;
    if (!drag || drag.dropping) return;
    const target = drag.targets[drag.index];
    if (!drop || !target) {
      dragRef.current = null;
      setKeyboardDrag(null);
      if (!refocus) return;
      propsRef.current.announce(texts.cancelled(labelOf(drag.dragged)));
      focusRow(drag.dragged);
      return;
    }
    const dropping = { ...drag, dropping: true };
    dragRef.current = dropping;
    setKeyboardDrag(dropping);
    // The core's store event comes before its answer, so the rows show the move by then.
    void propsRef.current.onDrop(drag.dragged, target.key, target.position).then((parent) => {
      dragRef.current = null;
      // Unless the writer has gone elsewhere meanwhile.
      const waited = document.activeElement === indicatorRef.current || document.activeElement === document.body;
      if (waited) pendingFocus.current = parent ? [drag.dragged, parent] : [drag.dragged];
      setKeyboardDrag(null);
    });
  };

  const onIndicatorKey = (e: KeyboardEvent<HTMLButtonElement>) => {
    e.stopPropagation();
    if (!keyboardDrag || keyboardDrag.dropping) {
      e.preventDefault();
      return;
    }
    const step = e.key === "ArrowDown" || (e.key === "Tab" && !e.shiftKey) ? 1 : e.key === "ArrowUp" || (e.key === "Tab" && e.shiftKey) ? -1 : 0;
    if (step) {
      e.preventDefault();
      const index = Math.min(keyboardDrag.targets.length - 1, Math.max(0, keyboardDrag.index + step));
      reveal(Math.floor(keyboardDrag.targets[index].at));
      setKeyboardDrag({ ...keyboardDrag, index });
    } else if (e.key === "Enter" || e.key === " ") {
      e.preventDefault();
      endKeyboardDrag(true);
    } else if (e.key === "Escape") {
      e.preventDefault();
      endKeyboardDrag(false);
    }
  };

  const pointer = usePointerDrag(scroller, propsRef);
  const pointerDrag = pointer.drag;

  const handlers = useMemo<RowHandlers>(() => ({
    props: propsRef,
    startKeyboardDrag,
    startPointer: pointer.start,
    takeClick: pointer.takeClick,
    whenRowLeaves,
  }), [startKeyboardDrag, pointer.start, pointer.takeClick, whenRowLeaves]);

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    const target = e.target as HTMLElement;
    const rowEl = target.closest<HTMLElement>("[role=row][data-key]");
    if (starting.current) {
      e.preventDefault();
      return;
    }
    if (!rowEl || keyboardDrag) return;
    const key = rowEl.dataset.key!;
    const i = indexOf.get(key);
    if (i === undefined) return;
    const row = rows[i];
    const onRow = target === rowEl;
    const go = (index: number) => {
      e.preventDefault();
      const next = rows[Math.max(0, Math.min(rows.length - 1, index))];
      if (next) focusRow(next.key);
    };
    const page = Math.max(1, Math.floor(viewport.height / ROW_HEIGHT) - 1);
    switch (e.key) {
      case "ArrowDown": return go(i + 1);
      case "ArrowUp": return go(i - 1);
      case "PageDown": return go(i + page);
      case "PageUp": return go(i - page);
      case "Home": if (onRow) go(0); return;
      case "End": if (onRow) go(rows.length - 1); return;
      case "ArrowRight": {
        e.preventDefault();
        const inside = rowFocusables(rowEl);
        if (onRow && row.expandable && !row.expanded) propsRef.current.onToggle(row);
        else if (onRow) inside[0]?.focus();
        else inside[inside.indexOf(target) + 1]?.focus();
        return;
      }
      case "ArrowLeft": {
        e.preventDefault();
        const inside = rowFocusables(rowEl);
        const at = inside.indexOf(target);
        if (!onRow) (at > 0 ? inside[at - 1] : rowEl).focus();
        else if (row.expandable && row.expanded) propsRef.current.onToggle(row);
        else if (row.parentKey) focusRow(row.parentKey);
        return;
      }
      case "Enter":
      case " ":
        if (!onRow) return;
        e.preventDefault();
        propsRef.current.onAction(row);
        return;
      case "Tab":
        // The row is the tree's one tab stop: Tab goes on from it (from a button inside it too),
        // Shift+Tab from the tree itself, which lies before every row.
        if (e.shiftKey) grid.current?.focus({ preventScroll: true });
        else if (!onRow) rowEl.focus({ preventScroll: true });
        return;
      default:
        if (onRow && e.key.length === 1 && !e.ctrlKey && !e.metaKey && !e.altKey && e.key !== " ") {
          const now = e.timeStamp;
          const text = (now - typeahead.current.at < 1000 ? typeahead.current.text : "") + e.key.toLocaleLowerCase();
          typeahead.current = { text, at: now };
          const order = [...rows.slice(i + (text.length === 1 ? 1 : 0)), ...rows.slice(0, i + (text.length === 1 ? 1 : 0))];
          const found = order.find((r) => r.label.toLocaleLowerCase().startsWith(text));
          if (found) {
            e.preventDefault();
            focusRow(found.key);
          }
        }
    }
  };

  /** The name tip of a row that has the keyboard's focus and whose name does not fit. */
  const showNameTip = (rowEl: HTMLElement) => {
    const labelEl = rowEl.querySelector<HTMLElement>(".pl-tree-label");
    if (!labelEl || !rowEl.matches(":focus-visible") || labelEl.scrollWidth <= labelEl.clientWidth) return setNameTip(null);
    const box = labelEl.getBoundingClientRect();
    const rowBox = rowEl.getBoundingClientRect();
    setNameTip({ key: rowEl.dataset.key!, text: labelEl.textContent ?? "", left: box.left, top: rowBox.bottom + 2, width: Math.max(box.width, 160) });
  };

  // The rows in view, and the focused row wherever it is (so the focus is not lost on scrolling).
  const first = Math.max(0, Math.floor(viewport.top / ROW_HEIGHT) - OVERSCAN);
  const last = Math.min(rows.length, Math.ceil((viewport.top + viewport.height) / ROW_HEIGHT) + OVERSCAN);
  const shown: number[] = [];
  const focusedIndex = tabKey !== null ? indexOf.get(tabKey) ?? -1 : -1;
  if (focusedIndex >= 0 && focusedIndex < first) shown.push(focusedIndex);
  for (let i = first; i < last; i++) shown.push(i);
  if (focusedIndex >= last) shown.push(focusedIndex);

  const draggedKey = keyboardDrag?.dragged ?? (pointerDrag?.active ? pointerDrag.row.key : null);
  const dropKey = keyboardDrag ? (keyboardDrag.targets[keyboardDrag.index]?.position === "on" ? keyboardDrag.targets[keyboardDrag.index].key : null)
    : pointerDrag?.target?.key ?? null;
  const indicator = keyboardDrag ? keyboardDrag.targets[keyboardDrag.index] : null;

  return (
    <Handlers.Provider value={handlers}>
      <div ref={scroller} className="pl-tree" data-drag-over={pointerDrag?.active && pointerDrag.over ? true : undefined}
        onScroll={(e) => {
          const el = e.currentTarget;
          setViewport({ top: el.scrollTop, height: el.clientHeight });
          if (nameTip) setNameTip(null);
        }}>
        <div ref={grid} role="treegrid" aria-label={label} aria-rowcount={rows.length} className="pl-tree-body" tabIndex={-1}
          style={{ height: rows.length * ROW_HEIGHT }} onKeyDown={onKeyDown}
          onFocus={(e) => {
            const rowEl = (e.target as HTMLElement).closest<HTMLElement>("[role=row][data-key]");
            if (rowEl && rowEl.dataset.key !== focusedKey) setFocusedKey(rowEl.dataset.key!);
            if (rowEl && e.target === rowEl) showNameTip(rowEl);
            else if (nameTip) setNameTip(null);
          }}
          onBlur={(e) => {
            if (nameTip && !grid.current?.contains(e.relatedTarget as Node | null)) setNameTip(null);
          }}>
          {shown.map((i) => {
            const row = rows[i];
            return <TreeRow key={row.key} row={row} index={i} tabbable={row.key === tabKey && !keyboardDrag}
              dragging={row.key === draggedKey} dropTarget={row.key === dropKey} texts={texts} />;
          })}
        </div>
        {/* The place a keyboard drag would drop at: a control beside the grid, not one of its rows. */}
        {indicator ? (
          <button ref={indicatorRef} type="button" className="pl-drop-indicator" data-position={indicator.position} aria-label={indicator.label}
            style={indicator.position === "on" ? { top: Math.floor(indicator.at) * ROW_HEIGHT, height: ROW_HEIGHT } : { top: indicator.at * ROW_HEIGHT - 1, height: 2 }}
            onKeyDown={onIndicatorKey} onBlur={() => endKeyboardDrag(false, false)} />
        ) : null}
      </div>
      {nameTip && nameTip.key === focusedKey ? createPortal(
        <div className="pl-tree-name-tip" dir="auto" aria-hidden="true" style={{ left: nameTip.left, top: nameTip.top, maxWidth: nameTip.width }}>{nameTip.text}</div>,
        document.body) : null}
      {pointerDrag?.active ? createPortal(
        <div className="pl-drag-preview pl-drag-floating" dir="auto" style={{ left: pointerDrag.x + 12, top: pointerDrag.y + 8 }} aria-hidden="true">{pointerDrag.row.label}</div>,
        document.body) : null}
    </Handlers.Provider>
  );
}
