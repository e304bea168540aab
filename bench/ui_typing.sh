#!/usr/bin/env bash
# Typing latency of the front end in chromium on a generated 200-page script: median and 99th
# percentile from the input event to the patched DOM. Runs on the front end's in-page test core,
# and against penlore-web (the real core over its WebSocket bridge) when that is built.
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${PENLORE_BUILD_DIR:-build}
if [ ! -d e2e/node_modules/playwright-core ]; then
  (cd e2e && npm ci --no-audit --no-fund --loglevel=error) || { echo "ui_typing: playwright-core missing"; exit 0; }
fi
if [ -d "$BUILD_DIR/ui/harness" ]; then
  node bench/ui_typing.mjs harness "$BUILD_DIR/ui/harness"
else
  echo "ui_typing: $BUILD_DIR/ui/harness not built"
fi
if [ -x "$BUILD_DIR/host/web/penlore-web" ] && [ -f bench/ui_typing_web.sh ]; then
  bash bench/ui_typing_web.sh "$BUILD_DIR"
fi
