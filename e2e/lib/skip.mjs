// A browser story that cannot run here (no penlore-web, no chromium) must not read as passed.
// Its tests are skipped with the reason, and the file then ends with SKIP_EXIT_CODE, which CTest
// is told (SKIP_RETURN_CODE) to report as skipped; a failed test still ends it with 1.
import { existsSync } from "node:fs";

export const SKIP_EXIT_CODE = 77;

/** The reason the programs in `paths` ({ name: path }) cannot be used, or false when all are there. */
export function missingProgram(paths) {
  const missing = Object.entries(paths).filter(([, path]) => !path || !existsSync(path)).map(([name]) => name);
  return missing.length ? `${missing.join(" and ")} ${missing.length > 1 ? "are" : "is"} not available` : false;
}

let marked = false;
/** Ends this file with SKIP_EXIT_CODE once its tests are done, unless one of them failed. */
export function endAsSkipped(reason) {
  console.log(`# SKIP ${reason}`);
  if (marked) return;
  marked = true;
  process.on("exit", () => {
    if (!process.exitCode) process.exitCode = SKIP_EXIT_CODE;
  });
}

/** Ends this file at once as skipped: for a file none of whose tests can run. */
export function skipFile(reason) {
  console.log(`# SKIP ${reason}`);
  process.exit(SKIP_EXIT_CODE);
}
