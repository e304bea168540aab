#!/usr/bin/env bash
# Page load to the project tree's first frame and opening the 200-page script from its row, this
# build's penlore-web against another's (UI_TREE_AGAINST, default this build's) in one run,
# alternating (bench/ui_tree_compare.mjs).
# BENCH_SMOKE=1: one round of each.
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${PENLORE_BUILD_DIR:-build}
for exe in host/web/penlore-web bench/seed_workspace; do
  [ -x "$BUILD_DIR/$exe" ] || { echo "ui_tree_compare: $BUILD_DIR/$exe not built"; exit 77; }
done
if [ ! -d e2e/node_modules/playwright-core ]; then
  (cd e2e && npm ci --no-audit --no-fund --loglevel=error) || { echo "ui_tree_compare: playwright-core missing"; exit 77; }
fi
node bench/ui_tree_compare.mjs "$BUILD_DIR"
