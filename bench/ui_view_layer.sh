#!/usr/bin/env bash
# The view layer's costs in the browser (a language switch, one store event) against penlore-web.
# BENCH_SMOKE=1: a few rounds.
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${PENLORE_BUILD_DIR:-build}
[ -x "$BUILD_DIR/host/web/penlore-web" ] || { echo "ui_view_layer: $BUILD_DIR/host/web/penlore-web not built"; exit 77; }
node bench/ui_view_layer.mjs "$BUILD_DIR"
