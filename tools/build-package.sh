#!/usr/bin/env bash
# Builds the Debian packages libquarnel4, libquarnel-dev, python3-quarnel,
# quarnel and quarneldemo (CPack)
# into build/package, checks that together they hold exactly the files
# listed in packaging/package-files.txt plus every public header
# (include/quarnel/), each in its own package, checks the shared library
# against packaging/libquarnel4.symbols, and runs lintian on them.
#
# The time stamps inside the packages come from SOURCE_DATE_EPOCH, which is
# the time of the last commit unless the caller sets it, so two builds of
# one commit give identical packages (tools/check-reproducible.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
fi
export SOURCE_DATE_EPOCH

build=build/package
extra=()
[ "${CI:-}" = "true" ] && extra+=(-DQUARNEL_WERROR=ON)
# Debian's hardening flags, all of them; the source folder is mapped to "."
# so that no build path reaches a binary.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS) -ffile-prefix-map=$PWD=."
ldflags=$(dpkg-buildflags --get LDFLAGS)
rm -rf "$build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" \
  -DQUARNEL_BUILD_TESTS=OFF -DQUARNEL_BUILD_BENCH=OFF -DQUARNEL_REQUIRE_DEMO=ON "${extra[@]}" >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}"
(cd "$build" && cpack -G DEB >/dev/null)

# The file list, "package path" (a link by its own path), with the multiarch folder written as
# <multiarch> so the expected list holds on any architecture.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
for deb in "$build"/*.deb; do
  package=$(dpkg-deb -f "$deb" Package)
  dpkg-deb -c "$deb" | awk '{print $6}' | sed -e 's|^\./|/|' -e "s|/$multiarch/|/<multiarch>/|" |
    grep -v '/$' | sed "s|^|$package |"
done | sort >"$build/package-files.txt"
{
  cat packaging/package-files.txt
  (cd include && find quarnel -name '*.h' | sed 's|^|libquarnel-dev /usr/include/|')
} | sort >"$build/expected-files.txt"
if ! diff -u "$build/expected-files.txt" "$build/package-files.txt"; then
  echo "run: the packages' file lists differ from the expected ones (above)" >&2
  exit 1
fi

# The shared library against its symbols file: a symbol that disappeared
# breaks the programs linked to it (new ones are listed, to be added). The
# check runs as for a later version, since dpkg-gensymbols lets a symbol of
# the version being built go without a word.
library_deb=$(ls "$build"/libquarnel4_*.deb)
version=$(dpkg-deb -f "$library_deb" Version)
mkdir -p "$build/symbols-check/debian"
dpkg-deb -x "$library_deb" "$build/symbols-check/root"
(cd "$build/symbols-check" &&
  dpkg-gensymbols -plibquarnel4 -v"$version+1" -Proot -I"$OLDPWD/packaging/libquarnel4.symbols" \
    -O"$PWD/found.symbols" -c1) ||
  { echo "run: libquarnel.so.4 lost symbols of packaging/libquarnel4.symbols (above)" >&2; exit 1; }

for deb in "$build"/*.deb; do
  echo "$deb"
  dpkg-deb -f "$deb" Package Version Architecture Depends | sed 's/^/  /'
done
# lintian: no error and no warning.
if [ "${QUARNEL_LINTIAN:-1}" = 1 ]; then
  lintian --fail-on error,warning "$build"/*.deb
  echo "run: lintian shows no error and no warning"
fi

# The window's desktop entry and AppStream entry as the package holds them.
for deb in "$build"/quarneldemo_*.deb; do
  unpacked="$build/unpacked-quarneldemo"
  rm -rf "$unpacked"
  dpkg-deb -x "$deb" "$unpacked"
  desktop-file-validate "$unpacked/usr/share/applications/quarneldemo.desktop"
  # No network: the screenshot's address is not fetched.
  appstreamcli validate --pedantic --no-net "$unpacked"/usr/share/metainfo/*.metainfo.xml
  echo "run: the desktop entry and the AppStream entry validate"
done
