#!/usr/bin/env bash
# Rebuilds the seed corpus: small real containers made by the quarnel tool
# under the fuzzing key, one for each shape of container worth starting from.
# usage: fuzz/make_corpus.sh PATH-TO-quarnel
set -euo pipefail
tool=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
key=$(sed -n 's/.*kKey = "\(.*\)";/\1/p' "$here/../testkit/fuzz_key.h")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export QUARNEL_KEY="$key"
mkdir -p deep/folder
: >empty
printf 'hello' >five
printf 'nine byte' >nine
head -c 1024 /dev/zero | tr '\0' 'a' >exact
head -c 2600 /dev/zero | tr '\0' 'b' >deep/folder/three-chunks.txt
# More chunks than one read-ahead window holds (128), so that a mutation can
# reach the records of a later window.
head -c 132101 /dev/zero | tr '\0' 'c' >many
enc() { "$tool" encrypt --force "$@"; }
enc -o "$here/corpus/empty.qrn" empty
enc -o "$here/corpus/five-chained.qrn" five
enc --plain -o "$here/corpus/nine-plain.qrn" nine
enc --buffer-size 1024 -o "$here/corpus/exact-chunk.qrn" exact
enc --buffer-size 1024 -o "$here/corpus/three-chunks.qrn" deep/folder/three-chunks.txt
enc --buffer-size 1024 -o "$here/corpus/many-chunks.qrn" many
QUARNEL_KEY="another key" enc -o "$here/corpus/other-key.qrn" five
