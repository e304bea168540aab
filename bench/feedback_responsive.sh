#!/usr/bin/env bash
# The interface while the feedback form's anti-spam squarings run (bench/feedback/responsive.mjs):
# Chromium against penlore-web and penlore-devserver, whose challenges ask for 3,000,000
# squarings (about two seconds of work); the longest frame and the slowest bridge round trip
# while sending, beside an idle stretch as long. BENCH_SMOKE=1: one round of a short challenge.
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${PENLORE_BUILD_DIR:-build}
web="$BUILD_DIR/host/web/penlore-web"
devserver="$BUILD_DIR/backend/devserver/penlore-devserver"
for exe in "$web" "$devserver"; do
  [ -x "$exe" ] || { echo "feedback_responsive: $exe not built"; exit 77; }
done
[ -x "${PENLORE_CHROMIUM:-/usr/bin/chromium}" ] || { echo "feedback_responsive: chromium missing"; exit 77; }
if [ ! -d e2e/node_modules/playwright-core ]; then
  (cd e2e && npm ci --no-audit --no-fund --loglevel=error) || { echo "feedback_responsive: playwright-core missing"; exit 77; }
fi
rounds=3
export PENLORE_DEVSERVER_ANTISPAM_SQUARINGS=3000000
if [ "${BENCH_SMOKE:-0}" = 1 ]; then
  rounds=1
  export PENLORE_DEVSERVER_ANTISPAM_SQUARINGS=100000
fi
node bench/feedback/responsive.mjs "$(realpath "$web")" "$(realpath "$devserver")" "$rounds"
