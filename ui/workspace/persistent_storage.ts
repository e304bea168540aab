// Web mode asks the browser to keep the page's storage (the offline cache) under pressure.

type StorageManagerLike = Pick<StorageManager, "persist" | "persisted" | "estimate">;

const megabytes = (bytes: number) => `${(bytes / 1024 / 1024).toFixed(2)} MB`;

async function reportUsage(storage: StorageManagerLike): Promise<void> {
  try {
    const { usage = 0, quota = 0 } = await storage.estimate();
    const share = quota > 0 ? (usage / quota) * 100 : 0;
    console.log("[Storage] Quota:", `usage ${megabytes(usage)}, quota ${megabytes(quota)}, available ${megabytes(quota - usage)}, used ${share.toFixed(2)}%`);
  } catch (error) {
    console.error("[Storage] Failed to get quota estimate:", error);
  }
}

export async function requestPersistentStorage(storage: Partial<StorageManagerLike> | undefined): Promise<void> {
  if (!storage || typeof storage.persist !== "function" || typeof storage.persisted !== "function") {
    console.log("[Storage] Persistent storage API not available");
    return;
  }
  const manager = storage as StorageManagerLike;
  try {
    if (await manager.persisted()) {
      console.log("[Storage] Already persisted");
      await reportUsage(manager);
      return;
    }
    const granted = await manager.persist();
    console.log(`[Storage] Persistence ${granted ? "granted" : "denied"}`);
    if (granted) await reportUsage(manager);
  } catch (error) {
    console.error("[Storage] Failed to request persistence:", error);
  }
}
