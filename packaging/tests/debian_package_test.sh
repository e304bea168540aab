#!/usr/bin/env bash
# The Debian package: `bash scripts/package.sh` builds it, lintian passes it, and on a system
# it installs with apt, starts from its desktop entry's Exec line under Xvfb with a window of
# the entry's StartupWMClass, and removes leaving nothing behind but the user's own data.
#
# The system is a copy-on-write copy of this machine's root (an overlay in a private mount
# namespace, entered with chroot), so installing and removing never changes the machine and a
# failure midway leaves nothing installed. Where no mount namespace can be made, the machine
# itself is used and a trap removes the package.
#   debian_package_test.sh BUILD_DIR SOURCE_DIR            (the test)
#   debian_package_test.sh --session DEB WORK_DIR          (inside the system: install, start, remove)
set -euo pipefail
fail() { echo "FAIL: $*"; exit 1; }

session() {
  local deb=$1 work=$2
  export DEBIAN_FRONTEND=noninteractive
  installed_here=0 xvfb_pid="" app_pid=""  # globals: the EXIT trap reads them
  finish() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    if [ "$installed_here" -eq 1 ] && dpkg-query -W penlore >/dev/null 2>&1; then
      apt-get purge -y -qq penlore >/dev/null 2>&1 || dpkg --purge penlore >/dev/null 2>&1 || true
    fi
  }
  trap finish EXIT
  if dpkg-query -W -f='${Status}' penlore 2>/dev/null | grep -q "install ok installed"; then
    fail "penlore is already installed on this system; not touching it"
  fi
  installed_here=1
  apt-get install -y -qq --no-install-recommends "$deb" >"$work/apt-install.log" 2>&1 ||
    { cat "$work/apt-install.log"; fail "apt install $deb"; }
  dpkg-query -L penlore | sort >"$work/files"

  local entry=/usr/share/applications/com.vantrel.penlore.desktop
  [ -f "$entry" ] || fail "no desktop entry installed"
  local exec_line wm_class
  exec_line=$(sed -n 's/^Exec=//p' "$entry" | head -1)
  wm_class=$(sed -n 's/^StartupWMClass=//p' "$entry" | head -1)
  [ -n "$exec_line" ] && [ -n "$wm_class" ] || fail "the entry has no Exec or StartupWMClass"
  exec_line=${exec_line//%[fFuUick]/}  # field codes; the program takes no arguments

  local home=$work/home
  mkdir -p "$home/run"
  chmod 700 "$home/run"
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  local display=""
  for _ in $(seq 1 100); do
    display=$(cat "$work/display" 2>/dev/null || true)
    [ -n "$display" ] && break
    sleep 0.1
  done
  [ -n "$display" ] || fail "Xvfb did not start"
  export DISPLAY=:$display
  (cd "$home" && exec env -i PATH=/usr/bin:/bin HOME="$home" DISPLAY="$DISPLAY" LANG=C.UTF-8 \
      XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" \
      XDG_RUNTIME_DIR="$home/run" WEBKIT_DISABLE_COMPOSITING_MODE=1 NO_AT_BRIDGE=1 GDK_BACKEND=x11 \
      WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 \
      dbus-run-session -- sh -c "exec $exec_line") >"$work/penlore.log" 2>&1 &
  app_pid=$!
  local window=""
  for _ in $(seq 1 600); do
    # The shown toplevel whose WM_CLASS class is exactly the entry's StartupWMClass.
    for candidate in $(xdotool search --class "^${wm_class//./\\.}\$" 2>/dev/null || true); do
      xwininfo -id "$candidate" 2>/dev/null | grep -q "Map State: IsViewable" || continue
      xprop -id "$candidate" WM_CLASS | grep -qF ", \"$wm_class\"" || continue
      window=$candidate
      break
    done
    [ -n "$window" ] && break
    kill -0 "$app_pid" 2>/dev/null || { cat "$work/penlore.log"; fail "penlore ended before showing a window"; }
    sleep 0.1
  done
  [ -n "$window" ] || { cat "$work/penlore.log"; fail "no visible window of class $wm_class"; }
  echo "window $window of class $wm_class: $(xdotool getwindowname "$window")"
  xdotool windowclose "$window" 2>/dev/null || kill "$app_pid"
  for _ in $(seq 1 200); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  kill "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
  ls "$home/.local/share/com.vantrel.penlore/" >/dev/null 2>&1 || fail "penlore kept no user data"

  apt-get purge -y -qq penlore >"$work/apt-purge.log" 2>&1 || { cat "$work/apt-purge.log"; fail "apt purge penlore"; }
  installed_here=0
  local left=""
  while IFS= read -r path; do
    [ -f "$path" ] || [ -L "$path" ] && left+="$path"$'\n'
  done <"$work/files"
  [ -z "$left" ] || fail "files left after removal: $left"
  for dir in /usr/lib/penlore /usr/share/penlore /usr/share/doc/penlore; do
    [ -e "$dir" ] && fail "$dir is left after removal"
  done
  [ -d "$home/.local/share/com.vantrel.penlore" ] || fail "removal took the user's data"
  echo "ok: installed, started, removed; the user's data stays"
}

if [ "${1:-}" = "--session" ]; then
  session "$2" "$3"
  exit 0
fi

build=$(realpath "$1")
source=$(realpath "$2")
tmp=$(mktemp -d /tmp/penlore-deb-test.XXXXXX)
overlay=$tmp/overlay
cleanup() {
  # The namespace's mounts end with it; only the folder is left to remove.
  rm -rf "$tmp"
}
trap cleanup EXIT

deb=$(PENLORE_BUILD_DIR="$build" bash "$source/scripts/package.sh" 2>"$tmp/package.log" | tail -1)
[ -f "$deb" ] || { tail -20 "$tmp/package.log"; fail "scripts/package.sh made no package"; }
case $(basename "$deb") in penlore_*_amd64.deb|penlore_*_"$(dpkg --print-architecture)".deb) ;; *) fail "unexpected name $deb" ;; esac
dpkg-deb --field "$deb" Depends | grep -q "libwebkit2gtk-4.1-0" || fail "Depends lacks WebKitGTK: $(dpkg-deb --field "$deb" Depends)"

if command -v lintian >/dev/null; then
  lintian --fail-on error,warning \
    "$deb" >"$tmp/lintian.log" 2>&1 || { cat "$tmp/lintian.log"; fail "lintian"; }
  echo "lintian: $(grep -c . "$tmp/lintian.log" || true) notes (none at warning or error)"
fi

mkdir -p "$tmp/work"
cp "$deb" "$tmp/work/"
cp "$0" "$tmp/work/session.sh"
package=$tmp/work/$(basename "$deb")
if unshare -m --propagation private true 2>/dev/null; then
  unshare -m --propagation private --fork bash -c '
    set -e
    ov=$1; work=$2; deb=$3
    mkdir -p "$ov"
    mount -t tmpfs tmpfs "$ov"
    mkdir "$ov/upper" "$ov/work" "$ov/root"
    mount -t overlay overlay -o "lowerdir=/,upperdir=$ov/upper,workdir=$ov/work" "$ov/root"
    mount --rbind /dev "$ov/root/dev"
    mount -t proc proc "$ov/root/proc"
    mount --rbind /sys "$ov/root/sys"
    mount -t tmpfs tmpfs "$ov/root/run"
    mkdir -p "$ov/root$work"
    mount --bind "$work" "$ov/root$work"
    exec chroot "$ov/root" bash "$work/session.sh" --session "$deb" "$work"
  ' overlay "$overlay" "$tmp/work" "$package"
else
  echo "no private mount namespace here: installing on this machine, removed afterwards"
  bash "$tmp/work/session.sh" --session "$package" "$tmp/work"
fi
