// The sidebar's list of scene and outline rows, in the order the core sends, each followed by a
// separator, as a grid of one tab stop. Up and Down move between rows, Left and Right between a
// row and its controls; Enter on a scene goes to it, as a double click does. A scene is moved by dragging its handle (pointer), or from the handle with the keyboard:
// Enter starts, Up and Down walk the places the core allows, Enter drops, Escape cancels. On a
// drop the row takes its new place at once until the core's new list arrives. The list holds one
// picker popover (from a row's strip, or the row's context menu) and one tooltip for all its rows.

import { Fragment, useCallback, useEffect, useMemo, useRef, useState, type CSSProperties, type KeyboardEvent } from "react";
import { createPortal } from "react-dom";
import { Dialog, Popover, Separator } from "react-aria-components";
import type { SceneSidebarItem } from "../../bridge/api";
import { useAnnouncer } from "../live_announcer";
import { useServices } from "../services";
import { ColorPicker } from "./color_picker";
import { displayedItems, type OptimisticMove } from "./optimistic_order";
import { useScenePointerDrag, type SceneDropRules } from "./scene_pointer_drag";
import { itemLabel, SceneRow, type RowHandlers } from "./scene_rows";
import { useSceneTexts } from "./scene_texts";
import { useRowsDrawn } from "./first_rows";
import { useSharedTooltip } from "./shared_tooltip";
import { RegenerateMenuItem } from "../assistant/assistant_entry_points";
import { useAssistantBusy } from "../assistant/assistant_state";

interface KeyboardDrag {
  draggedId: string;
  targets: { id: string; index: number }[];
  at: number;
}

export function SceneList({ items, activeSceneId, showNotes, sceneCount }: {
  items: readonly SceneSidebarItem[]; activeSceneId: string | null; showNotes: boolean; sceneCount: number;
}) {
  const texts = useSceneTexts();
  const { api, editorCommands } = useServices();
  const assistantBusy = useAssistantBusy();
  const { announce, region } = useAnnouncer();
  const listRef = useRef<HTMLDivElement>(null);
  const [move, setMove] = useState<OptimisticMove | null>(null);
  const shown = displayedItems(items, move);
  const drawn = useRowsDrawn(shown.length);
  const [focusedId, setFocusedId] = useState<string | null>(null);
  const [keyboardDrag, setKeyboardDrag] = useState<KeyboardDrag | null>(null);
  // The open picker: beside a row's strip alone, or under the row with the row's other actions.
  const [menu, setMenu] = useState<{ item: SceneSidebarItem; anchor: HTMLElement; from: "strip" | "row" } | null>(null);
  const tooltip = useSharedTooltip(listRef);
  const tabId = shown.some((item) => item.id === focusedId) ? focusedId : shown[0]?.id ?? null;

  const current = useRef({ shown, items, texts, keyboardDrag, sceneCount });
  current.current = { shown, items, texts, keyboardDrag, sceneCount };

  const rowElement = (id: string) => listRef.current?.querySelector<HTMLElement>(`[data-item-id="${CSS.escape(id)}"]`) ?? null;
  const labelOf = (id: string) => {
    const item = current.current.shown.find((i) => i.id === id);
    return item ? itemLabel(item, current.current.texts) : "";
  };

  /** The drop: the row moves at once, then the core moves the scene. */
  const drop = useCallback((draggedId: string, overId: string): Promise<void> => {
    const label = labelOf(draggedId);
    setMove({ base: current.current.items, draggedId, overId });
    return api.scenesReorder(draggedId, overId).then((answer) => {
      if (answer.moved && answer.toIndex !== null) return announce(current.current.texts.moved(label, answer.toIndex + 1, current.current.sceneCount));
      // Nothing moved, so no new list comes to replace the optimistic one.
      setMove(null);
      announce(current.current.texts.notMoved(label));
    }, () => {
      setMove(null);
      announce(current.current.texts.failed(label));
    });
  // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [api, announce]);

  const rules = useRef<SceneDropRules>({ dropTargets: (id) => api.scenesDropTargets(id), drop: (a, b) => void drop(a, b) });
  rules.current = { dropTargets: (id) => api.scenesDropTargets(id), drop: (a, b) => void drop(a, b) };
  const pointer = useScenePointerDrag(listRef, rules);

  // While scroll sync is on (activeSceneId is null otherwise) the active row is kept in view.
  useEffect(() => {
    if (activeSceneId) rowElement(activeSceneId)?.scrollIntoView({ block: "nearest", behavior: "smooth" });
  // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [activeSceneId, drawn === shown.length]);

  const focusRow = (id: string) => requestAnimationFrame(() => rowElement(id)?.focus());

  const endKeyboardDrag = (dropIt: boolean) => {
    const drag = current.current.keyboardDrag;
    if (!drag) return;
    setKeyboardDrag(null);
    const target = drag.targets[drag.at];
    if (dropIt && target) void drop(drag.draggedId, target.id).finally(() => focusRow(drag.draggedId));
    else {
      announce(current.current.texts.cancelled(labelOf(drag.draggedId)));
      focusRow(drag.draggedId);
    }
  };

  const placeLabel = (drag: KeyboardDrag, at: number) => {
    const target = drag.targets[at];
    const from = current.current.shown.findIndex((i) => i.id === drag.draggedId);
    const label = labelOf(target.id);
    return target.index < from ? current.current.texts.placeBefore(label) : current.current.texts.placeAfter(label);
  };

  const handlers = useMemo<RowHandlers>(() => ({
    chooseColor: (item, color) => {
      setMenu(null);
      void api.scenesSetColor(item.kind, item.id, color).catch(() => undefined);
    },
    navigate: (item) => void editorCommands.scrollToScene(item.id),
    openMenu: (item, row) => setMenu({ item, anchor: row, from: "row" }),
    openPicker: (item, strip) => setMenu({ item, anchor: strip, from: "strip" }),
    regenerate: (item) => void api.aiOpenRegenerateDialog(item.id),
    focused: (item) => setFocusedId(item.id),
    rowKey: (item, e) => {
      // Left and Right go between the row and its controls; the other keys are the row's.
      const stops = [e.currentTarget, ...e.currentTarget.querySelectorAll<HTMLElement>(".pl-scene-strip, .pl-scene-regenerate:not([disabled]), .pl-scene-handle")];
      const at = stops.indexOf(e.target as HTMLElement);
      if (at < 0) return;
      if (e.key === "ArrowRight" || e.key === "ArrowLeft") {
        e.preventDefault();
        stops[Math.max(0, Math.min(stops.length - 1, at + (e.key === "ArrowRight" ? 1 : -1)))].focus();
        return;
      }
      if (at > 0 && e.key !== "ArrowUp" && e.key !== "ArrowDown") return;
      const list = current.current.shown;
      const i = list.findIndex((x) => x.id === item.id);
      const go = (j: number) => {
        const next = list[Math.max(0, Math.min(list.length - 1, j))];
        if (next) rowElement(next.id)?.focus();
      };
      if (e.key === "ArrowDown") { e.preventDefault(); go(i + 1); }
      else if (e.key === "ArrowUp") { e.preventDefault(); go(i - 1); }
      else if (e.key === "Home") { e.preventDefault(); go(0); }
      else if (e.key === "End") { e.preventDefault(); go(list.length - 1); }
      else if (e.key === "Enter" && item.kind === "scene") { e.preventDefault(); void editorCommands.scrollToScene(item.id); }
      else if (e.key === "ContextMenu" || (e.key === "F10" && e.shiftKey)) { e.preventDefault(); setMenu({ item, anchor: e.currentTarget, from: "row" }); }
    },
    handlePointer: (item, e) => {
      const row = (e.currentTarget as HTMLElement).closest<HTMLElement>("[data-item-id]");
      if (row) pointer.start(item.id, row, e);
    },
    handleKey: (item, e: KeyboardEvent<HTMLButtonElement>) => {
      const drag = current.current.keyboardDrag;
      if (!drag) {
        if (e.key !== "Enter" && e.key !== " ") return;
        e.preventDefault();
        e.stopPropagation();
        const label = labelOf(item.id);
        void api.scenesDropTargets(item.id).then((targets) => {
          if (targets.length === 0) return announce(current.current.texts.noPlaces(label));
          const from = current.current.shown.findIndex((i) => i.id === item.id);
          // The nearest place above the row, else the first below it.
          let at = 0;
          targets.forEach((target, j) => { if (target.index < from) at = j; });
          const next = { draggedId: item.id, targets, at };
          setKeyboardDrag(next);
          announce(`${current.current.texts.dragStarted(label)} ${placeLabel(next, at)}`);
        }, () => announce(current.current.texts.failed(label)));
        return;
      }
      e.stopPropagation();
      if (e.key === "ArrowDown" || e.key === "ArrowUp") {
        e.preventDefault();
        const at = Math.max(0, Math.min(drag.targets.length - 1, drag.at + (e.key === "ArrowDown" ? 1 : -1)));
        setKeyboardDrag({ ...drag, at });
        rowElement(drag.targets[at].id)?.scrollIntoView({ block: "nearest" });
        announce(placeLabel(drag, at));
      } else if (e.key === "Enter" || e.key === " ") {
        e.preventDefault();
        endKeyboardDrag(true);
      } else if (e.key === "Escape") {
        e.preventDefault();
        endKeyboardDrag(false);
      } else if (e.key === "Tab") {
        endKeyboardDrag(false);
      }
    },
  // eslint-disable-next-line react-hooks/exhaustive-deps
  }), [api, editorCommands, announce, pointer.start]);

  const pointerDrag = pointer.drag;
  const draggedId = keyboardDrag?.draggedId ?? pointerDrag?.draggedId ?? null;
  const dropId = keyboardDrag ? keyboardDrag.targets[keyboardDrag.at]?.id ?? null : pointerDrag?.overId ?? null;
  const draggedItem = pointerDrag ? shown.find((i) => i.id === pointerDrag.draggedId) : undefined;
  // The picker shows the row as the core last sent it (its colour chosen meanwhile, say).
  const menuItem = menu ? shown.find((i) => i.id === menu.item.id) ?? menu.item : null;

  return (
    <>
      <div ref={listRef} role="grid" aria-label={texts.list} aria-rowcount={shown.length} className="pl-scene-list"
        onBlur={(e) => {
          if (keyboardDrag && !listRef.current?.contains(e.relatedTarget as Node | null)) endKeyboardDrag(false);
        }}>
        {shown.slice(0, drawn).map((item) => (
          <Fragment key={item.id}>
            <SceneRow item={item} texts={texts} handlers={handlers} assistantBusy={assistantBusy} tabbable={item.id === tabId && !keyboardDrag || item.id === keyboardDrag?.draggedId}
              active={item.id === activeSceneId} dragging={item.id === draggedId} dropTarget={item.id === dropId} showNotes={showNotes}
              pickerOpen={menu?.from === "strip" && menu.item.id === item.id} />
            <div className="pl-scene-separator" aria-hidden="true" />
          </Fragment>
        ))}
        {drawn < shown.length ? <div className="pl-scene-rows-pending" aria-hidden="true" style={{ "--pl-rows-pending": shown.length - drawn } as CSSProperties} /> : null}
      </div>
      {region}
      {pointerDrag && draggedItem ? createPortal(
        <div className="pl-scene-drag-copy" aria-hidden="true" inert style={{ left: pointerDrag.left, top: pointerDrag.top, width: pointerDrag.width }}>
          <SceneRow item={draggedItem} texts={texts} handlers={handlers} tabbable={false} active={false} dragging={false} dropTarget={false} showNotes={showNotes} />
        </div>, document.body) : null}
      {tooltip}
      {menu && menuItem ? (
        <Popover className="pl-popover pl-color-popover" triggerRef={{ current: menu.anchor }} isOpen
          placement={menu.from === "strip" ? "end top" : "bottom start"} offset={menu.from === "strip" ? 4 : 8}
          onOpenChange={(open) => {
            if (open) return;
            const { anchor, item } = menu;
            setMenu(null);
            requestAnimationFrame(() => (anchor.isConnected ? anchor : rowElement(item.id))?.focus());
          }}>
          <Dialog className="pl-color-dialog" aria-label={menuItem.kind === "scene" ? texts.sceneColor : texts.outlineColor}>
            <ColorPicker title={menuItem.kind === "scene" ? texts.sceneColor : texts.outlineColor} current={menuItem.color}
              onChoose={(color) => handlers.chooseColor(menuItem, color)} />
            {menu.from === "row" ? <Separator className="pl-menu-separator" /> : null}
            {menu.from === "row" && menuItem.kind === "scene" ? <RegenerateMenuItem sceneId={menuItem.id} onChosen={() => setMenu(null)} /> : null}
          </Dialog>
        </Popover>
      ) : null}
    </>
  );
}

