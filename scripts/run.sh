#!/usr/bin/env bash
# Sets up the machine, builds, and starts Penlore: the desktop window when a display exists,
# else web mode, which prints the address to open.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
BUILD_DIR=${PENLORE_BUILD_DIR:-build}
if [ -x "$BUILD_DIR/host/desktop/penlore" ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  exec "$BUILD_DIR/host/desktop/penlore"
elif [ -x "$BUILD_DIR/host/web/penlore-web" ]; then
  exec "$BUILD_DIR/host/web/penlore-web"
else
  exec "$BUILD_DIR/cli/penlore-cli" --help
fi
