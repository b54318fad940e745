#!/usr/bin/env bash
# The shared library's interface against the baseline kept in the tree,
# tests/data/libquarnelMAJOR.abi (abidw's description of the public types
# and the exported functions and variables).
#   check-abi.sh BUILD_DIR           compare; fails on an incompatible change
#   check-abi.sh BUILD_DIR record    write the baseline from BUILD_DIR's library
# An incompatible change is allowed only with a new SONAME: the major
# version in include/quarnel/version.h goes up, and the commit records the
# new major's baseline (and removes the old one). Compatible additions pass
# and are listed; recording them keeps the next report short.
set -euo pipefail
build=$1 mode=${2:-check}
major=$(sed -n 's/^#define QUARNEL_VERSION_MAJOR \([0-9][0-9]*\)$/\1/p' include/quarnel/version.h)
library=$build/libquarnel.so.$major
baseline=tests/data/libquarnel$major.abi
[ -f "$library" ] || { echo "abi: no $library; build the shared library first" >&2; exit 1; }

# Public types only (those declared under include/quarnel), with the
# translation units' paths relative to the source tree.
describe() {
  abidw --headers-dir include/quarnel --no-show-locs --no-comp-dir-path "$library" |
    sed "s|path='$PWD/|path='|"
}

if [ "$mode" = record ]; then
  describe >"$baseline"
  echo "abi: recorded $baseline"
  exit 0
fi

if [ ! -f "$baseline" ]; then
  echo "abi: no baseline $baseline for SONAME libquarnel.so.$major." >&2
  echo "  A new SONAME records its baseline in the same commit: ./run abi record" >&2
  exit 1
fi

# Both sides as abidw describes them. abidiff's status is a bit field: 1
# and 2 an error of its own, 4 a change, 8 a change it knows to be
# incompatible. A change is compatible only when it adds functions or
# variables; a removed or changed one, or a public type whose size or
# layout changed, breaks the programs built against the baseline.
describe >"$build/libquarnel$major.abi"
status=0
abidiff --suppressions tests/data/abi-suppressions.txt "$baseline" "$build/libquarnel$major.abi" \
  >"$build/abidiff.txt" || status=$?
cat "$build/abidiff.txt"
if [ $((status & 3)) -ne 0 ]; then
  echo "abi: abidiff failed ($status)" >&2
  exit 1
fi
if [ $((status & 8)) -ne 0 ] || grep -Eq 'summary: [1-9][0-9]* Removed|, [1-9][0-9]* Changed' "$build/abidiff.txt"; then
  echo "abi: libquarnel.so.$major is not compatible with $baseline (above)." >&2
  echo "  Undo the change, or make the break: raise QUARNEL_VERSION_MAJOR in include/quarnel/version.h," >&2
  echo "  rename the package and its symbols file, and record the new baseline (./run abi record)." >&2
  exit 1
fi
[ $((status & 4)) -ne 0 ] && echo "abi: compatible additions to $baseline (above); ./run abi record takes them in"
echo "abi: libquarnel.so.$major is compatible with $baseline"
