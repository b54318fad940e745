#!/usr/bin/env bash
# Runs a built quarnel on a fixed set of command lines and prints, for each,
# its exit status, standard output, standard error and the files it left
# (each with its SHA-256), with what changes from run to run masked: the
# work folder's path, dates and times, durations, and a container's
# encryption date. Two builds of the tool that behave alike print the same
# text, so a change meant to keep the behaviour is checked with
#   tools/record-tool-output.sh OLD/quarnel > before.txt
#   tools/record-tool-output.sh NEW/quarnel > after.txt
#   diff before.txt after.txt
set -euo pipefail
if [ $# -ne 1 ] || [ ! -x "$1" ]; then
  echo "usage: $0 PATH/TO/quarnel" >&2
  exit 64
fi
tool=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d)
trap 'chmod -R u+rwx "$work"; rm -rf "$work"' EXIT
cd "$work"
export LC_ALL=C TZ=UTC QUARNEL_KEY="the key of the record"
unset QUARNEL_COMPARE_DIR
umask 022

# The masks and the listing of the files, in one place.
mask() {
  local order=${order:-keep}
  python3 -c '
import re, sys
text = sys.stdin.read().replace(sys.argv[1], "<WORK>")
text = re.sub(r"\d{4}-\d\d-\d\d", "<DATE>", text)
text = re.sub(r"\d\d?:\d\d(:\d\d(\.\d+)?)?", "<TIME>", text)
text = re.sub(r"\"(seconds|encrypted_days)\": ?[0-9.eE+-]+", r"\"\1\": <N>", text)
# How far a search got before its answer depends on the threads.
text = re.sub(r"\d+ candidates tried", "<N> candidates tried", text)
text = re.sub(r"[0-9.]+k? ?(s|ms|MB/s|MiB/s|GB/s|keys/s)\b", "<FIGURE>", text)
lines = text.splitlines(keepends=True)
# Files that run at once end in any order.
sys.stdout.write("".join(sorted(lines)) if sys.argv[2] == "sort" else text)
' "$work" "$order"
}
list_files() {
  python3 -c '
import hashlib, os, sys
# A container records its encryption date at bytes 19 to 26; a container is
# told by its signature.
for top, dirs, files in os.walk("."):
    dirs.sort()
    for name in sorted(files):
        path = os.path.join(top, name)[2:]
        if path.startswith("_"):
            continue
        data = bytearray(open(path, "rb").read())
        if data[:8] == b"HVQR3000" and len(data) >= 27:
            data[19:27] = bytes(8)
        st = os.stat(path)
        # The inputs are given one fixed time, which outputs take from them.
        when = "input-time" if int(st.st_mtime) == 1600000000 else "other-time"
        print(f"  {path} {len(data)} {oct(st.st_mode & 0o777)} {when} {hashlib.sha256(data).hexdigest()[:16]}")
'
}

# Runs one command line (given as a shell text, so that redirections are
# part of it) and prints what it did.
n=0
# With "sort" after it, the lines of its output are sorted, for the files
# of a walk run several at a time and end in any order.
run() {
  n=$((n + 1))
  local order=${2:-keep}
  echo "== $n: $1"
  local status=0
  bash -c "$1" >_out 2>_err || status=$?
  echo "exit $status"
  echo "-- stdout"
  order=$order mask <_out
  echo "-- stderr"
  order=$order mask <_err
  echo "-- files"
  list_files
}

# The inputs: a text, a binary file of 20,000 bytes, and a small tree.
printf 'notes of the record\nsecond line\n' >notes.txt
python3 -c 'import sys; sys.stdout.buffer.write(bytes((i * 7 + 3) % 251 for i in range(20000)))' >data.bin
mkdir -p tree/sub tree/empty
printf 'a\n' >tree/a.txt
printf 'bb\n' >tree/sub/b.txt
head -c 5000 data.bin >tree/sub/c.bin
touch -d @1600000000 notes.txt data.bin tree/a.txt tree/sub/b.txt tree/sub/c.bin
printf 'wrong\nthe key of the record\nother\n' >_words
printf 'the kye of the record\n' >_remembered
printf 'another key\n' >_newkey
printf 'not the key\n' >_wrongkey
q=$tool

run "$q --version"
run "$q --help"
run "$q help encrypt"
run "$q decrypt --help"
run "$q help nothing"
run "$q frobnicate notes.txt"
run "$q encrypt"
run "$q encrypt --buffer-size 1000 notes.txt"
run "$q encrypt notes.txt"
run "$q encrypt notes.txt"
run "$q encrypt --force --plain --buffer-size 1024 data.bin"
run "$q info notes.txt.qrn data.bin.qrn"
run "$q info --json notes.txt.qrn"
run "$q info notes.txt"
run "$q verify notes.txt.qrn data.bin.qrn" sort
run "$q verify --key-file _wrongkey notes.txt.qrn"
run "$q decrypt -o restored.txt notes.txt.qrn"
run "$q decrypt -o restored.txt notes.txt.qrn"
run "$q decrypt --key-file _wrongkey -o wrong.txt notes.txt.qrn"
run "$q decrypt -O back data.bin.qrn"
run "$q encrypt -o - notes.txt | $q decrypt -o - -"
run "$q encrypt --name piped.txt -o piped.qrn - <notes.txt"
run "$q decrypt -o - piped.qrn"
run "$q encrypt --json --name piped2 -o piped2.qrn - <data.bin"
run "head -c 3000 data.bin.qrn >cut.qrn; $q decrypt -o cut.out cut.qrn"
run "$q decrypt --salvage -o cut.out cut.qrn"
run "$q verify cut.qrn"
run "cp data.bin.qrn flipped.qrn; printf 'X' | dd of=flipped.qrn bs=1 seek=5000 conv=notrunc 2>/dev/null; $q verify flipped.qrn"
run "$q decrypt --salvage -o flipped.out flipped.qrn"
run "$q encrypt -r -O vault tree" sort
run "$q encrypt -r -O vault tree" sort
run "$q verify -r vault" sort
run "$q verify -r --json vault" sort
run "$q decrypt -r -O tree-back vault" sort
run "$q decrypt -r --key-file _wrongkey -O tree-wrong vault" sort
run "$q verify -r -v --key-file _wrongkey vault" sort
run "$q encrypt -r -j 2 --threads 1 --json -O vault2 tree" sort
run "$q rekey --new-key-file _newkey notes.txt.qrn"
run "$q verify --key-file _newkey notes.txt.qrn"
run "$q rekey notes.txt.qrn"
run "$q guess --wordlist _words data.bin.qrn"
run "$q guess --near --near-depth 1 --key-file _remembered data.bin.qrn"
run "$q guess --near-depth 1 data.bin.qrn"
run "$q decrypt -o notes.txt notes.txt.qrn"
run "$q encrypt -o x.qrn notes.txt data.bin"
run "$q encrypt --name n - notes.txt"
run "$q encrypt -o x -O d notes.txt"
run "$q decrypt --key-file - --size 3 -"
run "$q info -"
run "$q encrypt missing.txt"
run "$q decrypt notes.txt"
run "QUARNEL_KEY= $q encrypt -f notes.txt </dev/null"
