#!/usr/bin/env bash
# Opening Penlore in chromium against penlore-web on a 200-page script, navigation start to the
# first frame with the script's text, against a static page of the same text in the same run
# (bench/ui_start.mjs). BENCH_SMOKE=1 runs one short round.
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${PENLORE_BUILD_DIR:-build}
for exe in host/web/penlore-web bench/seed_workspace; do
  [ -x "$BUILD_DIR/$exe" ] || { echo "ui_start: $BUILD_DIR/$exe not built"; exit 0; }
done
if [ ! -d e2e/node_modules/playwright-core ]; then
  (cd e2e && npm ci --no-audit --no-fund --loglevel=error) || { echo "ui_start: playwright-core missing"; exit 0; }
fi
node bench/ui_start.mjs "$BUILD_DIR"
