// The order the sidebar shows for a moment after a drop, before the core's new lists arrive: the
// dragged row takes the index of the row it was dropped over, the others keep their order. It
// belongs to the list it was made from: once the store's items are replaced, they are shown.

export interface Identified {
  id: string;
}

/** `items` with `draggedId` moved to the index of `overId`; unchanged when either is missing. */
export function movedItems<T extends Identified>(items: readonly T[], draggedId: string, overId: string): readonly T[] {
  const from = items.findIndex((item) => item.id === draggedId);
  const to = items.findIndex((item) => item.id === overId);
  if (from < 0 || to < 0 || from === to) return items;
  const next = items.slice();
  const [dragged] = next.splice(from, 1);
  next.splice(to, 0, dragged);
  return next;
}

export interface OptimisticMove {
  /** The list the move was made on. */
  base: readonly Identified[];
  draggedId: string;
  overId: string;
}

/** What to show: the moved order while `items` is still the list it was made from, else `items`. */
export function displayedItems<T extends Identified>(items: readonly T[], move: OptimisticMove | null): readonly T[] {
  if (!move || move.base !== items) return items;
  return movedItems(items, move.draggedId, move.overId);
}
