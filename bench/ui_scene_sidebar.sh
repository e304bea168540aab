#!/usr/bin/env bash
# The scene sidebar in chromium against penlore-web on a generated 200-page script: typing with
# the sidebar open and closed in the same run (the open/closed ratio of the medians shows what
# following the active scene costs), and a dragged scene's drop to the frame that paints the
# moved row. BENCH_SMOKE=1 runs one short round on a small script.
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${PENLORE_BUILD_DIR:-build}
source bench/lib/web_bench.sh
bench_require ui_scene_sidebar host/web/penlore-web
bench_home
bench_start_web ui_scene_sidebar
node bench/ui_scene_sidebar.mjs "$url"
