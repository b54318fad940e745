#!/usr/bin/env bash
# The exports of a 32-bit build (gcc -m32, the portable code paths) against
# packaging/libquarnelMAJOR.symbols as i386 reads it: the symbols file names
# the public interface by its C++ names, and a type whose name depends on the
# word size (size_t, std::int64_t) is given for both, so that a `long` or an
# `intptr_t` in a public signature, whose i386 name differs, fails here.
set -euo pipefail
major=$(sed -n 's/^#define QUARNEL_VERSION_MAJOR \([0-9][0-9]*\)$/\1/p' include/quarnel/version.h)
build=build/i386
extra=()
[ "${CI:-}" = "true" ] && extra+=(-DQUARNEL_WERROR=ON)
cmake -S . -B "$build" -G Ninja --log-level=WARNING -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS=-m32 -DCMAKE_CXX_FLAGS=-m32 -DCMAKE_EXE_LINKER_FLAGS=-m32 -DCMAKE_SHARED_LINKER_FLAGS=-m32 \
  -DQUARNEL_PORTABLE=ON -DQUARNEL_BUILD_TESTS=OFF -DQUARNEL_BUILD_BENCH=OFF -DQUARNEL_BUILD_DEMO=OFF \
  -DQUARNEL_BUILD_CLI=OFF -DQUARNEL_INSTALL=OFF "${extra[@]}"
cmake --build "$build" -j "${JOBS:-2}" --target quarnel_shared
library=$build/libquarnel.so.$major
file -L "$library" | grep -q 'ELF 32-bit' || { echo "abi: $library is not a 32-bit library" >&2; exit 1; }
# No symbol may be missing, and none may be new (-c2).
mkdir -p "$build/symbols-check/debian"
(cd "$build/symbols-check" &&
  dpkg-gensymbols -ai386 -plibquarnel"$major" -v"$major.0.0+1" -e"$OLDPWD/$library" \
    -I"$OLDPWD/packaging/libquarnel$major.symbols" -O"$PWD/found.symbols" -c2) ||
  { echo "abi: the 32-bit exports differ from packaging/libquarnel$major.symbols (above)" >&2; exit 1; }
echo "abi: the 32-bit libquarnel.so.$major exports what packaging/libquarnel$major.symbols names"
