#!/usr/bin/env bash
# Runs the README's install route into a fresh prefix and builds against
# the installed tree as applications do:
#   - examples/embed through find_package(Quarnel) (the static library,
#     and the shared one with BUILD_SHARED_LIBS) and through plain
#     pkg-config (one -I, one -L; the shared library), each program run;
#   - examples/embed/embed.c, the C interface from C11, through pkg-config,
#     and linked statically through pkg-config --static, with -static and
#     with -l:libquarnel.a, checked with readelf to need no libquarnel.so;
#   - the Python package, imported with the system's python3, and
#     installed with pip into a virtual environment;
#   - examples/decoy, whose own platform/clock.h and cipher/quarnel.h come
#     first on its include path and must not be reached;
#   - examples/subproject, which adds the source tree with add_subdirectory
#     and whose install must hold nothing of ours;
#   - the tool itself, from a copy of cli/ alone through examples/tool, run
#     on a round trip.
# Also checks that the installed include tree holds only the public headers.
set -euo pipefail
cd "$(dirname "$0")/.."

work=$PWD/build/install-check
rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
werror=()
[ "${CI:-}" = "true" ] && werror=(-DCMAKE_CXX_FLAGS="-Wall -Wextra -Wpedantic -Werror")

# The README's install line, with the prefix named there only.
./run install "$prefix"

public=$(cd include && find quarnel -name '*.h' | sort)
installed=$(cd "$prefix/include" && find . -type f | sed 's|^\./||' | sort)
if [ "$public" != "$installed" ]; then
  echo "install-check: the installed include tree is not the public headers:" >&2
  diff <(echo "$public") <(echo "$installed") >&2 || true
  exit 1
fi

# Whether a program loads libquarnel.so.4 (needs_shared) or holds the
# static library (needs_static).
needs_shared() {
  readelf -d "$1" | grep -q 'NEEDED.*\[libquarnel\.so\.4\]' ||
    { echo "install-check: $1 does not load libquarnel.so.4" >&2; exit 1; }
}
needs_static() {
  if readelf -d "$1" | grep -q 'NEEDED.*libquarnel'; then
    echo "install-check: $1 loads the shared library, not the static one" >&2
    exit 1
  fi
}

out=$work/embed-find_package
cmake -S examples/embed -B "$out" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" "${werror[@]}" >/dev/null
cmake --build "$out" >/dev/null
needs_static "$out/embed"
(cd "$out" && ./embed)
echo "install-check: examples/embed built and ran through find_package (static library)"

out=$work/embed-pkg-config
mkdir -p "$out"
flags=$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs quarnel)
case "$flags" in *"$prefix"*) ;; *) echo "install-check: quarnel.pc does not name the prefix: $flags" >&2; exit 1 ;; esac
# shellcheck disable=SC2086
c++ -std=c++20 -Wall -Wextra -Wpedantic -Werror examples/embed/embed.cpp $flags -o "$out/embed"
# pkg-config gives the shared library, which a prefix of one's own puts
# outside the loader's folders.
needs_shared "$out/embed"
(cd "$out" && LD_LIBRARY_PATH="$prefix/lib" ./embed)
echo "install-check: examples/embed built and ran through pkg-config ($flags)"

# shellcheck disable=SC2086
cc -std=c11 -Wall -Wextra -Wpedantic -Werror examples/embed/embed.c $flags -o "$out/embed-c"
needs_shared "$out/embed-c"
(cd "$out" && LD_LIBRARY_PATH="$prefix/lib" ./embed-c)
echo "install-check: examples/embed/embed.c (C11) built and ran through pkg-config"

# Static links from C: quarnel.pc's Libs.private must give what the archive
# needs (the C++ run-time, libm, threads). Once with -static, all of it
# from archives, and once with -l:libquarnel.a beside the shared library in
# the same folder, which plain -lquarnel would pick instead.
static_flags=$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --static --cflags --libs quarnel)
# shellcheck disable=SC2086
cc -std=c11 -Wall -Wextra -Wpedantic -Werror -static examples/embed/embed.c $static_flags -o "$out/embed-c-static"
if LC_ALL=C readelf -d "$out/embed-c-static" | grep -q NEEDED; then
  echo "install-check: the -static program loads shared libraries:" >&2
  readelf -d "$out/embed-c-static" | grep NEEDED >&2
  exit 1
fi
(cd "$out" && ./embed-c-static >/dev/null)
echo "install-check: embed.c linked with -static ($static_flags) and ran; it needs no shared library"
# shellcheck disable=SC2086
cc -std=c11 -Wall -Wextra -Wpedantic -Werror examples/embed/embed.c ${static_flags/-lquarnel/-l:libquarnel.a} \
  -o "$out/embed-c-archive"
needs_static "$out/embed-c-archive"
(cd "$out" && ./embed-c-archive >/dev/null)
echo "install-check: embed.c linked with -l:libquarnel.a and ran; it needs" \
  "$(LC_ALL=C readelf -d "$out/embed-c-archive" | awk '/NEEDED/ { printf "%s ", $5 }')"

# find_package with BUILD_SHARED_LIBS: Quarnel::quarnel is the shared
# library, found at run time through the program's run path.
out=$work/embed-find_package-shared
cmake -S examples/embed -B "$out" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" -DBUILD_SHARED_LIBS=ON "${werror[@]}" >/dev/null
cmake --build "$out" >/dev/null
needs_shared "$out/embed"
(cd "$out" && ./embed)
echo "install-check: examples/embed built and ran through find_package with BUILD_SHARED_LIBS=ON"

# The Python package with the system's python3, finding the library it was
# installed with.
PYTHONPATH="$prefix/lib/python3/dist-packages" python3 -B -c '
import importlib.metadata
import quarnel
assert importlib.metadata.version("quarnel") == quarnel.__version__
q = quarnel.Quarnel(key="correct horse")
container = q.encrypt_bytes(b"notes worth keeping", "notes.txt")
assert q.decrypt_bytes(container) == b"notes worth keeping"
print("python: quarnel", quarnel.__version__, "from", quarnel._native.lib._name)
'
echo "install-check: import quarnel ran against the installed library"

# The pip route, offline, with Debian's interpreter and its setuptools and
# wheel (python3-venv, python3-setuptools, python3-wheel; another python3
# first on PATH may have neither): a virtual environment that sees the
# system's packages, the package built from bindings/python, the library's
# path recorded at install and found without QUARNEL_LIBRARY afterwards,
# from another folder. Without a library to find, pip fails and names what
# it looked for.
debian_python=/usr/bin/python3
venv=$work/venv
"$debian_python" -m venv --system-site-packages "$venv"
if QUARNEL_LIBRARY="$work/none/libquarnel.so" "$venv/bin/pip" install -q --no-build-isolation --no-index \
  ./bindings/python >"$work/pip-missing.log" 2>&1; then
  echo "install-check: pip installed the package without a library to find" >&2
  exit 1
fi
grep -q "looked for QUARNEL_LIBRARY=$work/none/libquarnel.so" "$work/pip-missing.log" ||
  { echo "install-check: pip's failure does not name what it looked for:" >&2; cat "$work/pip-missing.log" >&2; exit 1; }
QUARNEL_LIBRARY="$prefix/lib/libquarnel.so.4" "$venv/bin/pip" install -q --no-build-isolation --no-index ./bindings/python
left=$(find bindings/python -maxdepth 1 \( -name build -o -name '*.egg-info' -o -name dist \))
[ -z "$left" ] || { echo "install-check: pip left $left in the source tree" >&2; exit 1; }
(cd "$work" && env -u QUARNEL_LIBRARY "$venv/bin/python" -c '
import importlib.metadata, sys
import quarnel
assert quarnel.__file__.startswith(sys.prefix), quarnel.__file__
assert importlib.metadata.version("quarnel") == quarnel.__version__, importlib.metadata.version("quarnel")
assert quarnel._native.lib._name == sys.argv[1], quarnel._native.lib._name
q = quarnel.Quarnel(key="correct horse")
assert q.decrypt_bytes(q.encrypt_bytes(b"notes worth keeping")) == b"notes worth keeping"
print("python (pip):", importlib.metadata.metadata("quarnel")["Summary"], quarnel.__version__, "from", sys.argv[1])
' "$prefix/lib/libquarnel.so.4")
echo "install-check: pip installed bindings/python offline into a virtual environment, which finds the library"

out=$work/decoy
cmake -S examples/decoy -B "$out" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" "${werror[@]}" >/dev/null
cmake --build "$out" >/dev/null
"$out/decoy"
echo "install-check: examples/decoy built past its own platform/clock.h and cipher/quarnel.h"

out=$work/subproject
cmake -S examples/subproject -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release "${werror[@]}" >/dev/null
cmake --build "$out" >/dev/null
cmake --install "$out" --prefix "$out/prefix" >/dev/null
extra=$(cd "$out/prefix" && find . -type f ! -path ./bin/subproject)
if [ -n "$extra" ]; then
  echo "install-check: the subproject's install holds files of ours:" >&2
  echo "$extra" >&2
  exit 1
fi
(cd "$out" && ./subproject)
echo "install-check: examples/subproject built with add_subdirectory and installed only its own program"

out=$work/tool
mkdir -p "$out/sources"
cp -R cli "$out/sources/cli"
cmake -S examples/tool -B "$out/build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" -DTOOL_SOURCES="$out/sources" \
  "${werror[@]}" >/dev/null
cmake --build "$out/build" >/dev/null
printf 'notes worth keeping\n' >"$out/notes.txt"
printf 'installed key' >"$out/key"
"$out/build/quarnel" encrypt --key-file "$out/key" -o "$out/notes.qrn" "$out/notes.txt"
"$out/build/quarnel" decrypt --key-file "$out/key" -o "$out/back.txt" "$out/notes.qrn"
cmp "$out/notes.txt" "$out/back.txt"
"$out/build/quarnel" info "$out/notes.qrn" >/dev/null
echo "install-check: the tool built from cli/ alone against the installed tree, and ran a round trip"
