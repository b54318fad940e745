#!/usr/bin/env bash
# Installs the library into a staging prefix and builds examples/embed
# against that tree twice: once through find_package(Quarnel), once
# through quarnel.pc. Each build's program must run and succeed.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/install-check
stage=$PWD/$build/stage
werror=()
[ "${CI:-}" = "true" ] && werror=(-DCMAKE_CXX_FLAGS="-Wall -Wextra -Wpedantic -Werror")

rm -rf "$stage"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARNEL_BUILD_TESTS=OFF \
  -DQUARNEL_BUILD_BENCH=OFF -DCMAKE_INSTALL_PREFIX="$stage" >/dev/null
cmake --build "$build" --target quarnel
cmake --install "$build" --component development >/dev/null

for way in find_package pkg-config; do
  out=$build/embed-$way
  rm -rf "$out"
  if [ "$way" = pkg-config ]; then
    PKG_CONFIG_PATH=$(dirname "$(find "$stage" -name quarnel.pc)") \
      cmake -S examples/embed -B "$out" -G Ninja -DEMBED_WITH_PKGCONFIG=ON "${werror[@]}" >/dev/null
  else
    cmake -S examples/embed -B "$out" -G Ninja -DCMAKE_PREFIX_PATH="$stage" "${werror[@]}" >/dev/null
  fi
  cmake --build "$out" >/dev/null
  (cd "$out" && ./embed)
  echo "examples/embed built and ran against the installed tree ($way)"
done
