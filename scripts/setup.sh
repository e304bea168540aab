#!/usr/bin/env bash
# Installs everything Penlore needs to build, run and test, by package name only.
# Safe to run again: apt-get and npm skip what is already in place.
set -euo pipefail
cd "$(dirname "$0")/.."

DEBIAN_PACKAGES=(
  build-essential cmake ninja-build pkg-config git clang-format clang libclang-rt-14-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev libglib2.0-dev
  libsqlite3-dev sqlite3 libbrotli-dev brotli libcairo2-dev libfreetype-dev libxml2-dev
  libgmp-dev libicu-dev uuid-dev nlohmann-json3-dev libsimdjson-dev libpq-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  fonts-jetbrains-mono xvfb xauth dbus-x11 chromium poppler-utils
  postgresql-15 postgresql-15-pgtap
  glib-networking ca-certificates
  libpango1.0-dev libfontconfig-dev fonts-dejavu-core fonts-noto-cjk
  nodejs npm
  desktop-file-utils appstream lintian librsvg2-bin icoutils dpkg-dev fakeroot file xdotool x11-utils groff-base man-db strace
)

missing=()
for p in "${DEBIAN_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  # Node and npm may come from elsewhere on a developer machine; only install them when absent.
  filtered=()
  for p in "${missing[@]}"; do
    case "$p" in
      nodejs) command -v node >/dev/null || filtered+=("$p") ;;
      npm) command -v npm >/dev/null || filtered+=("$p") ;;
      *) filtered+=("$p") ;;
    esac
  done
  if [ ${#filtered[@]} -gt 0 ]; then
    echo "[setup] installing: ${filtered[*]}"
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -qq
    $SUDO apt-get install -y -qq --no-install-recommends "${filtered[@]}"
  fi
fi

# Front-end and test tooling from the npm registry, pinned by the lock files.
# Each folder with a package.json and its lock file gets its own node_modules.
while IFS= read -r manifest; do
  dir=$(dirname "$manifest")
  if [ -f "$dir/package-lock.json" ]; then
    if [ ! -d "$dir/node_modules" ] || [ "$dir/package-lock.json" -nt "$dir/node_modules/.package-lock.json" ]; then
      echo "[setup] npm install in $dir"
      (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
    fi
  fi
done < <(find . -name package.json -not -path '*/node_modules/*' -not -path './build*' \
           -not -path './bench/*' | sort)
echo "[setup] done"
