// The stored document of a data folder's one script, and what penlore-cli says of it: how the
// stories compare the page with the core's own reading of the stored content.

import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";

const require = createRequire(import.meta.url);
const { decompressFromUTF16 } = require("lz-string");

/** The stored document of the one script in the data folder (decompressed), or null. */
export function storedDocument(dataDir) {
  const file = join(dataDir, "vozozavez.db");
  if (!existsSync(file)) return null;
  const out = execFileSync("sqlite3", ["-json", `file:${file}?mode=ro`, "SELECT doc FROM scripts WHERE deleted = 0"], { encoding: "utf8" });
  const rows = out.trim() ? JSON.parse(out) : [];
  if (rows.length !== 1) return null;
  const record = JSON.parse(rows[0].doc);
  return record.isCompressed ? decompressFromUTF16(record.content ?? "") : record.content ?? null;
}

/** `penlore-cli <command> DOC` of a stored document, parsed from its JSON output. */
export function cliOnDocument(cli, command, content) {
  const dir = mkdtempSync(join(tmpdir(), `penlore-${command}-`));
  try {
    writeFileSync(join(dir, "doc.json"), content);
    return JSON.parse(execFileSync(cli, [command, join(dir, "doc.json")], { encoding: "utf8" }));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}
