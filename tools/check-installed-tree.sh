#!/usr/bin/env bash
# Runs the README's install route into a fresh prefix and builds against
# the installed tree as applications do:
#   - examples/embed through find_package(Quarnel) and through plain
#     pkg-config (one -I, one -L), each program run;
#   - examples/decoy, whose own platform/clock.h and cipher/quarnel.h come
#     first on its include path and must not be reached;
#   - examples/subproject, which adds the source tree with add_subdirectory
#     and whose install must hold nothing of ours.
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

out=$work/embed-find_package
cmake -S examples/embed -B "$out" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" "${werror[@]}" >/dev/null
cmake --build "$out" >/dev/null
(cd "$out" && ./embed)
echo "install-check: examples/embed built and ran through find_package"

out=$work/embed-pkg-config
mkdir -p "$out"
flags=$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs quarnel)
case "$flags" in *"$prefix"*) ;; *) echo "install-check: quarnel.pc does not name the prefix: $flags" >&2; exit 1 ;; esac
# shellcheck disable=SC2086
c++ -std=c++20 -Wall -Wextra -Wpedantic -Werror examples/embed/embed.cpp $flags -o "$out/embed"
(cd "$out" && ./embed)
echo "install-check: examples/embed built and ran through pkg-config ($flags)"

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
