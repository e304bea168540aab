#!/usr/bin/env bash
# Opening a search hit in chromium against penlore-web on a generated 120-page script: Enter on
# the hit in the search dialog to the frame that shows its paragraph flashed with the phrase
# selected, and to the frame that shows it at the view's centre. BENCH_SMOKE=1 runs
# one short round on a small script.
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${PENLORE_BUILD_DIR:-build}
source bench/lib/web_bench.sh
bench_require ui_search_open host/web/penlore-web
bench_home
bench_start_web ui_search_open
node bench/ui_search_open.mjs "$url"
