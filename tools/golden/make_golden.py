#!/usr/bin/env python3
"""Writes the golden files of tests/data from the independent model in
quarnel_model.py (never from the library):

  tests/data/key-schedule.txt     keyed-state words and a digest of all 1042
  tests/data/blocks.txt           single blocks, enciphered
  tests/data/buffers.txt          buffers in both modes, with both checksums
  tests/data/containers/          containers, sound and damaged, their plain
                                  bytes (*.plain) and manifest.txt
  tests/data/fuzz-seeds.txt       what a reader makes of each fuzz/corpus seed

usage, from anywhere:  python3 tools/golden/make_golden.py
The output is deterministic: rerunning it on an unchanged model and corpus
leaves git with nothing to commit. Python 3 standard library only.
"""

import datetime
import os
import re
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import quarnel_model as m  # noqa: E402

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
DATA = os.path.join(ROOT, "tests", "data")
CONTAINERS = os.path.join(DATA, "containers")

ATTR_NORMAL = 0x80  # a plain writable file, as the attribute query gives it


def hx(b):
    return b.hex().upper() if b else "-"


def w32(v):
    return "%08X" % (v & m.MASK)


def write_text(path, header, rows):
    with open(path, "w", newline="\n") as f:
        for line in header.strip("\n").split("\n"):
            f.write(("# " + line).rstrip() + "\n")
        for row in rows:
            f.write(" ".join(str(x) for x in row) + "\n")


def pattern(n, seed):
    """Deterministic bytes: a small linear congruential generator."""
    out, x = bytearray(), seed
    for _ in range(n):
        x = (x * 1103515245 + 12345) & 0x7FFFFFFF
        out.append((x >> 16) & 0xFF)
    return bytes(out)


def date_bytes(year, month, day, hour, minute, second, ms):
    days = (datetime.date(year, month, day) - datetime.date(1899, 12, 30)).days
    ms_of_day = ((hour * 60 + minute) * 60 + second) * 1000 + ms
    return struct.pack("<d", days + ms_of_day / 86400000.0)


# ---------------------------------------------------------------------------

KEY56 = bytes(range(0x21, 0x21 + 56))
SCHEDULE_KEYS = [
    ("one-char", b"a"),
    ("five-chars", b"abcde"),
    ("seven-chars", b"seven77"),
    ("eight-chars", b"lanterns"),
    ("thirteen-chars", b"0123456789abc"),
    ("fifty-six-chars", KEY56),
    ("sixty-chars", KEY56 + b"WXYZ"),  # cut to its first 56: the row above
    ("nul-and-high-bytes", b"k\x00\xff\x80\xe9y"),
]


def key_schedule():
    rows = []
    for label, key in SCHEDULE_KEYS:
        s = m.keyed_state(key)
        rows.append((label, hx(key), w32(s.P[0]), w32(s.P[17]), w32(s.S[0]), w32(s.S[1023]),
                     "%016X" % m.state_digest(s), int(m.weak(s))))
    write_text(os.path.join(DATA, "key-schedule.txt"), """
Keyed cipher state for a few key texts (key bytes in hex), from the
independent model in tools/golden (rerun: python3 tools/golden/make_golden.py).
digest: FNV-1a 64 (offset basis CBF29CE484222325, prime 100000001B3) over
the 1042 words P[0..17] then S[0..1023], each as its 4 little-endian bytes.
weak: 1 when two of the 1024 box entries are equal.
label key P[0] P[17] S[0] S[1023] digest weak
""", rows)


BLOCK_KEYS = [b"lanterns", b"abcde", b"k\x00\xff\x80\xe9y", KEY56]
BLOCKS = [bytes(8), b"\xff" * 8, bytes(range(1, 9)), b"HVQR3000", pattern(8, 7)]


def blocks():
    rows = []
    for key in BLOCK_KEYS:
        s = m.keyed_state(key)
        for b in BLOCKS:
            c = s.encipher_bytes(b)
            assert s.decipher_bytes(c) == b
            rows.append((hx(key), hx(b), hx(c)))
    write_text(os.path.join(DATA, "blocks.txt"), """
Single 8-byte blocks enciphered under a key, from the independent model in
tools/golden (rerun: python3 tools/golden/make_golden.py). The first byte of a
block is the least significant byte of its left half.
key plain cipher
""", rows)


BUFFER_KEYS = [b"buffer key", b"k\x00\xff\x80\xe9y"]
BUFFER_LENGTHS = [0, 3, 7, 8, 12, 16, 40, 69]


def buffers():
    rows = []
    for key in BUFFER_KEYS:
        s = m.keyed_state(key)
        for cbc in (True, False):
            for n in BUFFER_LENGTHS:
                data = pattern(n, n + 1)
                if n == 16:
                    data = data[:8] * 2  # two equal blocks: equal in plain mode only
                out, chain = m.encrypt_buffer(s, data, cbc)
                back, back_chain = m.decrypt_buffer(s, out, cbc)
                assert back == data and (back_chain.crc_plain, back_chain.crc_encrypted) == (
                    chain.crc_plain, chain.crc_encrypted)
                rows.append((hx(key), "CBC" if cbc else "NNN", n, hx(data), hx(out),
                             w32(chain.crc_plain), w32(chain.crc_encrypted)))
    write_text(os.path.join(DATA, "buffers.txt"), """
Buffers encrypted in place by one memory-mode call (a fresh chain, both
checksums from the seed 98765432), from the independent model in tools/golden
(rerun: python3 tools/golden/make_golden.py). mode: CBC chained, NNN plain.
PlainCRC and EncryptedCRC are the checksums' 32-bit patterns. "-" is no bytes.
key mode length input output PlainCRC EncryptedCRC
""", rows)


# ---------------------------------------------------------------------------

DATE = date_bytes(2024, 2, 29, 13, 5, 9, 250)
DATE2 = date_bytes(1999, 12, 31, 23, 59, 59, 999)
MAIN_KEY = b"golden key"
HIGH_KEY = b"k\x00\xff\x80\xe9y"

# name, key, plain bytes, stored name, chained, buffer size, date
SOUND = [
    ("empty", MAIN_KEY, b"", b"empty.txt", True, 8192, DATE),
    ("five", MAIN_KEY, b"hello", b"five.txt", True, 32768, DATE),
    ("five-plain", MAIN_KEY, b"hello", b"five.txt", False, 32768, DATE2),
    ("forty-plain", HIGH_KEY, pattern(40, 40), b"forty.bin", False, 8192, DATE),
    ("one-chunk", MAIN_KEY, pattern(1024, 1), b"one-chunk.bin", True, 1024, DATE),
    ("chunk-and-one", MAIN_KEY, pattern(1025, 2), b"chunk-and-one.bin", True, 1024, DATE),
    ("chunk-and-one-plain", MAIN_KEY, pattern(1025, 2), b"chunk-and-one.bin", False, 1024, DATE),
    ("three-chunks", HIGH_KEY, pattern(2600, 3), b"deep/folder/three-chunks.txt", True, 1024, DATE2),
    ("four-chunks-plain", MAIN_KEY, pattern(3 * 1024 + 5, 4), b"four.bin", False, 1024, DATE),
]


def containers():
    os.makedirs(CONTAINERS, exist_ok=True)
    for f in os.listdir(CONTAINERS):
        if f.endswith((".qrn", ".plain")) or f == "manifest.txt":
            os.remove(os.path.join(CONTAINERS, f))

    rows = []

    def add(file, kind, key, data, why, plain_expected=None):
        with open(os.path.join(CONTAINERS, file + ".qrn"), "wb") as f:
            f.write(data)
        code, plain, h = m.read_container(m.keyed_state(key), data)
        if plain_expected is not None:
            assert plain == plain_expected, file
        plain_col = "-"
        if plain is not None:
            plain_col = file + ".plain"
            with open(os.path.join(CONTAINERS, plain_col), "wb") as f:
                f.write(plain)
        if h is None:
            fields = ["-"] * 6
        else:
            fields = [hx(h.name), h.plain_size, h.attrs, h.buffer_size, "CBC" if h.cbc else "NNN",
                      hx(h.date_bytes)]
        crcs = ["-", "-"] if plain is None else [w32(h.crc_plain), w32(h.crc_encrypted)]
        rows.append([file + ".qrn", kind, hx(key), code, plain_col] + fields + crcs + [why])
        return code

    made = {}
    for name, key, plain, stored, cbc, B, date in SOUND:
        c = m.write_container(m.keyed_state(key), plain, stored, cbc, date, ATTR_NORMAL, B)
        made[name] = c
        assert add(name, "sound", key, c, "-", plain) == m.OK

    def damaged(file, base, key, code, why, change, plain=None):
        assert " " not in why, file
        c = bytearray(made[base])
        change(c)
        assert add(file, "damaged", key, bytes(c), why, plain) == code, file

    def flip(at, bit=0x01):
        def f(c):
            c[at if at >= 0 else len(c) + at] ^= bit
        return f

    def put32(at, v):
        def f(c):
            c[at:at + 4] = struct.pack("<i", v)
        return f

    three = SOUND[7]
    after_name_three = 31 + len(three[3])  # plain size, attributes, buffer size
    header_three = after_name_three + 12
    hello = b"hello"
    damaged("short-file", "five", MAIN_KEY, m.NOT_A_CONTAINER, "shorter-than-the-signature",
            lambda c: c.__delitem__(slice(5, None)))
    damaged("bad-signature", "five", MAIN_KEY, m.NOT_A_CONTAINER, "one-signature-byte-changed", flip(7, 0x20))
    damaged("buffer-size-1028", "three-chunks", HIGH_KEY, m.BAD_BUFFER_SIZE, "buffer-size-not-a-multiple-of-8",
            put32(after_name_three + 8, 1028))
    damaged("buffer-size-65544", "five", MAIN_KEY, m.BAD_BUFFER_SIZE, "buffer-size-above-65536",
            put32(31 + 8 + 8, 65544))
    damaged("wrong-key", "three-chunks", MAIN_KEY, m.WRONG_KEY, "read-under-another-key", lambda c: None)
    damaged("flipped-plain-checksum", "three-chunks", HIGH_KEY, m.PLAIN_CHECKSUM, "one-bit-of-the-plain-checksum",
            flip(-8, 0x80), SOUND[7][2])
    damaged("flipped-cipher-checksum", "three-chunks", HIGH_KEY, m.CIPHER_CHECKSUM,
            "one-bit-of-the-cipher-checksum", flip(-1, 0x01), SOUND[7][2])
    # One bit in the second chunk's data: that block garbled, the next one bit off.
    damaged("flipped-chunk-data", "three-chunks", HIGH_KEY, m.CIPHER_CHECKSUM, "one-bit-of-the-second-chunk",
            flip(header_three + 4 + 1024 + 4 + 100, 0x04))
    damaged("cut-after-last-record", "three-chunks", HIGH_KEY, m.CIPHER_CHECKSUM, "no-trailer-to-compare",
            lambda c: c.__delitem__(slice(len(c) - 8, None)), SOUND[7][2])
    # A tag that is not exactly "CBC" is plain mode, so a chained container
    # of more than one block no longer matches its plain checksum.
    for file, tag in (("mode-tag-to-plain", b"NNN"), ("mode-tag-CBX", b"CBX"), ("mode-tag-lower-case-cbc", b"cbc")):
        damaged(file, "three-chunks", HIGH_KEY, m.PLAIN_CHECKSUM,
                "tag-%s-is-not-CBC-so-chained-data-is-read-as-plain" % tag.decode(),
                lambda c, tag=tag: c.__setitem__(slice(16, 19), tag))
    damaged("mode-tag-to-plain-one-block", "five", MAIN_KEY, m.OK, "one-block-deciphers-alike-in-both-modes",
            lambda c: c.__setitem__(slice(16, 19), b"NNN"), hello)
    damaged("changed-name-and-date", "five", MAIN_KEY, m.OK, "no-rule-covers-the-name-or-the-date",
            lambda c: (c.__setitem__(slice(31, 39), b"six!.txt"), flip(20, 0x10)(c)), hello)

    write_text(os.path.join(CONTAINERS, "manifest.txt"), """
Containers and what a reader makes of them, from the independent model in
tools/golden (rerun: python3 tools/golden/make_golden.py).
kind: sound (as a writer with a zero-filled buffer makes it: the pad bytes of
a short last chunk are what the buffer held, the key check or the previous
chunk's cipher bytes) or damaged (a sound one changed).
key: key bytes in hex. code: the result. plain: the file of the bytes the
reader writes out (also for 6 and 7), "-" when it writes none.
name, plain size, attrs, buffer size, mode, date (8 bytes of the stored IEEE
double, hex): the stored header fields, "-" when the reader stops before them.
PlainCRC EncryptedCRC: both checksums over the chunk data read, "-" as above.
why: what was changed, or what makes the result, for a damaged container.
file kind key code plain name plainsize attrs buffersize mode date PlainCRC EncryptedCRC why
""", rows)


# ---------------------------------------------------------------------------

OTHER_KEY = b"another key"  # other-key.qrn is made under it (fuzz/make_corpus.sh)


def fuzz_key():
    """The fuzzing key, as testkit/fuzz_key.h defines it."""
    with open(os.path.join(ROOT, "testkit", "fuzz_key.h")) as f:
        found = re.search(r'kKey = "(.*)";', f.read())
    return found.group(1).encode("latin-1")


def fuzz_seeds():
    corpus = os.path.join(ROOT, "fuzz", "corpus")
    rows = []
    key_of_corpus = fuzz_key()
    for f in sorted(os.listdir(corpus)):
        if not f.endswith(".qrn"):
            continue
        with open(os.path.join(corpus, f), "rb") as fh:
            data = fh.read()
        for key in (key_of_corpus, OTHER_KEY) if f == "other-key.qrn" else (key_of_corpus,):
            code, plain, h = m.read_container(m.keyed_state(key), data)
            if plain is None:
                rows.append((f, hx(key), code, "-", "-", "-"))
            else:
                rows.append((f, hx(key), code, len(plain), "%016X" % m.fnv1a64(plain), hx(h.name)))
    write_text(os.path.join(DATA, "fuzz-seeds.txt"), """
What a reader makes of each seed in fuzz/corpus under a key, from the
independent model in tools/golden (rerun: python3 tools/golden/make_golden.py
after the corpus changes). plainsize and digest (FNV-1a 64, as in
key-schedule.txt, over the plain bytes written out) and the stored name (hex)
are "-" when the reader writes nothing.
file key code plainsize digest name
""", rows)


def main():
    os.makedirs(DATA, exist_ok=True)
    key_schedule()
    blocks()
    buffers()
    containers()
    fuzz_seeds()


if __name__ == "__main__":
    main()
