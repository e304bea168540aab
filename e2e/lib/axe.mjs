// axe-core audits in the browser tests: the engine from e2e/node_modules is put into the page
// and run over the whole document; what counts is a violation of impact serious or critical.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";

// Evaluated rather than added as a script tag, which the page's content-security policy refuses.
const axeSource = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");
export const BLOCKING_IMPACTS = ["serious", "critical"];

/**
 * The serious and critical violations on the page as it is now, one line each:
 * "rule (impact): help — the elements' selectors and axe's summary of what fails".
 */
export async function auditPage(page) {
  if (!(await page.evaluate(() => typeof window.axe === "object"))) await page.evaluate(axeSource);
  const violations = await page.evaluate(async () => {
    const result = await window.axe.run(document, { resultTypes: ["violations"] });
    return result.violations.map((v) => ({
      id: v.id, impact: v.impact, help: v.help,
      nodes: v.nodes.map((n) => ({ target: n.target.join(" "), summary: n.failureSummary?.split("\n").slice(1).join(" ").trim() ?? "" })),
    }));
  });
  return violations
    .filter((v) => BLOCKING_IMPACTS.includes(v.impact))
    .map((v) => `${v.id} (${v.impact}): ${v.help} — ${v.nodes.map((n) => `${n.target} [${n.summary}]`).join("; ")}`);
}
