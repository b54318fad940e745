#!/usr/bin/env bash
# Builds the Debian package (CPack) into build/package and checks that it
# holds exactly the files listed in packaging/package-files.txt plus every
# public header (include/quarnel/).
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/package
extra=()
[ "${CI:-}" = "true" ] && extra+=(-DQUARNEL_WERROR=ON)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DQUARNEL_BUILD_TESTS=OFF -DQUARNEL_BUILD_BENCH=OFF "${extra[@]}" >/dev/null
cmake --build "$build"
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/*.deb)

# The file list, with the multiarch folder written as <multiarch> so the
# expected list holds on any architecture.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
dpkg-deb -c "$deb" | awk '{print $NF}' | sed -e 's|^\./|/|' -e "s|/$multiarch/|/<multiarch>/|" |
  grep -v '/$' | sort >"$build/package-files.txt"
# Every public header is shipped, and no other; the rest is listed.
{
  cat packaging/package-files.txt
  (cd include && find quarnel -name '*.h' | sed 's|^|/usr/include/|')
} | sort >"$build/expected-files.txt"
if ! diff -u "$build/expected-files.txt" "$build/package-files.txt"; then
  echo "run: the package's file list differs from the expected one (above)" >&2
  exit 1
fi
echo "$deb"
dpkg-deb -f "$deb" Package Version Architecture Depends
