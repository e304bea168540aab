#!/usr/bin/env bash
# The typing latency bench (bench/ui_typing.mjs) against penlore-web, the real core over the
# WebSocket bridge, on throw-away XDG folders holding a seeded 200-page script, reopened at start.
# BENCH_SMOKE=1: a few keys.
#   ui_typing_web.sh [build dir]      (default $PENLORE_BUILD_DIR, else build/)
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-${PENLORE_BUILD_DIR:-build}}
source bench/lib/web_bench.sh
bench_require "ui_typing web" host/web/penlore-web bench/seed_workspace
bench_home
# A 200-page screenplay (its elements as a writer's, 3,000 blocks) that the server reopens.
"$BUILD_DIR/bench/seed_workspace" --projects 1 --scripts 1 --last-open >/dev/null ||
  { echo "ui_typing web: seeding failed"; exit 1; }
bench_start_web "ui_typing web"
node bench/ui_typing.mjs web "$url"
