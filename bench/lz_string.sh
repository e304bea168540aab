#!/usr/bin/env bash
# LZ-String side by side: our compressToUTF16/decompressFromUTF16 against the reference npm
# package under Node, on the same 100 KB and 1 MB stored documents. Prints medians and ratios.
# BENCH_SMOKE=1: one short round of each.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${PENLORE_BUILD_DIR:-build}
BENCH="$BUILD_DIR/bench/content_bench"
[ -x "$BENCH" ] || { echo "lz_string.sh: $BENCH not built"; exit 77; }
rounds=(--benchmark_repetitions=5)
[ "${BENCH_SMOKE:-0}" = 1 ] && rounds=(--benchmark_repetitions=1 --benchmark_min_time=0.001)
if [ ! -d bench/node/node_modules/lz-string ]; then
  (cd bench/node && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
PENLORE_LZ_DOC_DIR="$work" "$BENCH" --benchmark_filter='BM_(Compress|Decompress)' \
  "${rounds[@]}" --benchmark_report_aggregates_only=true \
  --benchmark_format=json >"$work/cpp.json" 2>"$work/cpp.err" || { cat "$work/cpp.err"; exit 1; }
node bench/node/lz_string_bench.js "$work" >"$work/node.txt"
node -e '
const fs = require("fs");
const cpp = JSON.parse(fs.readFileSync(process.argv[1] + "/cpp.json", "utf8"));
const ours = {};
for (const b of cpp.benchmarks) {
  if (b.aggregate_name !== "median") continue;
  const m = b.run_name.match(/BM_(Compress|Decompress)\w*\/(\d+)/);
  if (m) ours[m[1].toLowerCase() + "/" + m[2]] = b.real_time;  // milliseconds
}
const lines = fs.readFileSync(process.argv[1] + "/node.txt", "utf8").trim().split("\n");
console.log("operation/bytes          C++ median   Node lz-string 1.5.0   ratio");
for (const line of lines) {
  const [name, ms] = line.split(" ");
  const c = ours[name];
  if (c === undefined) continue;
  console.log(name.padEnd(24) + (c.toFixed(2) + " ms").padStart(11) +
              (Number(ms).toFixed(2) + " ms").padStart(23) + ("x" + (Number(ms) / c).toFixed(1)).padStart(8));
}' "$work"
