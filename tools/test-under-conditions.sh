#!/usr/bin/env bash
# The dev build's tests again under the conditions a user's machine may have
# and the first run does not: run as root, by ./run test-conditions.
#
# 1. The library's and the tool's tests as an ordinary user made for it,
#    with the time zone UTC+14, the C locale, umask 077, a temporary folder
#    whose name holds a blank and a non-ASCII letter, on two processors. The
#    user has a second group, so that the group cases run too.
# 2. The tool's, the C and Python interfaces' and the window's tests in a
#    UTF-8 locale and in a Turkish one (whose case rules differ), in the zone
#    UTC-11, with umask 022, on one processor.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/dev
user=quarnel-test
group=quarnel-test-extra
[ -x "$build/cli/quarnel" ] || { echo "test-conditions: build $build first (./run test)" >&2; exit 1; }

# The processors the run may use, the first COUNT of them.
first_cpus() {
  python3 -c 'import os, sys; print(",".join(map(str, sorted(os.sched_getaffinity(0))[:int(sys.argv[1])])))' "$1"
}

getent group "$group" >/dev/null || groupadd --system "$group"
id "$user" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin -G "$group" "$user"

# The user reaches the tree through every folder above it, which may be
# closed to others (a home folder): a search right for that user alone, taken
# back at the end; and writes ctest's own records.
granted=()
dir=$(pwd -P)
while [ "$dir" != / ]; do
  if ! runuser -u "$user" -- test -x "$dir"; then
    setfacl -m "u:$user:x" "$dir"
    granted+=("$dir")
  fi
  dir=$(dirname "$dir")
done
mkdir -p "$build/Testing/Temporary"
setfacl -R -m "u:$user:rwX" "$build/Testing"
work=$(mktemp -d)
cleanup() {
  for d in "${granted[@]}"; do setfacl -x "u:$user" "$d" || true; done
  setfacl -R -x "u:$user" "$build/Testing" || true
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"
tmp="$work/tmp folder ü"
mkdir "$tmp"
chown "$user:$user" "$tmp" 2>/dev/null || chown "$user" "$tmp"

echo "test-conditions: as $user, TZ=Pacific/Kiritimati LC_ALL=C, umask 077, TMPDIR=\"$tmp\", 2 processors" >&2
runuser -u "$user" -- env -i PATH="$PATH" HOME="$tmp" TMPDIR="$tmp" TZ=Pacific/Kiritimati LC_ALL=C \
  bash -c 'umask 077 && exec taskset -c "$1" ctest --test-dir "$2" -j 2 --output-on-failure -E "^(Python|Window)"' \
  _ "$(first_cpus 2)" "$build"

for locale in C.UTF-8 tr_TR.UTF-8; do
  # A locale the system lacks would quietly be C: refuse to pass without it.
  if LC_ALL=$locale locale 2>&1 >/dev/null | grep -q . ||
     [ "$(LC_ALL=$locale locale charmap 2>/dev/null)" != UTF-8 ]; then
    echo "test-conditions: the locale $locale is not installed (./run installs it)" >&2
    exit 1
  fi
  echo "test-conditions: LC_ALL=$locale TZ=Pacific/Pago_Pago, umask 022, 1 processor" >&2
  (umask 022 && LC_ALL=$locale TZ=Pacific/Pago_Pago taskset -c "$(first_cpus 1)" \
    ctest --test-dir "$build" -j 2 --output-on-failure -R "^(Cli|CApi|Python|Window|DocumentedExamples)")
done
