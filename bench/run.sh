#!/usr/bin/env bash
# Builds and runs every benchmark, then the side-by-side scripts (bench/*.sh) that print ratios
# against reference implementations. Results are measurements; nothing here fails a build.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh >/dev/null
BUILD_DIR=${PENLORE_BUILD_DIR:-build}
for exe in "$BUILD_DIR"/bench/*_bench; do
  [ -x "$exe" ] || continue
  echo "== $(basename "$exe")"
  "$exe" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true "$@"
done
for script in bench/*.sh; do
  [ "$(basename "$script")" = run.sh ] && continue
  echo "== $(basename "$script")"
  bash "$script"
done
