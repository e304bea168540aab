#!/usr/bin/env bash
# Builds the Debian package build/penlore_<version>_<arch>.deb (or in $PENLORE_BUILD_DIR):
# builds the program, installs it with stripped binaries under /usr in a staging folder, adds
# the Debian documentation (copyright, compressed changelog and manual pages), declares the
# shared libraries the executables link as dependencies (dpkg-shlibdeps) and packs it with
# dpkg-deb. Install it with `apt install ./build/penlore_*.deb`.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$(pwd)
BUILD_DIR=${PENLORE_BUILD_DIR:-build}
MAINTAINER=${PENLORE_MAINTAINER:-Penlore Maintainers <penlore@vantrel.com>}

bash scripts/build.sh >&2
build=$(realpath "$BUILD_DIR")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
[ -n "$version" ] || { echo "package.sh: no project version in $build/CMakeCache.txt" >&2; exit 1; }

work=$build/debian-package
root=$work/root
rm -rf "$work"
mkdir -p "$root/DEBIAN"
DESTDIR=$root cmake --install "$build" --prefix /usr --strip >"$work/install.log"

doc=$root/usr/share/doc/penlore
install -d -m 0755 "$doc"
install -m 0644 packaging/debian/copyright "$doc/copyright"
# A native package (no Debian revision): its changelog is changelog.gz.
gzip -9n -c packaging/debian/changelog >"$doc/changelog.gz"
for page in "$root"/usr/share/man/man*/*.[0-9]; do
  gzip -9n "$page"
done
find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f -exec chmod go-w {} +

# dpkg-shlibdeps reads the package name from a debian/control beside it.
mkdir -p "$work/shlibs/debian"
printf 'Source: penlore\n\nPackage: penlore\nArchitecture: any\n' >"$work/shlibs/debian/control"
mapfile -t elves < <(find "$root/usr/bin" "$root/usr/lib" -type f -perm -u+x)
# What dh_strip removes beyond the symbols that `cmake --install --strip` already took.
strip --remove-section=.comment --remove-section=.note "${elves[@]}"
shlibs=$(cd "$work/shlibs" && dpkg-shlibdeps -O "${elves[@]}" 2>"$work/shlibdeps.log" |
         sed -n 's/^shlibs:Depends=//p')
[ -n "$shlibs" ] || { cat "$work/shlibdeps.log" >&2; echo "package.sh: dpkg-shlibdeps found nothing" >&2; exit 1; }

installed_size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
sed -e "s|@VERSION@|$version|" -e "s|@ARCH@|$arch|" -e "s|@MAINTAINER@|$MAINTAINER|" \
    -e "s|@INSTALLED_SIZE@|$installed_size|" -e "s|@SHLIBS_DEPENDS@|$shlibs|" \
    packaging/debian/control.in >"$root/DEBIAN/control"
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"

deb=$build/penlore_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >&2
echo "$deb"
