#!/usr/bin/env bash
# Opening a search hit in chromium against penlore-web on a generated 120-page script: Enter on
# the hit in the search dialog to the frame that shows its paragraph flashed with the phrase
# selected, and to the frame that shows it at the view's centre. BENCH_SMOKE=1 runs
# one short round on a small script.
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${PENLORE_BUILD_DIR:-build}
[ -x "$BUILD_DIR/host/web/penlore-web" ] || { echo "ui_search_open: $BUILD_DIR/host/web/penlore-web not built"; exit 77; }
[ -x "${PENLORE_CHROMIUM:-/usr/bin/chromium}" ] || { echo "ui_search_open: chromium missing"; exit 77; }
if [ ! -d e2e/node_modules/playwright-core ]; then
  (cd e2e && npm ci --no-audit --no-fund --loglevel=error) || { echo "ui_search_open: playwright-core missing"; exit 77; }
fi
home=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$home"' EXIT
XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
  PENLORE_BACKEND_URL="" PENLORE_BACKEND_KEY="" \
  "$BUILD_DIR/host/web/penlore-web" > "$home/log" 2>&1 &
pid=$!
url=""
for _ in $(seq 1 100); do
  url=$(grep -o 'http://127\.0\.0\.1:[0-9]*/?token=[A-Za-z0-9_-]*' "$home/log" | head -1)
  [ -n "$url" ] && break
  sleep 0.1
done
if [ -z "$url" ]; then
  echo "ui_search_open: penlore-web printed no address"; cat "$home/log"; exit 1
fi
node bench/ui_search_open.mjs "$url"
