// A browser story whose programs are missing ends with the skip code (CTest's SKIP_RETURN_CODE),
// so it is reported as skipped, never as passed; the tests it could not run are named as skipped.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { SKIP_EXIT_CODE } from "./lib/skip.mjs";

const here = dirname(fileURLToPath(import.meta.url));

function run(file, env) {
  const { PENLORE_WEB, PENLORE_DEVSERVER, PENLORE_CHROMIUM, ...rest } = process.env;
  return spawnSync(process.execPath, [join(here, file)], { env: { ...rest, ...env }, encoding: "utf8", timeout: 60000 });
}

test("a story without its programs ends as skipped, saying why", () => {
  const cases = [
    ["web_theme.test.mjs", {}, /penlore-web is not available/],
    ["web_theme.test.mjs", { PENLORE_WEB: process.execPath, PENLORE_CHROMIUM: "/nonexistent/chromium" }, /chromium is not available/],
    ["web_account.test.mjs", { PENLORE_WEB: process.execPath }, /penlore-devserver is not available/],
    ["offline_worker.test.mjs", { PENLORE_CHROMIUM: "/nonexistent/chromium" }, /penlore-web and chromium are not available/],
    ["editor_harness.test.mjs", { PENLORE_UI_HARNESS_DIR: here, PENLORE_CHROMIUM: "/nonexistent/chromium" }, /chromium is not available/],
  ];
  for (const [file, env, reason] of cases) {
    const result = run(file, env);
    const where = `${file} ${JSON.stringify(env)}:\n${result.stdout}${result.stderr}`;
    assert.equal(result.status, SKIP_EXIT_CODE, where);
    assert.match(result.stdout, reason, where);
    assert.doesNotMatch(result.stdout, /^# pass [1-9]/m, where);
  }
});
