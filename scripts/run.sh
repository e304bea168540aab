#!/usr/bin/env bash
# Sets up the machine, builds, and starts Penlore: the desktop window when a display exists,
# else web mode, whose address is the last thing printed.
# Set-up and build write to log files under the build folder and print one line each; a failing
# step prints the end of its log and where the whole log is. In web mode the server's start-up
# log goes to its own log file; what it prints after start-up reaches the terminal.
#   PENLORE_SKIP_SETUP=1   leaves out scripts/setup.sh (a machine already set up, no network)
#   PENLORE_BUILD_DIR      the build folder (default build/)
#   PENLORE_LOG_DIR        where the logs go (default <build folder>/logs)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${PENLORE_BUILD_DIR:-build}
LOG_DIR=${PENLORE_LOG_DIR:-$BUILD_DIR/logs}
mkdir -p "$LOG_DIR"
LOG_DIR=$(cd "$LOG_DIR" && pwd)

# Runs one step with its output in LOG_DIR/<name>.log; on failure shows the log's end and stops.
#   quietly <name> <what it does> <how long it takes> <command...>
quietly() {
  local name=$1 what=$2 duration=$3
  shift 3
  local log="$LOG_DIR/$name.log"
  echo "$what ($duration; log: $log)"
  local status=0
  "$@" >"$log" 2>&1 </dev/null || status=$?
  if [ "$status" -ne 0 ]; then
    echo >&2
    echo "$what failed. The end of its log:" >&2
    tail -n 40 "$log" >&2
    echo >&2
    echo "The whole log: $log" >&2
    exit "$status"
  fi
}

if [ "${PENLORE_SKIP_SETUP:-0}" != 1 ]; then
  quietly setup "Setting up this machine" "the first time takes a while" bash scripts/setup.sh
fi
quietly build "Building Penlore" "some minutes the first time" bash scripts/build.sh

if [ -x "$BUILD_DIR/host/desktop/penlore" ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  exec "$BUILD_DIR/host/desktop/penlore"
elif [ ! -x "$BUILD_DIR/host/web/penlore-web" ]; then
  exec "$BUILD_DIR/cli/penlore-cli" --help
fi

server_log="$LOG_DIR/penlore-web.log"
# A session of its own: Ctrl+C reaches the server once, through the trap below.
setsid "$BUILD_DIR/host/web/penlore-web" >"$server_log" 2>&1 </dev/null &
server=$!
follower=""
stop() { kill -TERM "$server" 2>/dev/null || true; }
trap stop INT TERM HUP
trap 'stop; [ -z "$follower" ] || kill "$follower" 2>/dev/null || true' EXIT

server_failed() {
  echo "penlore-web did not start. The end of its log:" >&2
  tail -n 40 "$server_log" >&2
  echo "The whole log: $server_log" >&2
  exit 1
}

address=""
for _ in $(seq 300); do
  address=$(sed -n 's/^Penlore is running at \(http[^ ]*\).*/\1/p' "$server_log" | head -n 1)
  [ -n "$address" ] && break
  kill -0 "$server" 2>/dev/null || server_failed
  sleep 0.1
done
[ -n "$address" ] || server_failed

# Start-up is over once the log has been still for half a second (at most ten seconds).
size=-1
for _ in $(seq 100); do
  now=$(stat -c %s "$server_log")
  [ "$now" = "$size" ] && break
  size=$now
  sleep 0.5
done
kill -0 "$server" 2>/dev/null || server_failed

# What the server prints from now on (errors among it) reaches the terminal.
tail -c "+$((size + 1))" -f --pid="$server" "$server_log" >&2 &
follower=$!

printf '\nPenlore is running in web mode (start-up log: %s).\n' "$server_log"
printf 'Open this address in a browser; press Ctrl+C here to stop the server:\n\n'
printf '  %s\n\n' "$address"

status=0
while kill -0 "$server" 2>/dev/null; do
  wait "$server" && status=0 || status=$?
done
wait "$follower" 2>/dev/null || true
follower=""
# 130 and 143 are the signals that stopped it on purpose.
[ "$status" -eq 130 ] || [ "$status" -eq 143 ] && status=0
exit "$status"
