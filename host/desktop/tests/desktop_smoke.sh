#!/usr/bin/env bash
# Desktop smoke test: the real penlore window under Xvfb with a private session bus and
# throw-away XDG directories. First start opens 1200 x 800; a second launch exits 0 without a
# window; the workspace comes up with the sample screenplay open in the editor and marked in the
# project tree, keeps the wide arrangement at 1400 x 900 and switches to the narrow one at 700 px;
# closing writes ".window-state.json" with the last size under "main"; the next start applies
# a remembered geometry and follows the desktop's dark preference while it runs (a stand-in
# for the settings portal on the private bus switches it), the page's background with it. Keeps
# screenshots in ARTIFACT_DIR: desktop-smoke.png (the screen at the first size), desktop-wide.png
# and desktop-narrow.png (the window in each arrangement) and desktop-smoke-dark.png.
#   desktop_smoke.sh PENLORE X11_PROBE ARTIFACT_DIR PORTAL_STANDIN
set -euo pipefail
PENLORE=$1 PROBE=$2 ARTIFACTS=$3 PORTAL=$4

if [ -z "${PENLORE_SMOKE_BUS:-}" ]; then
  export PENLORE_SMOKE_BUS=1
  exec dbus-run-session -- bash "$0" "$@"
fi

WORK=$(mktemp -d)
export XDG_DATA_HOME=$WORK/data XDG_CONFIG_HOME=$WORK/config XDG_RUNTIME_DIR=$WORK/run XDG_CACHE_HOME=$WORK/cache
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export WEBKIT_DISABLE_COMPOSITING_MODE=1 NO_AT_BRIDGE=1 GDK_BACKEND=x11
[ "$(id -u)" -eq 0 ] && export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1

for n in $(seq 90 140); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { DISPLAY_NUMBER=$n; break; }
done
Xvfb ":$DISPLAY_NUMBER" -screen 0 1600x1000x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
XVFB=$!
APP=""
PORTAL_PID=""
cleanup() {
  [ -n "$APP" ] && kill "$APP" 2>/dev/null || true
  [ -n "$PORTAL_PID" ] && kill "$PORTAL_PID" 2>/dev/null || true
  kill "$XVFB" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
export DISPLAY=":$DISPLAY_NUMBER"
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$DISPLAY_NUMBER" ] && break; sleep 0.1; done

fail() { echo "FAIL: $*"; echo "--- penlore log"; cat "$WORK"/penlore*.log 2>/dev/null | tail -40; exit 1; }

# Waits (bounded) for a log line of the running instance.
wait_log() {
  local file=$1 text=$2 limit=$3
  for _ in $(seq $((limit * 10))); do
    grep -qF "$text" "$file" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

wait_exit() {
  local pid=$1 limit=$2
  for _ in $(seq $((limit * 10))); do
    kill -0 "$pid" 2>/dev/null || { wait "$pid"; return $?; }
    sleep 0.1
  done
  return 124
}

# 1. First start: 1200 x 800.
"$PENLORE" >"$WORK/penlore1.log" 2>&1 &
APP=$!
size=$("$PROBE" wait Penlore 30000) || fail "no window appeared"
[ "$size" = "1200x800" ] || fail "first window is $size, expected 1200x800"
echo "first start: window $size"

# 2. A second launch exits 0 and opens no window.
set +e
timeout 30 "$PENLORE" >"$WORK/penlore-second.log" 2>&1
second=$?
set -e
[ "$second" -eq 0 ] || fail "second launch exited with $second"
count=$("$PROBE" count Penlore)
[ "$count" -eq 1 ] || fail "$count windows after the second launch"
echo "second launch: exit 0, still one window"

# 3. The workspace shows the sample screenplay; keep a screenshot.
# The window takes its title from the page, which names the open script once the core has
# activated it. What is on screen is read from the window's pixels in "ink" (text in the full
# foreground colour): the loading skeleton has none, the main sidebar draws only the open script's
# tree row in it (its other entries are paler), and the editor's lines are all ink.
SAMPLE_TITLE="Untitled Screenplay / Penlore"
TREE_ROWS="0 120 150 140"     # below quick access, within the narrowest wide sidebar (156 px)
SIDEBAR_STRIP="2 300 10 400"  # the main sidebar's left edge; blank editor margin when narrow
wide_workspace() {
  local tree editor shade
  tree=$("$PROBE" wait-ink Penlore $TREE_ROWS 40 10000) || fail "$1: the project tree shows no open script (ink $tree)"
  editor=$("$PROBE" wait-ink Penlore 300 100 600 500 1000 10000) || fail "$1: the editor shows no script text (ink $editor)"
  shade=$("$PROBE" shade Penlore $SIDEBAR_STRIP) || fail "$1: cannot read the sidebar"
  [ "$shade" = "#eeeeee" ] || fail "$1: the main sidebar is not at the window's left edge (colour $shade)"
  echo "$1: wide arrangement, tree marks the open script (ink $tree), editor shows its text (ink $editor)"
}
# Resizes the window and waits for the page to paint up to its new bottom-right corner (the
# formatting bar's blank end); until then the newly exposed area is black.
resize_to() {
  local size shade
  size=$("$PROBE" resize Penlore "$1" "$2" 5000) || fail "the window did not take $1x$2 (it is $size)"
  shade=$("$PROBE" wait-shade Penlore $(($1 - 8)) $(($2 - 8)) 8 8 light 10000) || fail "$1x$2: the page did not fill the window (corner $shade)"
}
wait_log "$WORK/penlore1.log" "[Host] Page loaded" 30 || fail "the page did not load"
title=$("$PROBE" wait-title Penlore "$SAMPLE_TITLE" 20000) || fail "the sample script was not opened (window title \"$title\")"
wide_workspace "1200x800"
mkdir -p "$ARTIFACTS"
"$PROBE" screenshot "$ARTIFACTS/desktop-smoke.png" || fail "screenshot failed"
echo "screenshot: $ARTIFACTS/desktop-smoke.png"

# 3a. Wide at 1400 x 900.
resize_to 1400 900
wide_workspace "1400x900"
"$PROBE" screenshot "$ARTIFACTS/desktop-wide.png" Penlore || fail "wide screenshot failed"
echo "screenshot: $ARTIFACTS/desktop-wide.png"

# 3b. Narrow at 700 px: the main sidebar gives way to the editor, and the header bar above it
# names the script.
resize_to 700 900
shade=$("$PROBE" wait-shade Penlore $SIDEBAR_STRIP light 10000) || fail "700x900: the main sidebar is still shown (colour $shade)"
header=$("$PROBE" wait-ink Penlore 270 27 160 17 40 10000) || fail "700x900: the header bar does not name the script (ink $header)"
editor=$("$PROBE" wait-ink Penlore 0 100 700 600 1000 10000) || fail "700x900: the editor shows no script text (ink $editor)"
echo "700x900: narrow arrangement, header bar names the script (ink $header), editor shows its text (ink $editor)"
"$PROBE" screenshot "$ARTIFACTS/desktop-narrow.png" Penlore || fail "narrow screenshot failed"
echo "screenshot: $ARTIFACTS/desktop-narrow.png"

# 4. Closing writes the window state with a record under "main" holding the last size.
"$PROBE" close Penlore || fail "no window to close"
wait_exit "$APP" 20 || fail "penlore did not exit after close (status $?)"
APP=""
STATE="$XDG_CONFIG_HOME/com.vantrel.penlore/.window-state.json"
[ -f "$STATE" ] || fail "no $STATE"
node -e '
  const s = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
  const m = s.main;
  if (!m) throw new Error("no record under main");
  const keys = Object.keys(m).join(",");
  if (keys !== "width,height,x,y,prev_x,prev_y,maximized,visible,decorated,fullscreen") throw new Error("fields " + keys);
  if (m.width !== 700 || m.height !== 900) throw new Error("size " + m.width + "x" + m.height);
' "$STATE" || fail "bad window state: $(cat "$STATE")"
grep -q "\[Shutdown\] Database closed successfully" "$WORK/penlore1.log" || fail "database not closed at exit"
grep -q "\[FirstTimeSetup\] Sample project setup complete" "$WORK/penlore1.log" || fail "no sample project"
echo "close: window state saved under main, database closed"

# 5. The next start applies a remembered geometry and follows the desktop's dark preference.
"$PORTAL" light >"$WORK/portal.log" 2>&1 &
PORTAL_PID=$!
wait_log "$WORK/portal.log" "portal ready" 10 || fail "the portal stand-in did not start"
cat >"$STATE" <<JSON
{"main":{"width":1000,"height":700,"x":50,"y":40,"prev_x":50,"prev_y":40,"maximized":false,"visible":true,"decorated":true,"fullscreen":false}}
JSON
"$PENLORE" >"$WORK/penlore2.log" 2>&1 &
APP=$!
size=$("$PROBE" wait Penlore 30000) || fail "no window on restart"
[ "$size" = "1000x700" ] || fail "restarted window is $size, expected 1000x700"
wait_log "$WORK/penlore2.log" "[StatePersistence] Restoring active script:" 20 || fail "the last active script was not reopened"
grep -q "\[FirstTimeSetup\] Returning user" "$WORK/penlore2.log" || fail "the sample was created twice"
wait_log "$WORK/penlore2.log" "[Host] Desktop dark preference: light" 10 || fail "the portal's light preference was not read"
# What the writer sees: with the theme setting at "system" (a fresh profile's default) the page's
# background follows the preference. Sampled from the window's pixels in the blank strip between
# the script toolbar and the script's first line, right of the sidebar (the toolbar's buttons are
# tinted when on); light is #fff, dark #0a0a0a (page) or #191919 (editor panel). Until the page
# paints, the window shows GTK's own background, which counts as neither.
page_shade() { "$PROBE" wait-shade Penlore 760 76 160 30 "$1" 10000; }
wait_log "$WORK/penlore2.log" "[Host] Page loaded" 30 || fail "the page did not load on restart"
shade=$(page_shade light) || fail "the page is not light under the light preference (background $shade)"
echo "page background under light: $shade"
kill -USR1 "$PORTAL_PID"
wait_log "$WORK/penlore2.log" "[Host] Desktop dark preference: dark" 10 || fail "the window did not follow the switch to dark"
shade=$(page_shade dark) || fail "the page did not turn dark with the desktop (background $shade)"
echo "page background under dark: $shade"
"$PROBE" screenshot "$ARTIFACTS/desktop-smoke-dark.png" || fail "dark screenshot failed"
echo "screenshot: $ARTIFACTS/desktop-smoke-dark.png"
kill -USR1 "$PORTAL_PID"
wait_log "$WORK/portal.log" "color-scheme 2" 5 || fail "the portal stand-in did not switch back"
for _ in $(seq 50); do
  [ "$(grep -c "Desktop dark preference: light" "$WORK/penlore2.log")" -ge 2 ] && break
  sleep 0.1
done
[ "$(grep -c "Desktop dark preference: light" "$WORK/penlore2.log")" -ge 2 ] || fail "the window did not follow the switch back to light"
shade=$(page_shade light) || fail "the page did not turn light again with the desktop (background $shade)"
echo "page background back under light: $shade"
echo "dark preference: host and page followed light -> dark -> light while running"
kill -TERM "$APP"
wait_exit "$APP" 20 || fail "penlore did not exit on SIGTERM"
APP=""
echo "restart: remembered 1000x700 applied"
echo "PASS"
