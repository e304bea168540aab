#!/usr/bin/env bash
# The typing latency bench (bench/ui_typing.mjs) against penlore-web, the real core over the
# WebSocket bridge, on throw-away XDG folders. BENCH_SMOKE=1: a few keys.
#   ui_typing_web.sh [build dir]      (default $PENLORE_BUILD_DIR, else build/)
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-${PENLORE_BUILD_DIR:-build}}
[ -x "$BUILD_DIR/host/web/penlore-web" ] || { echo "ui_typing web: $BUILD_DIR/host/web/penlore-web not built"; exit 77; }
if [ ! -d e2e/node_modules/playwright-core ]; then
  (cd e2e && npm ci --no-audit --no-fund --loglevel=error) || { echo "ui_typing web: playwright-core missing"; exit 77; }
fi
home=$(mktemp -d)
pid=""
trap '[ -z "$pid" ] || { kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; }; rm -rf "$home"' EXIT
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
  echo "ui_typing web: penlore-web printed no address"; cat "$home/log"; exit 1
fi
node bench/ui_typing.mjs web "$url"
