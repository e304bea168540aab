#!/usr/bin/env bash
# Runs the benchmarks: every Google Benchmark executable (bench/*_bench.cpp) and every
# side-by-side script (bench/*.sh but this one), which print ratios against reference
# implementations run in the same run. The folder is the list: a script or a *_bench.cpp added to
# bench/ is a bench here and, through bench/CMakeLists.txt, a CTest test labelled "bench" (so a
# script's helpers go in a subfolder). Each honours BENCH_SMOKE=1 and ends with 77 when its
# programs are missing.
#   bench/run.sh [name...]     the named benches only (ui_tree, store_bench, ...), else all
#   BENCH_SMOKE=1              one short round of each, as the test run does
#   PENLORE_BENCH_NO_BUILD=1   runs what is built, without building first
# Figures are measurements and fail nothing; a bench that breaks makes the run end with 1
# (exit code 77 of a bench means its programs are missing: reported as skipped).
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${PENLORE_BUILD_DIR:-build}
export PENLORE_BUILD_DIR=$BUILD_DIR
if [ "${PENLORE_BENCH_NO_BUILD:-0}" != 1 ]; then
  bash scripts/build.sh >/dev/null || { echo "bench/run.sh: the build failed (bash scripts/build.sh)"; exit 1; }
fi
smoke=0
[ "${BENCH_SMOKE:-0}" = 1 ] && smoke=1

executables=() scripts=()
for source in bench/*_bench.cpp; do executables+=("$(basename "$source" .cpp)"); done
for script in bench/*.sh; do
  [ "$(basename "$script")" = run.sh ] || scripts+=("$(basename "$script" .sh)")
done

wanted() {
  [ ${#selected[@]} -eq 0 ] && return 0
  local s
  for s in "${selected[@]}"; do [ "$s" = "$1" ] && return 0; done
  return 1
}
selected=("$@")
for s in "${selected[@]}"; do
  [[ " ${executables[*]} ${scripts[*]} " == *" $s "* ]] || { echo "bench/run.sh: no bench named $s"; exit 2; }
done

failed=() skipped=()
report=$(mktemp)
trap 'rm -f "$report"' EXIT
record() {  # name status
  case $2 in
    0) ;;
    77) skipped+=("$1") ;;
    *) failed+=("$1") ;;
  esac
}

for name in "${executables[@]}"; do
  wanted "$name" || continue
  echo "== $name"
  exe="$BUILD_DIR/bench/$name"
  if [ ! -x "$exe" ]; then
    echo "$exe not built (Google Benchmark missing?)"
    record "$name" 77
    continue
  fi
  rounds=(--benchmark_repetitions=5 --benchmark_report_aggregates_only=true)
  [ $smoke = 1 ] && rounds=(--benchmark_min_time=0.001 --benchmark_repetitions=1)
  "$exe" "${rounds[@]}" | tee "$report"
  status=${PIPESTATUS[0]}
  # A benchmark that gives up (SkipWithError) still ends the executable with 0.
  [ "$status" -eq 0 ] && grep -q "ERROR OCCURRED" "$report" && status=1
  record "$name" "$status"
done
for name in "${scripts[@]}"; do
  wanted "$name" || continue
  echo "== $name"
  bash "bench/$name.sh"
  record "$name" $?
done

[ ${#skipped[@]} -eq 0 ] || echo "bench/run.sh: skipped (programs missing): ${skipped[*]}"
if [ ${#failed[@]} -gt 0 ]; then
  echo "bench/run.sh: broken: ${failed[*]}"
  exit 1
fi
# A single bench that was skipped says so to its caller (CTest reports it as skipped).
[ ${#selected[@]} -eq 1 ] && [ ${#skipped[@]} -eq 1 ] && exit 77
exit 0
