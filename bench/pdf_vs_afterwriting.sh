#!/usr/bin/env bash
# Side by side, as whole processes on the same generated screenplay of about 120 pages:
#   penlore-cli convert script.fountain script.pdf
#   afterwriting --source script.fountain --pdf out.pdf --overwrite   (npm package, installed here)
# Prints the median wall time of each over RUNS runs and the ratio. A measurement, never a gate.
# BENCH_SMOKE=1: one run of each.
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${PENLORE_BUILD_DIR:-build}
CLI=$BUILD_DIR/cli/penlore-cli
RUNS=${RUNS:-7}
[ "${BENCH_SMOKE:-0}" = 1 ] && RUNS=1
AW_DIR=bench/node-aw
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

if [ ! -x "$CLI" ]; then
  echo "penlore-cli not built at $CLI" >&2
  exit 77
fi

python3 - "$WORK/script.fountain" <<'PY'
import random, sys
random.seed(7)
words = "the rain keeps falling on old roofs while anna waits for a train that never comes tonight again".split()
names = ["ANNA", "BO", "CY", "DEE"]
def sentence(n):
    return " ".join(random.choice(words) for _ in range(n)).capitalize() + "."
out = ["Title: Generated Night", "Credit: Written by", "Author: Bench", "", ""]
for scene in range(153):
    out += [f"INT. STATION {scene % 40} - NIGHT", "", sentence(45), ""]
    for s in range(4):
        out.append(names[(scene + s) % 4])
        if s == 1:
            out.append("(quietly)")
        out += [sentence(28), ""]
    out += [sentence(40), "", "CUT TO:", ""]
open(sys.argv[1], "w").write("\n".join(out))
PY

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
time_runs() {  # command...
  for _ in $(seq "$RUNS"); do
    local start end
    start=$(now_ms)
    "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; return 1; }
    end=$(now_ms)
    echo $((end - start))
  done
}

ours=$(time_runs "$CLI" convert "$WORK/script.fountain" "$WORK/ours.pdf" | median)
[ -n "$ours" ] && [ -s "$WORK/ours.pdf" ] || { echo "penlore-cli convert failed" >&2; exit 1; }
pages=$(pdfinfo "$WORK/ours.pdf" 2>/dev/null | awk '/^Pages:/ { print $2 }')
echo "penlore-cli convert: median ${ours} ms over $RUNS runs ($pages PDF pages)"

if [ ! -x "$AW_DIR/node_modules/.bin/afterwriting" ]; then
  mkdir -p "$AW_DIR"
  echo '*' > "$AW_DIR/.gitignore"
  npm install --prefix "$AW_DIR" --no-audit --no-fund --loglevel=error afterwriting >/dev/null 2>&1 ||
    { echo "afterwriting could not be installed; only our figure is given" >&2; exit 0; }
fi
AW="$AW_DIR/node_modules/.bin/afterwriting"
theirs=$(cd "$WORK" && time_runs "$OLDPWD/$AW" --source script.fountain --pdf out.pdf --overwrite | median)
echo "afterwriting:        median ${theirs} ms over $RUNS runs"
awk -v a="$theirs" -v b="$ours" 'BEGIN { if (b > 0) printf "ratio (afterwriting / penlore-cli): %.1fx\n", a / b }'
