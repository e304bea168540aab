#!/usr/bin/env bash
# The cost of a keystroke with the page view on against off, in chromium against penlore-web on a
# generated 200-page script, in the same run: medians and their ratio. BENCH_SMOKE=1 runs one
# short round (a broken benchmark fails; its figures never do).
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${PENLORE_BUILD_DIR:-build}
[ -x "$BUILD_DIR/host/web/penlore-web" ] || { echo "ui_page_view: $BUILD_DIR/host/web/penlore-web not built"; exit 0; }
if [ ! -d e2e/node_modules/playwright-core ]; then
  (cd e2e && npm ci --no-audit --no-fund --loglevel=error) || { echo "ui_page_view: playwright-core missing"; exit 0; }
fi
node bench/ui_page_view.mjs "$BUILD_DIR"
