#!/usr/bin/env bash
# Side by side: the sync procedures called through penlore-devserver's HTTP interface against
# the same procedures called inside PostgreSQL (the reference, no HTTP, no JSON transport),
# on a fresh database. Prints medians and the ratio (the cost of the HTTP layer).
# BENCH_SMOKE=1: two rounds of each.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${PENLORE_BUILD_DIR:-build}
devserver="$BUILD_DIR/backend/devserver/penlore-devserver"
if [ ! -x "$devserver" ]; then
  echo "build penlore-devserver first ($devserver not found)" >&2
  exit 77
fi
exec backend/tests/run_with_devserver.sh "$devserver" node bench/backend_bench.mjs
