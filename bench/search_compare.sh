#!/usr/bin/env bash
# Search over 100 scripts of 120 pages side by side with a plain substring scan of the same stored
# texts, in the same run (bench/search_bench.cpp): medians of three repetitions and each one's
# ratio to the plain scan. BENCH_SMOKE=1: one short round.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${PENLORE_BUILD_DIR:-build}
BENCH="$BUILD_DIR/bench/search_bench"
[ -x "$BENCH" ] || { echo "search_compare.sh: $BENCH not built"; exit 77; }
rounds=(--benchmark_repetitions=3)
[ "${BENCH_SMOKE:-0}" = 1 ] && rounds=(--benchmark_repetitions=1)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$BENCH" "${rounds[@]}" --benchmark_format=json >"$work/search.json" 2>"$work/search.err" ||
  { tail -20 "$work/search.err"; exit 1; }
node -e '
const fs = require("fs");
const runs = JSON.parse(fs.readFileSync(process.argv[1], "utf8")).benchmarks;
const times = {};
for (const b of runs) {
  if (b.error_occurred) { console.error(b.run_name + ": " + b.error_message); process.exit(1); }
  if (b.run_type !== "iteration") continue;
  const name = b.run_name.split("/")[0].replace(/^BM_/, "");
  (times[name] ??= []).push(b.real_time);
}
const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
const plain = times.PlainSubstringScan;
if (!plain) { console.error("no plain scan measured"); process.exit(1); }
const reference = median(plain);
console.log("search (ms, median)                 time    / plain scan");
for (const [name, xs] of Object.entries(times)) {
  const m = median(xs);
  console.log(name.padEnd(32) + m.toFixed(2).padStart(9) + ("x" + (m / reference).toFixed(2)).padStart(14));
}' "$work/search.json"
