#!/usr/bin/env bash
# The session's editor in chromium against penlore-web: typing before and after 30 view trips
# (their ratio), and a 2 MB paste (longest frame gap, total time), medians of the runs.
# BENCH_SMOKE=1: one short round.
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${PENLORE_BUILD_DIR:-build}
[ -x "$BUILD_DIR/host/web/penlore-web" ] || { echo "ui_editor: $BUILD_DIR/host/web/penlore-web not built"; exit 77; }
if [ ! -d e2e/node_modules/playwright-core ]; then
  (cd e2e && npm ci --no-audit --no-fund --loglevel=error) || { echo "ui_editor: playwright-core missing"; exit 77; }
fi
node bench/ui_editor.mjs "$BUILD_DIR"
