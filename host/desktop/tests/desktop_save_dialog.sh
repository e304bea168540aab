#!/usr/bin/env bash
# Desktop story: the PDF export's save dialog. The real penlore window under Xvfb with a private
# session bus and throw-away XDG folders opens the sample screenplay; "Export as PDF (.pdf)" from
# the script toolbar's "More options" menu opens the desktop's save dialog (GTK's own here, the
# portal's where one runs) suggesting the script's name; cancelling it writes nothing. Keeps the
# screen with the dialog open as ARTIFACT_DIR/desktop-pdf-save-dialog.png. The import's file
# chooser is the native one too (desktop-import-chooser.png), and cancelling it imports nothing.
#   desktop_save_dialog.sh PENLORE X11_PROBE X11_INPUT ARTIFACT_DIR
set -euo pipefail
PENLORE=$1 PROBE=$2 INPUT=$3 ARTIFACTS=$4

if [ -z "${PENLORE_SMOKE_BUS:-}" ]; then
  export PENLORE_SMOKE_BUS=1
  exec dbus-run-session -- bash "$0" "$@"
fi

WORK=$(mktemp -d)
export XDG_DATA_HOME=$WORK/data XDG_CONFIG_HOME=$WORK/config XDG_RUNTIME_DIR=$WORK/run XDG_CACHE_HOME=$WORK/cache
export XDG_DOWNLOAD_DIR=$WORK/downloads HOME=$WORK/home
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_DOWNLOAD_DIR" "$HOME" && chmod 700 "$XDG_RUNTIME_DIR"
export WEBKIT_DISABLE_COMPOSITING_MODE=1 NO_AT_BRIDGE=1 GDK_BACKEND=x11 GTK_USE_PORTAL=0
[ "$(id -u)" -eq 0 ] && export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1

for n in $(seq 141 190); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { DISPLAY_NUMBER=$n; break; }
done
Xvfb ":$DISPLAY_NUMBER" -screen 0 1600x1000x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
XVFB=$!
APP=""
cleanup() {
  [ -n "$APP" ] && kill "$APP" 2>/dev/null || true
  kill "$XVFB" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
export DISPLAY=":$DISPLAY_NUMBER"
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$DISPLAY_NUMBER" ] && break; sleep 0.1; done

LOG=$WORK/penlore.log
fail() { echo "FAIL: $*"; echo "--- penlore log"; tail -40 "$LOG" 2>/dev/null; exit 1; }
wait_log() {
  local text=$1 limit=$2
  for _ in $(seq $((limit * 10))); do
    grep -qF "$text" "$LOG" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

"$PENLORE" >"$LOG" 2>&1 &
APP=$!
"$PROBE" wait Penlore 30000 >/dev/null || fail "no window appeared"
wait_log "[Host] Page loaded" 30 || fail "the page did not load"
"$PROBE" wait-title Penlore "Untitled Screenplay / Penlore" 20000 >/dev/null || fail "the sample script was not opened"
# The editor shows the script's text: the page has laid out its toolbar too.
"$PROBE" wait-ink Penlore 300 100 600 500 1000 10000 >/dev/null || fail "the editor shows no script text"

# "More options" is the toolbar's last button, at the right end of the editor panel's top row;
# the toolbar shows itself while the pointer is over it.
MENU_X=${PENLORE_MORE_OPTIONS_X:-1180} MENU_Y=${PENLORE_MORE_OPTIONS_Y:-20}
"$INPUT" move Penlore "$MENU_X" "$MENU_Y" || fail "cannot move the pointer"
# Shown: the breadcrumb's script name is drawn in ink.
"$PROBE" wait-ink Penlore 330 8 140 20 40 10000 >/dev/null || fail "the script toolbar did not show"
"$INPUT" click Penlore "$MENU_X" "$MENU_Y" || fail "cannot click"
# The menu opens below the button, its export items in ink over the editor's blank margin; the
# focus is in it, and its items are reached by their text.
"$PROBE" wait-ink Penlore 1000 110 180 80 200 10000 >/dev/null || fail "the More options menu did not open"
"$INPUT" type Penlore "Export as P" || fail "cannot type"
"$INPUT" key Penlore Return || fail "cannot press Return"

DIALOG="Export as PDF (.pdf)"
"$PROBE" wait "$DIALOG" 15000 >/dev/null || { "$PROBE" screenshot "$WORK/screen.png"; mkdir -p "$ARTIFACTS"; cp "$WORK/screen.png" "$ARTIFACTS/desktop-pdf-save-dialog-missing.png"; "$PROBE" list; fail "no save dialog titled \"$DIALOG\""; }
wait_log "[Host] Save dialog opened for Untitled Screenplay.pdf" 5 || fail "the dialog did not suggest \"Untitled Screenplay.pdf\""
# GTK's dialog has drawn its name field and folder list once its window holds ink.
"$PROBE" wait-ink "$DIALOG" 0 0 400 200 200 10000 >/dev/null || fail "the dialog did not draw"
mkdir -p "$ARTIFACTS"
"$PROBE" screenshot "$ARTIFACTS/desktop-pdf-save-dialog.png" || fail "screenshot failed"
echo "save dialog: open, suggesting Untitled Screenplay.pdf; screenshot $ARTIFACTS/desktop-pdf-save-dialog.png"

"$INPUT" key "$DIALOG" Escape || fail "cannot press Escape in the dialog"
wait_log "[Host] Save dialog cancelled" 10 || fail "the dialog was not cancelled"
wait_log "[ScriptExport] PDF export cancelled" 5 || fail "the export did not end as cancelled"
for _ in $(seq 20); do [ "$("$PROBE" count "$DIALOG")" -eq 0 ] && break; sleep 0.1; done
[ "$("$PROBE" count "$DIALOG")" -eq 0 ] || fail "the dialog is still open"
found=$(find "$WORK" -name '*.pdf' | head -5)
[ -z "$found" ] || fail "a cancelled dialog wrote $found"
grep -q "Error exporting PDF" "$LOG" && fail "the cancel was reported as a failure"
echo "cancelled: nothing written, no failure"

# The import's file chooser is the desktop's own too (WebKit passes the page's accepted
# extensions on to no chooser, so it offers every file; the name is checked when picked).
"$INPUT" move Penlore "$MENU_X" "$MENU_Y" || fail "cannot move the pointer"
"$PROBE" wait-ink Penlore 330 8 140 20 40 10000 >/dev/null || fail "the script toolbar did not show again"
"$INPUT" click Penlore "$MENU_X" "$MENU_Y" || fail "cannot click"
"$PROBE" wait-ink Penlore 1000 110 180 80 200 10000 >/dev/null || fail "the More options menu did not open again"
"$INPUT" type Penlore "Import F" || fail "cannot type"
"$INPUT" key Penlore Return || fail "cannot press Return"
wait_log "[Host] File chooser opened" 10 || fail "the import did not open the native file chooser"
# Titled with GTK's own words for it (this run's locale is C).
CHOOSER="Select a File"
"$PROBE" wait "$CHOOSER" 10000 >/dev/null || fail "no file chooser window"
"$PROBE" wait-ink "$CHOOSER" 0 0 400 200 200 10000 >/dev/null || fail "the file chooser did not draw"
"$PROBE" screenshot "$ARTIFACTS/desktop-import-chooser.png" || fail "screenshot failed"
"$INPUT" key "$CHOOSER" Escape || fail "cannot press Escape in the file chooser"
for _ in $(seq 50); do [ "$("$PROBE" count "$CHOOSER")" -eq 0 ] && break; sleep 0.1; done
[ "$("$PROBE" count "$CHOOSER")" -eq 0 ] || fail "the file chooser is still open"
grep -q "\[ScriptImport\]" "$LOG" && fail "a cancelled chooser imported something"
echo "import chooser: the native one opened and was cancelled; screenshot $ARTIFACTS/desktop-import-chooser.png"
"$PROBE" close Penlore || fail "no window to close"
for _ in $(seq 200); do kill -0 "$APP" 2>/dev/null || break; sleep 0.1; done
kill -0 "$APP" 2>/dev/null && fail "penlore did not exit"
APP=""
echo "PASS"
