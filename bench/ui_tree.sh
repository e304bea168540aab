#!/usr/bin/env bash
# The project tree of a large seeded workspace in chromium against penlore-web: page load, tree
# reload, a keyboard reorder and opening a 200-page script, each as median and p90 against its goal.
# BENCH_SMOKE=1: one measured round of each.
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${PENLORE_BUILD_DIR:-build}
for exe in host/web/penlore-web bench/seed_workspace; do
  [ -x "$BUILD_DIR/$exe" ] || { echo "ui_tree: $BUILD_DIR/$exe not built"; exit 77; }
done
if [ ! -d e2e/node_modules/playwright-core ]; then
  (cd e2e && npm ci --no-audit --no-fund --loglevel=error) || { echo "ui_tree: playwright-core missing"; exit 77; }
fi
node bench/ui_tree.mjs "$BUILD_DIR"
