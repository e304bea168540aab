# Sourced by the browser benches (from the repository's root, with BUILD_DIR set): what they need
# checked, throw-away XDG folders, and penlore-web started on them.

# bench_require NAME EXE...: exits 77 (skipped) when a program of the build, chromium or
# playwright-core is missing.
bench_require() {
  local name=$1 exe
  shift
  for exe in "$@"; do
    [ -x "$BUILD_DIR/$exe" ] || { echo "$name: $BUILD_DIR/$exe not built"; exit 77; }
  done
  [ -x "${PENLORE_CHROMIUM:-/usr/bin/chromium}" ] || { echo "$name: chromium missing"; exit 77; }
  if [ ! -d e2e/node_modules/playwright-core ]; then
    (cd e2e && npm ci --no-audit --no-fund --loglevel=error) || { echo "$name: playwright-core missing"; exit 77; }
  fi
}

# bench_home: exports XDG folders under a fresh $home (removed on exit, with the server in $pid)
# and no backend.
bench_home() {
  home=$(mktemp -d)
  pid=""
  trap '[ -z "$pid" ] || { kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; }; rm -rf "$home"' EXIT
  export XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache"
  export PENLORE_BACKEND_URL="" PENLORE_BACKEND_KEY=""
}

# bench_start_web NAME: starts penlore-web on $home and sets $url to the address it prints.
bench_start_web() {
  local name=$1
  "$BUILD_DIR/host/web/penlore-web" > "$home/log" 2>&1 &
  pid=$!
  url=""
  for _ in $(seq 1 100); do
    url=$(grep -o 'http://127\.0\.0\.1:[0-9]*/?token=[A-Za-z0-9_-]*' "$home/log" | head -1)
    [ -n "$url" ] && return 0
    sleep 0.1
  done
  echo "$name: penlore-web printed no address"; cat "$home/log"; exit 1
}
