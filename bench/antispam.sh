#!/usr/bin/env bash
# The feedback form's anti-spam squarings side by side on one 2048-bit challenge: our solver,
# raw GMP mpz squaring (x = x² mod N in a loop) and JavaScript BigInt under Node, in the same
# run; and the main loop's longest gap while the solver runs on its worker thread (a frame is
# 16 ms). Prints medians and ratios. BENCH_SMOKE=1: one short round of each.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${PENLORE_BUILD_DIR:-build}
BENCH="$BUILD_DIR/bench/antispam_bench"
[ -x "$BENCH" ] || { echo "antispam.sh: $BENCH not built"; exit 77; }
command -v node >/dev/null || { echo "antispam.sh: node is missing"; exit 77; }
rounds=(--benchmark_repetitions=5)
node_rounds=5
if [ "${BENCH_SMOKE:-0}" = 1 ]; then
  rounds=(--benchmark_repetitions=1 --benchmark_min_time=0.001)
  node_rounds=1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
PENLORE_ANTISPAM_CHALLENGE_FILE="$work/challenge.txt" "$BENCH" "${rounds[@]}" \
  --benchmark_report_aggregates_only=true --benchmark_format=json >"$work/cpp.json" 2>"$work/cpp.err" ||
  { cat "$work/cpp.err"; exit 1; }
node bench/node/antispam_bigint.mjs "$work/challenge.txt" "$node_rounds" >"$work/node.txt"
node -e '
const fs = require("fs");
const dir = process.argv[1];
const cpp = JSON.parse(fs.readFileSync(dir + "/cpp.json", "utf8"));
const median = (name) => {
  const runs = cpp.benchmarks.filter((b) => b.run_name.startsWith(name));
  const b = runs.find((r) => r.aggregate_name === "median") ?? runs[0];
  if (!b) throw new Error("no result for " + name);
  return b;
};
const solver = median("BM_SundialSolver").real_time;
const raw = median("BM_RawMpzSquaring").real_time;
const loop = median("BM_MainLoopWhileSolving");
const bigint = Number(fs.readFileSync(dir + "/node.txt", "utf8").trim().split(" ")[1]);
const squarings = median("BM_SundialSolver").squarings;
console.log(`anti-spam challenge: 2048-bit modulus, ${squarings} squarings (medians)`);
console.log("                              median    vs raw GMP");
console.log("solver (services/)      " + (solver.toFixed(1) + " ms").padStart(12) + ("x" + (solver / raw).toFixed(2)).padStart(13));
console.log("raw GMP mpz squaring    " + (raw.toFixed(1) + " ms").padStart(12) + "x1.00".padStart(13));
console.log("JavaScript BigInt       " + (bigint.toFixed(1) + " ms").padStart(12) + ("x" + (bigint / raw).toFixed(2)).padStart(13));
console.log(`solver vs BigInt: ${(bigint / solver).toFixed(1)}x faster; raw GMP vs BigInt: ${(bigint / raw).toFixed(1)}x`);
console.log(`main loop while solving: longest gap ${loop.max_loop_gap_ms.toFixed(2)} ms (a frame: 16 ms)`);
' "$work"
