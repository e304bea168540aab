#!/usr/bin/env bash
# The desktop start side by side, under Xvfb with a private session bus: from process start to the
# first painted frame showing the text of the script the user had open last (a 3,000-block
# screenplay seeded by seed_workspace), for
#   penlore (the desktop host, reopening that script), and
#   desktop_start_reference (a plain GTK 3 + WebKitGTK window of the same size) loading a static
#   page of the same text as plain paragraphs of an editable element,
# alternately in the same run. Both are detected the same way: desktop_start_probe, preloaded
# into each, injects one script that reports the frame after the one in which the script's
# first action line, in an editable element, was in view and uncovered. Prints medians and the
# ratio (goal: within 1.5). Penlore's own start-up trace (its first editor block) is shown beside.
# BENCH_SMOKE=1: one start of each, no warm-up. RUNS (default 7) starts of each otherwise.
# Ends with 77 when a program or Xvfb is missing, 1 when a start never painted.
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${PENLORE_BUILD_DIR:-build}
PENLORE="$BUILD_DIR/host/desktop/penlore"
REFERENCE="$BUILD_DIR/bench/desktop_start_reference"
PROBE="$BUILD_DIR/bench/desktop_start_probe.so"
SEED="$BUILD_DIR/bench/seed_workspace"
RUNS=${RUNS:-7}
WARM_UP=1
if [ "${BENCH_SMOKE:-0}" = 1 ]; then RUNS=1 WARM_UP=0; fi
for program in "$PENLORE" "$REFERENCE" "$PROBE" "$SEED"; do
  [ -e "$program" ] || { echo "desktop_start: $program not built"; exit 77; }
done
PROBE=$(realpath "$PROBE")
command -v Xvfb >/dev/null && command -v dbus-run-session >/dev/null ||
  { echo "desktop_start: needs Xvfb and dbus-run-session"; exit 77; }

if [ -z "${PENLORE_BENCH_BUS:-}" ]; then
  export PENLORE_BENCH_BUS=1
  # The accessibility registry the web process starts on this bus announces itself on stdout.
  dbus-run-session -- bash "$0" "$@" | grep -v '^SpiRegistry daemon is running'
  exit "${PIPESTATUS[0]}"
fi

WORK=$(mktemp -d)
XVFB=""
cleanup() {
  [ -z "$XVFB" ] || kill "$XVFB" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
# Xvfb picks a free display itself and writes its number once it accepts clients.
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$WORK/display" >/dev/null 2>&1 &
XVFB=$!
for _ in $(seq 100); do grep -q '^[0-9]*$' "$WORK/display" 2>/dev/null && [ -s "$WORK/display" ] && break; sleep 0.1; done
D=$(head -n 1 "$WORK/display")
[ -n "$D" ] || { echo "desktop_start: Xvfb did not start"; exit 1; }
export DISPLAY=":$D" WEBKIT_DISABLE_COMPOSITING_MODE=1 NO_AT_BRIDGE=1 GDK_BACKEND=x11
[ "$(id -u)" -eq 0 ] && export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1

# One project holding the long script, which the user had open last.
export XDG_DATA_HOME="$WORK/home/data" XDG_CONFIG_HOME="$WORK/home/config" XDG_CACHE_HOME="$WORK/home/cache"
export PENLORE_BACKEND_URL="" PENLORE_BACKEND_KEY=""
"$SEED" --projects 1 --scripts 1 --last-open --text "$WORK/script.txt" >"$WORK/seed.json" ||
  { echo "desktop_start: seeding failed"; exit 1; }
blocks=$(wc -l <"$WORK/script.txt")
# The first action line (the heading above it is also a scene's name in the scene list).
marker=$(sed -n 2p "$WORK/script.txt")
{
  echo '<!DOCTYPE html><html lang="en"><head><meta charset="utf-8"><title>Script</title>'
  echo '<style>body{margin:0}div{max-width:768px;margin:0 auto;padding:48px;font:16px "JetBrains Mono",monospace}</style>'
  echo '</head><body><div contenteditable="true">'
  sed 's/&/\&amp;/g; s/</\&lt;/g; s/>/\&gt;/g; s/^/<p>/; s/$/<\/p>/' "$WORK/script.txt"
  echo '</div></body></html>'
} >"$WORK/page.html"

# One start: prints "<probe ms> <penlore's own trace ms or ->", or nothing when it never painted.
start_once() {
  local log="$WORK/start.log" pid painted="" trace
  (
    export BENCH_START_EPOCH=${EPOCHREALTIME/[.,]/}
    exec env LD_PRELOAD="$PROBE" BENCH_PAINT_TEXT="$marker" PENLORE_TRACE_STARTUP=1 "$@"
  ) >"$log" 2>&1 &
  pid=$!
  for _ in $(seq 600); do
    painted=$(sed -n 's/^desktop_start: painted after \([0-9.]*\) ms$/\1/p' "$log" | head -n 1)
    [ -n "$painted" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -TERM "$pid" 2>/dev/null
  for _ in $(seq 150); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  if [ -z "$painted" ]; then
    echo "desktop_start: $(basename "$1") never painted the script's text; its log:" >&2
    tail -n 20 "$log" >&2
    return
  fi
  trace=$(sed -n 's/.*\[Host\] First editor paint after \([0-9.]*\) ms.*/\1/p' "$log" | head -n 1)
  echo "$painted ${trace:--}"
}

median() { sort -n | awk '{a[NR]=$1} END {if (NR==0) print "n/a"; else if (NR%2) print a[(NR+1)/2]; else printf "%.1f\n", (a[NR/2]+a[NR/2+1])/2}'; }

if [ "$WARM_UP" = 1 ]; then
  start_once "$REFERENCE" "$WORK/page.html" >/dev/null
  start_once "$PENLORE" >/dev/null
fi
reference=() penlore=() traces=()
for _ in $(seq "$RUNS"); do
  reference+=("$(start_once "$REFERENCE" "$WORK/page.html" | cut -d' ' -f1)")
  result=$(start_once "$PENLORE")
  penlore+=("${result%% *}")
  traces+=("${result##* }")
done
r=$(printf '%s\n' "${reference[@]}" | grep . | median)
p=$(printf '%s\n' "${penlore[@]}" | grep . | median)
t=$(printf '%s\n' "${traces[@]}" | grep -v '^-$' | grep . | median)
echo "desktop start to the first frame showing the last open script's text ($blocks blocks), median of $RUNS:"
echo "  plain WebKitGTK window, static page:  $r ms"
echo "  penlore desktop host:                 $p ms   (its own trace, first editor block: $t ms)"
if [ "$r" = "n/a" ] || [ "$p" = "n/a" ]; then
  echo "desktop_start: a start never painted the script's text"
  exit 1
fi
awk -v p="$p" -v r="$r" 'BEGIN {printf "  ratio penlore / plain window: %.2f (goal <= 1.5)\n", p / r}'
