#!/usr/bin/env bash
# The typing latency bench (bench/ui_typing.mjs) against penlore-web, the real core over the
# WebSocket bridge, on throw-away XDG folders holding a seeded 200-page script, reopened at start.
# BENCH_SMOKE=1: a few keys.
#   ui_typing_web.sh [build dir]      (default $PENLORE_BUILD_DIR, else build/)
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-${PENLORE_BUILD_DIR:-build}}
for exe in host/web/penlore-web bench/seed_workspace; do
  [ -x "$BUILD_DIR/$exe" ] || { echo "ui_typing web: $BUILD_DIR/$exe not built"; exit 77; }
done
if [ ! -d e2e/node_modules/playwright-core ]; then
  (cd e2e && npm ci --no-audit --no-fund --loglevel=error) || { echo "ui_typing web: playwright-core missing"; exit 77; }
fi
home=$(mktemp -d)
pid=""
trap '[ -z "$pid" ] || { kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; }; rm -rf "$home"' EXIT
export XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache"
export PENLORE_BACKEND_URL="" PENLORE_BACKEND_KEY=""
# A 200-page screenplay (its elements as a writer's, 3,000 blocks) that the server reopens.
"$BUILD_DIR/bench/seed_workspace" --projects 1 --scripts 1 --last-open >/dev/null ||
  { echo "ui_typing web: seeding failed"; exit 1; }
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
