#!/usr/bin/env bash
# `cmake --install` into a temporary prefix gives a tree that works on its own: penlore-cli
# answers --help and turns a Fountain file into a PDF, penlore-web serves its page and
# penlore-devserver brings up its database from the installed SQL.
#
# The source and build folders cannot be moved away for the duration (other tests run from
# them in parallel), so each program runs from an empty working directory with a clean
# environment under `strace -f -e trace=file`, and the test fails if any of them touched a path
# inside the source or build folder.
#   install_tree_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(realpath "$1")
source=$(realpath "$2")
tmp=$(mktemp -d /tmp/penlore-install-test.XXXXXX)
web_pid=""
devserver_pid=""
cleanup() {
  [ -n "$web_pid" ] && stop_traced "$web_pid"
  [ -n "$devserver_pid" ] && stop_traced "$devserver_pid"
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1 || { cat "$tmp/install.log"; fail "cmake --install"; }

# The layout a desktop expects.
for file in bin/penlore-cli bin/penlore-web lib/penlore/penlore-devserver \
            share/applications/com.vantrel.penlore.desktop share/metainfo/com.vantrel.penlore.metainfo.xml \
            share/icons/hicolor/scalable/apps/com.vantrel.penlore.svg share/man/man1/penlore-cli.1 \
            share/penlore/backend/bootstrap.sql share/penlore/screenshots/editor.png; do
  [ -f "$prefix/$file" ] || fail "$file is not installed"
done
[ -x "$build/host/desktop/penlore" ] && { [ -x "$prefix/bin/penlore" ] || fail "bin/penlore is not installed"; }
for size in 16 22 24 32 48 64 128 256 512; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/com.vantrel.penlore.png
  [ -f "$png" ] || fail "no ${size}x${size} icon"
  file "$png" | grep -q "$size x $size" || fail "$png is not $size x $size: $(file "$png")"
done
ls "$prefix"/share/penlore/backend/migrations/*.sql >/dev/null || fail "no migrations installed"

mkdir -p "$tmp/work" "$tmp/home/data" "$tmp/home/config" "$tmp/home/cache"
traced() {  # traced NAME COMMAND... : execs COMMAND in the empty folder, file accesses in $tmp/NAME.trace
  local name=$1
  shift
  cd "$tmp/work"
  exec env -i PATH=/usr/bin:/bin HOME="$tmp/home" LANG=C.UTF-8 \
    XDG_DATA_HOME="$tmp/home/data" XDG_CONFIG_HOME="$tmp/home/config" XDG_CACHE_HOME="$tmp/home/cache" \
    strace -f -qq -e trace=file -o "$tmp/$name.trace" "$@"
}
run_traced() { (traced "$@"); }
# Stops a program started with `traced ... &` as an interrupt would: the signal goes to the
# traced program (strace's child), which then ends strace.
stop_traced() {
  local child
  child=$(ps -o pid= --ppid "$1" | tr -d ' ')
  [ -n "$child" ] && kill -TERM "$child" 2>/dev/null
  wait "$1" 2>/dev/null || true
}

run_traced help "$prefix/bin/penlore-cli" --help >"$tmp/help.txt" || fail "penlore-cli --help"
grep -q "export-pdf" "$tmp/help.txt" || fail "--help lists no export-pdf"

printf 'Title: Installed\n\nINT. KITCHEN - NIGHT\n\nA kettle sings.\n\nMARA\nNot now.\n' >"$tmp/work/scene.fountain"
run_traced pdf "$prefix/bin/penlore-cli" convert scene.fountain scene.pdf 2>"$tmp/pdf.err" ||
  { cat "$tmp/pdf.err"; fail "Fountain to PDF from the installed tree (a fixed font path?)"; }
head -c 5 "$tmp/work/scene.pdf" | grep -q '%PDF-' || fail "scene.pdf is not a PDF"
if command -v pdftotext >/dev/null; then
  pdftotext "$tmp/work/scene.pdf" - | grep -q "KETTLE\|kettle" || fail "the PDF does not hold the scene's text"
fi

traced web "$prefix/bin/penlore-web" >"$tmp/web.out" 2>"$tmp/web.err" &
web_pid=$!
address=""
for _ in $(seq 1 300); do
  address=$(grep -oE 'http://127\.0\.0\.1:[0-9]+/\?token=[A-Za-z0-9_-]+' "$tmp/web.out" || true)
  [ -n "$address" ] && break
  kill -0 "$web_pid" 2>/dev/null || { cat "$tmp/web.err"; fail "penlore-web ended"; }
  sleep 0.1
done
[ -n "$address" ] || { cat "$tmp/web.err"; fail "penlore-web printed no address"; }
page=$(curl -sf --max-time 30 "$address") || fail "cannot fetch $address"
grep -qi "<html" <<<"$page" || fail "the page is not HTML"
stop_traced "$web_pid"
web_pid=""

# The devserver applies the installed SQL (it needs PostgreSQL's server binaries, and root to
# run them as the postgres user).
if [ "$(id -u)" -eq 0 ] && ls /usr/lib/postgresql/*/bin/postgres >/dev/null 2>&1; then
  traced devserver "$prefix/lib/penlore/penlore-devserver" \
    >"$tmp/devserver.out" 2>"$tmp/devserver.err" &
  devserver_pid=$!
  for _ in $(seq 1 1200); do
    grep -q '^PENLORE_BACKEND_KEY=' "$tmp/devserver.out" && break
    kill -0 "$devserver_pid" 2>/dev/null || break
    sleep 0.1
  done
  grep -q '^PENLORE_BACKEND_URL=http' "$tmp/devserver.out" || { cat "$tmp/devserver.err"; fail "the devserver did not start"; }
  stop_traced "$devserver_pid"
  devserver_pid=""
  grep -q "$prefix/share/penlore/backend/bootstrap.sql" "$tmp/devserver.trace" ||
    fail "the devserver did not read the installed bootstrap SQL"
fi

status=0
for trace in "$tmp"/*.trace; do
  touched=$(grep -F -e "\"$source/" -e "\"$build/" "$trace" || true)
  if [ -n "$touched" ]; then
    echo "FAIL: $(basename "$trace" .trace) touched the source or build folder:"
    head -5 <<<"$touched"
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "ok: the installed tree works without the source and build folders"
exit "$status"
