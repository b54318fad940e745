#!/usr/bin/env bash
# Builds the Debian packages twice, from two fresh clones of the current
# commit in two different folders, and checks that the .deb files and the
# -dbgsym .ddeb files are byte for byte the same. The first clone's
# packages are also checked by tools/build-package.sh (file lists, debug
# packages and lintian) and copied to build/package.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
commit=$(git rev-parse HEAD)
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "run: uncommitted changes are not in the clones; the packages are built from $commit" >&2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for side in first second-clone; do
  git clone -q --no-checkout "$root" "$work/$side"
  git -C "$work/$side" checkout -q --detach "$commit"
done
QUARNEL_LINTIAN=1 "$work/first/tools/build-package.sh"
QUARNEL_LINTIAN=0 "$work/second-clone/tools/build-package.sh" >/dev/null

status=0
for deb in "$work"/first/build/package/*.deb "$work"/first/build/package/*.ddeb; do
  name=$(basename "$deb")
  other="$work/second-clone/build/package/$name"
  if [ ! -f "$other" ]; then
    echo "run: $name is missing from the second build" >&2
    status=1
  elif ! cmp -s "$deb" "$other"; then
    echo "run: $name differs between the two builds" >&2
    status=1
  else
    echo "run: $name is identical in both builds ($(sha256sum <"$deb" | cut -c1-16))"
  fi
done
mkdir -p build/package
rm -f build/package/*.deb build/package/*.ddeb
cp "$work"/first/build/package/*.deb "$work"/first/build/package/*.ddeb build/package/
exit $status
