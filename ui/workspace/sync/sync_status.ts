// The sync status as the core last sent it: read once when a view first needs it, then kept by
// the core's "sync.status" events (sent while a user is signed in, and once on sign-out). Every
// view showing the indicator reads the same value.

import type { Api, SyncStatus } from "../../bridge/api";
import type { Bridge } from "../../bridge/bridge";
import { ValueStore, useValue } from "../value_store";
import { useServices } from "../services";

const feeds = new WeakMap<Bridge, ValueStore<SyncStatus | null>>();

/** The status store of this bridge, made and connected on first use. */
export function syncStatusFeed(bridge: Bridge, api: Api): ValueStore<SyncStatus | null> {
  let feed = feeds.get(bridge);
  if (feed) return feed;
  const made = new ValueStore<SyncStatus | null>(null);
  feeds.set(bridge, made);
  const read = () => api.syncStatus().then((status) => made.set(status), () => undefined);
  bridge.on("sync.status", (data) => made.set(data as SyncStatus));
  // Events sent while the socket was away are gone: ask again.
  bridge.on("bridge.reconnected", () => void read());
  void read();
  feed = made;
  return feed;
}

export function useSyncStatus(): SyncStatus | null {
  const { bridge, api } = useServices();
  return useValue(syncStatusFeed(bridge, api));
}
