#!/usr/bin/env bash
# scripts/run.sh without a display, set-up left out (no network): the build step is quiet, the
# web address is the last non-empty line printed and answers, a later warning of the server
# reaches the terminal, Ctrl+C (SIGINT to the script's process group, as a terminal sends it)
# stops the server and the script ends with 0. A build that fails prints the end of its log and
# the log's place, and the script ends non-zero.
#   run_web_mode_test.sh <build dir>
set -uo pipefail
SOURCE_DIR=$(cd "$(dirname "$0")/../.." && pwd)
BUILD_DIR=$(cd "${1:?usage: run_web_mode_test.sh <build dir>}" && pwd)
[ -x "$BUILD_DIR/host/web/penlore-web" ] || { echo "penlore-web not built"; exit 77; }

work=$(mktemp -d)
runner=""
cleanup() {
  [ -z "$runner" ] || kill -TERM -- "-$runner" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- output of run.sh:"; cat "$work/out" 2>/dev/null; exit 1; }

last_line() { grep -v '^[[:space:]]*$' "$1" | tail -n 1 | sed 's/^[[:space:]]*//; s/[[:space:]]*$//'; }

run_env=(env --default-signal=INT -u DISPLAY -u WAYLAND_DISPLAY -u PENLORE_WEB_PORT PENLORE_SKIP_SETUP=1
  PENLORE_BUILD_DIR="$BUILD_DIR" PENLORE_LOG_DIR="$work/logs"
  XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
  PENLORE_BACKEND_URL= PENLORE_BACKEND_KEY=)

# --- web mode: the address comes last and answers
setsid "${run_env[@]}" bash "$SOURCE_DIR/scripts/run.sh" >"$work/out" 2>&1 </dev/null &
runner=$!
address=""
for _ in $(seq 1200); do
  address=$(grep -o 'http://127\.0\.0\.1:[0-9]*/?token=[A-Za-z0-9_-]*' "$work/out" | head -n 1)
  [ -n "$address" ] && break
  kill -0 "$runner" 2>/dev/null || fail "run.sh ended before printing an address"
  sleep 0.1
done
[ -n "$address" ] || fail "no address within two minutes"
# The address line is written in one go; its blank line may follow a moment later.
for _ in $(seq 50); do [ "$(tail -c 2 "$work/out" | od -An -c | tr -d ' ')" = '\n\n' ] && break; sleep 0.1; done

[ "$(last_line "$work/out")" = "$address" ] || fail "the address is not the last line printed"
grep -q "Ctrl+C" "$work/out" || fail "how to stop the server is not said"
[ "$(grep -c '^\[' "$work/out")" -eq 0 ] || fail "the server's start-up log reached the terminal"
[ -s "$work/logs/penlore-web.log" ] || fail "the server's start-up log was not kept"
[ -s "$work/logs/build.log" ] || fail "the build's output was not kept"
[ "$(wc -l <"$work/out")" -le 8 ] || fail "more than a few lines were printed"

page=$(node -e '
  fetch(process.argv[1]).then(async (r) => {
    if (r.status !== 200) { console.error("status " + r.status); process.exit(1); }
    process.stdout.write(await r.text());
  }, (e) => { console.error(String(e)); process.exit(1); });' "$address") || fail "the address does not answer"
grep -qi '<html' <<<"$page" || fail "the address does not serve the interface"
[ "$(last_line "$work/out")" = "$address" ] || fail "something was printed after the address on the first request"

# What the server reports later reaches the terminal: a bridge connection without the token is
# refused with a warning.
origin=${address%%/\?*}
node -e '
  const http = require("http");
  const url = new URL("/bridge", process.argv[1]);
  const req = http.request(url, { headers: { Connection: "Upgrade", Upgrade: "websocket", Origin: process.argv[1],
    "Sec-WebSocket-Key": "dGhlIHNhbXBsZSBub25jZQ==", "Sec-WebSocket-Version": "13" } });
  req.on("response", (r) => process.exit(r.statusCode === 403 ? 0 : 1));
  req.on("upgrade", () => process.exit(1));
  req.on("error", () => process.exit(1));
  req.end();' "$origin" || fail "a bridge connection without the token was not refused"
for _ in $(seq 100); do grep -q "Refused a bridge connection" "$work/out" && break; sleep 0.1; done
grep -q "Refused a bridge connection" "$work/out" || fail "the server's later warning did not reach the terminal"

# Ctrl+C: the terminal signals the whole foreground group (run_env undoes the ignoring of SIGINT
# that a job started in the background inherits).
kill -INT -- "-$runner"
for _ in $(seq 200); do kill -0 "$runner" 2>/dev/null || break; sleep 0.1; done
kill -0 "$runner" 2>/dev/null && fail "run.sh still runs 20 s after Ctrl+C"
wait "$runner"
status=$?
runner=""
[ "$status" -eq 0 ] || fail "run.sh ended with $status after Ctrl+C"
node -e 'fetch(process.argv[1]).then(() => process.exit(1), () => process.exit(0))' "$address" ||
  fail "the server still answers after Ctrl+C"

# --- a failing build: its log's end and place are shown, the script fails
broken="$work/broken-build"
mkdir -p "$broken"
echo "this is not a ninja file" >"$broken/build.ninja"
env -u DISPLAY -u WAYLAND_DISPLAY PENLORE_SKIP_SETUP=1 PENLORE_BUILD_DIR="$broken" \
  bash "$SOURCE_DIR/scripts/run.sh" >"$work/out" 2>&1 </dev/null
status=$?
[ "$status" -ne 0 ] || fail "a failed build ended with 0"
grep -q "The whole log: $broken/logs/build.log" "$work/out" || fail "the build log's place is not shown"
[ -s "$broken/logs/build.log" ] && grep -qF "$(tail -n 1 "$broken/logs/build.log")" "$work/out" ||
  fail "the end of the build log is not shown"
echo "PASS"
