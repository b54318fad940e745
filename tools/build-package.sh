#!/usr/bin/env bash
# Builds the Debian packages libquarnel4, libquarnel-dev, python3-quarnel,
# quarnel and quarneldemo (CPack, then tools/finish-debian-packages.sh,
# which strips them and writes the -dbgsym .ddeb packages)
# into build/package, checks that together they hold exactly the files
# listed in packaging/package-files.txt plus every public header
# (include/quarnel/), each in its own package, that every program and
# library is stripped with its debugging information in a -dbgsym package
# under its build-id, checks the shared library against
# packaging/libquarnel4.symbols, and runs lintian on them all with
# --pedantic.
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
tools/finish-debian-packages.sh "$build" "$build/debian-multiarch"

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

# Every ELF file stripped, and its debugging information in its package's
# -dbgsym package under its build-id; static libraries without debugging
# information.
unpacked=$build/unpacked
rm -rf "$unpacked"
for deb in "$build"/*.deb "$build"/*.ddeb; do dpkg-deb -x "$deb" "$unpacked"; done
while IFS= read -r -d '' file; do
  [ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
  name=${file#"$unpacked"}
  # An archive keeps the symbol tables its members are linked through.
  left='\.debug_info|\.comment|\.symtab'
  [[ "$name" == *.a ]] && left='\.debug_info|\.comment'
  if LC_ALL=C readelf -S -W "$file" | grep -Eq "$left"; then
    echo "run: $name is not stripped" >&2
    exit 1
  fi
  [[ "$name" == *.a ]] && continue
  id=$(LC_ALL=C readelf -n "$file" | awk '/Build ID:/ { print $3 }')
  debug=$unpacked/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug
  if [ -z "$id" ] || ! LC_ALL=C readelf -S "$debug" 2>/dev/null | grep -q '\.debug_info'; then
    echo "run: the debugging information of $name (build-id ${id:-none}) is in no -dbgsym package" >&2
    exit 1
  fi
done < <(find "$unpacked" -path "$unpacked/usr/lib/debug" -prune -o -type f -print0)
echo "run: programs and libraries are stripped, their debugging information in the -dbgsym packages"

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

for deb in "$build"/*.deb "$build"/*.ddeb; do
  echo "$deb ($(stat -c %s "$deb") bytes)"
  dpkg-deb -f "$deb" Package Version Architecture Multi-Arch Installed-Size Depends | sed 's/^/  /'
done
# lintian, pedantic tags and information included: nothing at all.
if [ "${QUARNEL_LINTIAN:-1}" = 1 ]; then
  lintian --display-info --pedantic --tag-display-limit 0 --fail-on error,warning,info,pedantic "$build"/*.deb "$build"/*.ddeb
  echo "run: lintian --pedantic shows nothing"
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

# The GNOME Files extension as its package holds it: Python that compiles.
# (Nemo's actions and Dolphin's service menus have no validator in Debian.)
for deb in "$build"/quarnel-nautilus_*.deb; do
  unpacked="$build/unpacked-quarnel-nautilus"
  rm -rf "$unpacked"
  dpkg-deb -x "$deb" "$unpacked"
  python3 -c 'import ast, sys; ast.parse(open(sys.argv[1]).read(), sys.argv[1])' \
    "$unpacked"/usr/share/nautilus-python/extensions/quarnel_nautilus.py
  echo "run: the GNOME Files extension compiles"
done
