// Dragging a scene row by its handle with the pointer: after 8 px it is a drag, the core is asked
// once where the scene may be dropped, a copy of the row follows the pointer up and down (never
// sideways), and the row under the pointer is the drop target when the core listed it. Escape or a
// cancelled pointer gives the drag up.

import { useCallback, useRef, useState, type PointerEvent as ReactPointerEvent, type RefObject } from "react";
import { dragStarted } from "../drag_gesture";

export interface SceneDragState {
  draggedId: string;
  active: boolean;
  /** The copy's box: the row's left and width, its top following the pointer. */
  left: number;
  width: number;
  top: number;
  overId: string | null;
}

export interface SceneDropRules {
  dropTargets(sceneId: string): Promise<{ id: string; index: number }[]>;
  drop(sceneId: string, overId: string): void;
}

export function useScenePointerDrag(list: RefObject<HTMLElement | null>, rules: RefObject<SceneDropRules>) {
  const [drag, setDrag] = useState<SceneDragState | null>(null);
  const current = useRef<SceneDragState | null>(null);

  const start = useCallback((draggedId: string, row: HTMLElement, e: ReactPointerEvent) => {
    if (e.button !== 0 || !e.isPrimary || current.current) return;
    e.preventDefault();
    // The handle keeps the pointer (and shows its grabbing cursor) until the drag ends: a cursor
    // set on the whole page would restyle every element of it at the start and at the drop.
    const handle = e.currentTarget as HTMLElement;
    handle.setPointerCapture?.(e.pointerId);
    const box = row.getBoundingClientRect();
    const startX = e.clientX;
    const startY = e.clientY;
    const grab = startY - box.top;
    const pointerId = e.pointerId;
    let allowed: Set<string> | null = null;
    const show = (next: SceneDragState | null) => {
      current.current = next;
      setDrag(next);
    };
    const overAt = (y: number, releasing: boolean): string | null => {
      const under = document.elementFromPoint(box.left + box.width / 2, y);
      const el = under && list.current?.contains(under) ? under.closest<HTMLElement>("[data-item-id]") : null;
      const id = el?.dataset.itemId ?? null;
      if (!id || id === draggedId) return null;
      return (allowed ? allowed.has(id) : releasing) ? id : null;
    };
    const move = (event: PointerEvent) => {
      if (event.pointerId !== pointerId) return;
      const now = current.current;
      if (!now && !dragStarted(startX, startY, event.clientX, event.clientY)) return;
      event.preventDefault();
      if (!now) {
        void rules.current?.dropTargets(draggedId).then((targets) => {
          allowed = new Set(targets.map((target) => target.id));
          const later = current.current;
          if (later) show({ ...later, overId: overAt(later.top + grab, false) });
        }, (error: unknown) => console.error("[Scenes] Reading the drop targets failed:", error));
      }
      show({ draggedId, active: true, left: box.left, width: box.width, top: event.clientY - grab, overId: overAt(event.clientY, false) });
    };
    const finish = (event: PointerEvent | null, drop: boolean) => {
      if (event && event.pointerId !== pointerId) return;
      window.removeEventListener("pointermove", move, true);
      window.removeEventListener("pointerup", up, true);
      window.removeEventListener("pointercancel", cancel, true);
      window.removeEventListener("keydown", escape, true);
      if (handle.hasPointerCapture?.(pointerId)) handle.releasePointerCapture(pointerId);
      const now = current.current;
      // Hit-tested before the drop changes anything, while the layout is still clean.
      const overId = now && drop && event ? overAt(event.clientY, true) : null;
      show(null);
      if (overId) rules.current?.drop(draggedId, overId);
    };
    const up = (event: PointerEvent) => finish(event, true);
    const cancel = (event: PointerEvent) => finish(event, false);
    const escape = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.preventDefault();
      event.stopPropagation();
      finish(null, false);
    };
    window.addEventListener("pointermove", move, true);
    window.addEventListener("pointerup", up, true);
    window.addEventListener("pointercancel", cancel, true);
    window.addEventListener("keydown", escape, true);
  }, [list, rules]);

  return { drag, start };
}
