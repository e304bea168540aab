#!/usr/bin/env bash
# Cold start of the desktop host to the first painted editor block, under Xvfb with a private
# session bus: the host reports "[Host] First editor paint after N ms" (PENLORE_TRACE_STARTUP=exit
# closes the window right after). Two cases: a first start on an empty data directory (database
# created, sample project written) and a start with the data already there. Prints medians.
# BENCH_SMOKE=1: one run of each. Ends with 77 when penlore or Xvfb is missing, 1 when a start
# never painted.
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${PENLORE_BUILD_DIR:-build}
PENLORE="$BUILD_DIR/host/desktop/penlore"
RUNS=${RUNS:-7}
[ "${BENCH_SMOKE:-0}" = 1 ] && RUNS=1
[ -x "$PENLORE" ] || { echo "cold_start: $PENLORE not built"; exit 77; }
command -v Xvfb >/dev/null && command -v dbus-run-session >/dev/null || { echo "cold_start: needs Xvfb and dbus-run-session"; exit 77; }

if [ -z "${PENLORE_BENCH_BUS:-}" ]; then
  export PENLORE_BENCH_BUS=1
  # The accessibility registry the web process starts on this bus announces itself on stdout.
  dbus-run-session -- bash "$0" "$@" | grep -v '^SpiRegistry daemon is running'
  exit "${PIPESTATUS[0]}"
fi

WORK=$(mktemp -d)
# Xvfb picks a free display itself (benches may run side by side) and writes its number once it
# accepts clients.
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$WORK/display" >/dev/null 2>&1 &
XVFB=$!
trap 'kill $XVFB 2>/dev/null; rm -rf "$WORK"' EXIT
for _ in $(seq 100); do grep -q '^[0-9]*$' "$WORK/display" 2>/dev/null && [ -s "$WORK/display" ] && break; sleep 0.1; done
D=$(head -n 1 "$WORK/display")
[ -n "$D" ] || { echo "cold_start: Xvfb did not start"; exit 1; }
export DISPLAY=":$D" WEBKIT_DISABLE_COMPOSITING_MODE=1 NO_AT_BRIDGE=1 GDK_BACKEND=x11
[ "$(id -u)" -eq 0 ] && export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1

# One start: prints the first-paint milliseconds (or nothing when it never painted).
start_once() {
  local home=$1
  XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
    PENLORE_TRACE_STARTUP=exit timeout 60 "$PENLORE" 2>&1 |
    sed -n 's/.*\[Host\] First editor paint after \([0-9.]*\) ms.*/\1/p' | head -1
}

median() { sort -n | awk '{a[NR]=$1} END {if (NR==0) print "n/a"; else if (NR%2) print a[(NR+1)/2]; else printf "%.1f\n", (a[NR/2]+a[NR/2+1])/2}'; }

first=() warm=()
for i in $(seq "$RUNS"); do
  home="$WORK/run$i"
  first+=("$(start_once "$home")")
  warm+=("$(start_once "$home")")
done
f=$(printf '%s\n' "${first[@]}" | grep . | median)
w=$(printf '%s\n' "${warm[@]}" | grep . | median)
echo "cold start to first painted editor, median of $RUNS:"
echo "  first start (empty data directory, sample created): $f ms"
echo "  later start (data present, last script reopened):   $w ms"
if [ "$f" = "n/a" ] || [ "$w" = "n/a" ]; then
  echo "cold_start: a start never reported its first paint"
  exit 1
fi
awk -v f="$f" -v w="$w" 'BEGIN {printf "  ratio first/later: %.2f\n", f / w}'
