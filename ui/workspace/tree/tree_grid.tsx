// A tree grid of fixed-height rows that makes only the rows in view (and the focused one) and
// draws a row again only when its own fields change: a reorder or the open script's mark redraws
// the rows concerned, not the tree. One row holds the tab stop; arrows move between rows (Right
// opens, then enters the row's buttons; Left closes, then goes to the parent), Home and End,
// typing a name's first letters, Enter acts. Rows are dragged with the pointer (after 8 px, a
// floating label follows it and the drop lands on the row under it) or with the keyboard from
// their drag button (Enter starts, arrows or Tab walk the drop places, Enter drops, Escape cancels).

import { ChevronRight, FileText, Folder } from "lucide-react";
import { createContext, memo, useCallback, useContext, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent, type PointerEvent as ReactPointerEvent, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { dropTargets, type DropTarget, type DropTargetTexts } from "./drop_targets";
import { isButtonTarget, usePointerDrag, type DropRules } from "./pointer_drag";
import type { NodeKey } from "./tree_drops";
import { sameRow, type TreeRowData } from "./tree_rows";

export const ROW_HEIGHT = 28;
const OVERSCAN = 6;

export interface TreeTexts extends DropTargetTexts {
  expand: string;
  collapse: string;
  drag: (item: string) => string;
}

export interface TreeGridProps extends DropRules {
  label: string;
  rows: TreeRowData[];
  texts: TreeTexts;
  onAction(row: TreeRowData): void;
  onToggle(row: TreeRowData): void;
  /** A row's controls beside its name; `armed` once the row has been hovered or focused (until
   * then a row shows only what is always visible, which keeps a large tree quick to make). */
  renderActions(row: TreeRowData, armed: boolean): ReactNode;
}

interface RowHandlers {
  props: React.MutableRefObject<TreeGridProps>;
  startKeyboardDrag(key: NodeKey): void;
  startPointer(row: TreeRowData, event: ReactPointerEvent): void;
  takeClick(): boolean;
}
const Handlers = createContext<RowHandlers | null>(null);

const TreeRow = memo(function TreeRow({ row, index, tabbable, dragging, dropTarget, texts }: {
  row: TreeRowData; index: number; tabbable: boolean; dragging: boolean; dropTarget: boolean; texts: TreeTexts;
}) {
  const handlers = useContext(Handlers)!;
  const { renderActions } = handlers.props.current;
  const [armed, setArmed] = useState(false);
  const arm = () => { if (!armed) setArmed(true); };
  const icon = row.kind === "project" ? <Folder size={14} aria-hidden="true" /> : row.kind === "script" ? <FileText size={14} aria-hidden="true" /> : null;
  return (
    <div role="row" data-key={row.key} aria-level={row.level} aria-posinset={row.posinset} aria-setsize={row.setsize}
      aria-expanded={row.expandable ? row.expanded : undefined} aria-label={row.label} aria-current={row.active ? "page" : undefined}
      tabIndex={tabbable ? 0 : -1} translate="no" className="pl-tree-item" data-active={row.active || undefined}
      data-dragging={dragging || undefined} data-drop-target={dropTarget || undefined}
      style={{ top: index * ROW_HEIGHT, ["--tree-item-level" as string]: row.level }}
      onPointerEnter={arm} onFocus={arm}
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
        <span className="pl-tree-label">{row.label}</span>
        {row.badge ? <span className="pl-badge">{row.badge}</span> : null}
        {renderActions(row, armed)}
      </div>
    </div>
  );
}, (a, b) => a.index === b.index && a.texts === b.texts && a.tabbable === b.tabbable && a.dragging === b.dragging && a.dropTarget === b.dropTarget && sameRow(a.row, b.row));

interface KeyboardDrag {
  dragged: NodeKey;
  targets: DropTarget[];
  index: number;
}

/** The focusable elements inside a row, in order. */
const rowFocusables = (rowEl: Element) => [...rowEl.querySelectorAll<HTMLElement>("button, [role=button], a[href]")].filter((e) => !e.hasAttribute("disabled"));

export function TreeGrid(props: TreeGridProps) {
  const { rows, label } = props;
  const propsRef = useRef(props);
  propsRef.current = props;
  const scroller = useRef<HTMLDivElement>(null);
  const [viewport, setViewport] = useState({ top: 0, height: 900 });
  const [focusedKey, setFocusedKey] = useState<NodeKey | null>(null);
  const [keyboardDrag, setKeyboardDrag] = useState<KeyboardDrag | null>(null);
  const pendingFocus = useRef<NodeKey | "drop-indicator" | null>(null);
  const typeahead = useRef({ text: "", at: 0 });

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

  const focusRow = useCallback((key: NodeKey) => {
    const i = indexOf.get(key);
    if (i === undefined) return;
    reveal(i);
    setFocusedKey(key);
    const el = scroller.current?.querySelector<HTMLElement>(`[role=row][data-key="${CSS.escape(key)}"]`);
    if (el) el.focus({ preventScroll: true });
    else pendingFocus.current = key;
  }, [indexOf, reveal]);

  useLayoutEffect(() => {
    const want = pendingFocus.current;
    if (!want) return;
    const selector = want === "drop-indicator" ? ".pl-drop-indicator" : `[role=row][data-key="${CSS.escape(want)}"]`;
    const el = scroller.current?.querySelector<HTMLElement>(selector);
    if (el) {
      pendingFocus.current = null;
      el.focus({ preventScroll: true });
    }
  });

  // Keyboard drags.
  const startKeyboardDrag = useCallback((dragged: NodeKey) => {
    const current = propsRef.current;
    const targets = dropTargets(current.rows, (key, position) => current.canDrop(dragged, key, position, true), current.texts);
    if (targets.length === 0) return;
    const at = current.rows.findIndex((r) => r.key === dragged);
    // The nearest place above the dragged row, else the first.
    let index = 0;
    targets.forEach((target, i) => { if (target.at <= at) index = i; });
    pendingFocus.current = "drop-indicator";
    reveal(Math.floor(targets[index].at));
    setKeyboardDrag({ dragged, targets, index });
  }, [reveal]);

  const dragRef = useRef<KeyboardDrag | null>(null);
  dragRef.current = keyboardDrag;
  /** Ends the keyboard drag; the focus goes back to the dragged row unless it went elsewhere. */
  const endKeyboardDrag = (drop: boolean, refocus = true) => {
    const drag = dragRef.current;
    if (!drag) return;
    dragRef.current = null;
    const target = drag.targets[drag.index];
    setKeyboardDrag(null);
    if (drop && target) propsRef.current.onDrop(drag.dragged, target.key, target.position);
    if (!refocus) return;
    pendingFocus.current = drag.dragged;
    setFocusedKey(drag.dragged);
  };

  const onIndicatorKey = (e: KeyboardEvent<HTMLDivElement>) => {
    if (!keyboardDrag) return;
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
    e.stopPropagation();
  };

  const pointer = usePointerDrag(scroller, propsRef);
  const pointerDrag = pointer.drag;

  const handlers = useMemo<RowHandlers>(() => ({
    props: propsRef,
    startKeyboardDrag,
    startPointer: pointer.start,
    takeClick: pointer.takeClick,
  }), [startKeyboardDrag, pointer.start, pointer.takeClick]);

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    const target = e.target as HTMLElement;
    const rowEl = target.closest<HTMLElement>("[role=row][data-key]");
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
      case "Tab": {
        // Tab leaves the tree: forwards from its last tab stop, backwards from the tree itself.
        if (e.shiftKey) scroller.current?.focus({ preventScroll: true });
        else {
          const stops = [...scroller.current!.querySelectorAll<HTMLElement>("[tabindex]:not([tabindex='-1']), button:not([tabindex='-1'])")];
          const lastStop = stops[stops.length - 1];
          if (lastStop && lastStop !== target) lastStop.focus({ preventScroll: true });
        }
        return;
      }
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
      <div ref={scroller} role="treegrid" aria-label={label} className="pl-tree" tabIndex={-1} onKeyDown={onKeyDown}
        data-drag-over={pointerDrag?.active && pointerDrag.over ? true : undefined}
        onScroll={(e) => { const el = e.currentTarget; setViewport({ top: el.scrollTop, height: el.clientHeight }); }}
        onFocus={(e) => {
          const rowEl = (e.target as HTMLElement).closest<HTMLElement>("[role=row][data-key]");
          if (rowEl && rowEl.dataset.key !== focusedKey) setFocusedKey(rowEl.dataset.key!);
        }}>
        <div className="pl-tree-body" role="presentation" style={{ height: rows.length * ROW_HEIGHT }}>
          {shown.map((i) => {
            const row = rows[i];
            return <TreeRow key={row.key} row={row} index={i} tabbable={row.key === tabKey && !keyboardDrag}
              dragging={row.key === draggedKey} dropTarget={row.key === dropKey} texts={props.texts} />;
          })}
          {indicator ? (
            <div role="row" key="drop-indicator" tabIndex={0} className="pl-drop-indicator" data-position={indicator.position} aria-label={indicator.label}
              style={indicator.position === "on" ? { top: Math.floor(indicator.at) * ROW_HEIGHT, height: ROW_HEIGHT } : { top: indicator.at * ROW_HEIGHT - 1, height: 2 }}
              onKeyDown={onIndicatorKey} onBlur={() => endKeyboardDrag(false, false)}>
              <div role="gridcell" />
            </div>
          ) : null}
        </div>
      </div>
      {pointerDrag?.active ? createPortal(
        <div className="pl-drag-preview pl-drag-floating" style={{ left: pointerDrag.x + 12, top: pointerDrag.y + 8 }} aria-hidden="true">{pointerDrag.row.label}</div>,
        document.body) : null}
    </Handlers.Provider>
  );
}
