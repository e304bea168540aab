#!/usr/bin/env bash
# Typing latency of the front end in chromium on a generated 200-page script: median and 99th
# percentile from the input event to the patched DOM, on the front end's in-page test core (the
# same against penlore-web and its real core: bench/ui_typing_web.sh). BENCH_SMOKE=1: a few keys.
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${PENLORE_BUILD_DIR:-build}
[ -d "$BUILD_DIR/ui/harness" ] || { echo "ui_typing: $BUILD_DIR/ui/harness not built"; exit 77; }
if [ ! -d e2e/node_modules/playwright-core ]; then
  (cd e2e && npm ci --no-audit --no-fund --loglevel=error) || { echo "ui_typing: playwright-core missing"; exit 77; }
fi
node bench/ui_typing.mjs harness "$BUILD_DIR/ui/harness"
