// Waiting in browser tests for something the page or the server does in its own time, and
// reading what the server stored.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { join } from "node:path";

/** Polls `check` (sync or async) every 100 ms until it gives a truthy value, which is returned. */
export async function until(what, check, timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) assert.fail(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

/** The stored preferences record of the anonymous user in a data folder, or null. */
export function storedPreferences(dataDir) {
  const file = join(dataDir, "vozozavez.db");
  if (!existsSync(file)) return null;
  const out = execFileSync("sqlite3", ["-json", `file:${file}?mode=ro`, "SELECT doc FROM user_preferences WHERE deleted = 0"], { encoding: "utf8" });
  const rows = out.trim() ? JSON.parse(out) : [];
  return rows.length ? JSON.parse(rows[0].doc) : null;
}
