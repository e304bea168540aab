#!/usr/bin/env bash
# Starts penlore-devserver on a fresh database, exports PENLORE_BACKEND_URL, PENLORE_BACKEND_KEY
# and PENLORE_DEVSERVER_PGHOST (the directory of its PostgreSQL socket), runs the given command,
# and stops the server again, whatever happens.
#   run_with_devserver.sh <penlore-devserver> <command> [args...]
set -euo pipefail
devserver=$1
shift
work=$(mktemp -d "${TMPDIR:-/tmp}/penlore-backend-test-XXXXXX")
chmod 711 "$work"  # PostgreSQL runs as the postgres account when this runs as root
pid=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

"$devserver" --data "$work/data" --no-sync --exit-with-parent >"$work/stdout" 2>"$work/stderr" &
pid=$!
for _ in $(seq 1 1200); do
  grep -q '^PENLORE_BACKEND_KEY=' "$work/stdout" && break
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "penlore-devserver exited during start-up:" >&2
    cat "$work/stderr" >&2
    exit 1
  fi
  sleep 0.05
done
if ! grep -q '^PENLORE_BACKEND_KEY=' "$work/stdout"; then
  echo "penlore-devserver did not start in time" >&2
  cat "$work/stderr" >&2
  exit 1
fi
export PENLORE_BACKEND_URL PENLORE_BACKEND_KEY
PENLORE_BACKEND_URL=$(sed -n 's/^PENLORE_BACKEND_URL=//p' "$work/stdout")
PENLORE_BACKEND_KEY=$(sed -n 's/^PENLORE_BACKEND_KEY=//p' "$work/stdout")
export PENLORE_DEVSERVER_PGHOST="$work/data/run"
status=0
"$@" || status=$?
if [ "$status" -ne 0 ]; then
  echo "--- penlore-devserver log (last lines) ---" >&2
  tail -n 40 "$work/stderr" >&2
fi
exit "$status"
