// The mirrors filled from app.stores: what a view that just connected needs (events sent before
// are gone). The page's first code asks at once, so the answer is there by the time the
// workspace's views are; the workspace's first ask takes that same answer instead of asking again.

import type { ToastEvent } from "../workspace/toast_queue";
import type { WorkspaceServices } from "../workspace/services";

const firstLoads = new WeakMap<WorkspaceServices, Promise<void>>();
const firstFills = new WeakMap<WorkspaceServices, Promise<void>>();

async function fillMirrors(services: WorkspaceServices): Promise<void> {
  let values: Record<string, unknown>;
  try {
    values = (await services.api.appStores()) ?? {};
  } catch (error) {
    console.error("[Init] Failed to read the stores:", error);
    return;
  }
  for (const [store, fields] of Object.entries(values)) {
    if (store === "Window") services.title.follow(fields);
    else if (store === "toasts" && Array.isArray(fields)) fields.forEach((toast) => services.toasts.show(toast as ToastEvent));
    else if (fields && typeof fields === "object") services.stores.apply(store, fields as Record<string, unknown>);
  }
}

/** Asks for the stores now; the next `loadStores` takes this answer. */
export function requestStoresEarly(services: WorkspaceServices): void {
  if (firstFills.has(services)) return;
  const fill = fillMirrors(services);
  firstLoads.set(services, fill);
  firstFills.set(services, fill);
}

/** Settles once the mirrors have been filled the first time (or that failed): the first thing drawn from the stores can be drawn then. */
export function whenStoresFilled(services: WorkspaceServices): Promise<void> {
  requestStoresEarly(services);
  return firstFills.get(services)!;
}

/** Fills the mirrors: from the early request the first time, else from a new one (after a reconnection). */
export function loadStores(services: WorkspaceServices): Promise<void> {
  const early = firstLoads.get(services);
  if (early) {
    firstLoads.delete(services);
    return early;
  }
  return fillMirrors(services);
}
