"""A small, slow, independent model of the Quarnel cipher and its container.

It is written from the definition of the cipher and of the container alone,
without looking at the library, so that the known answers it writes can catch
a fault that the library and a model taken from it would share (a byte order
in the key mixing, a working block reset in the key expansion, ...).

Everything works on Python integers; words are 32-bit patterns (0..2**32-1)
and every word seen in bytes is little-endian. Python 3 standard library only.
"""

import struct

MASK = 0xFFFFFFFF
SIGNATURE = b"HVQR3000"
CRC_POLYNOMIAL = 0x04C11DB7
CRC_SEED = 0x98765432
MAX_KEY = 56

# Result codes of a file operation.
OK, NOT_A_CONTAINER, BAD_BUFFER_SIZE, WRONG_KEY, PLAIN_CHECKSUM, CIPHER_CHECKSUM = 0, 3, 4, 5, 6, 7


# ---------------------------------------------------------------------------
# The initial tables: the successive 32-bit words of the hexadecimal
# expansion of the fractional part of pi, first digit most significant.


def _arctan_inverse(x, scale):
    """scale * arctan(1/x), truncated, for an integer x > 1."""
    total, term, k, x2 = 0, scale // x, 0, x * x
    while term:
        total += term // (2 * k + 1) if k % 2 == 0 else -(term // (2 * k + 1))
        term //= x2
        k += 1
    return total


def pi_fraction_words(count):
    """The first `count` words of the hexadecimal fraction of pi."""
    digits = 8 * count
    guard = 16  # hex digits beyond the last one kept, against truncation
    scale = 16 ** (digits + guard)
    # Machin: pi/4 = 4 arctan(1/5) - arctan(1/239)
    pi_scaled = 4 * (4 * _arctan_inverse(5, scale) - _arctan_inverse(239, scale))
    fraction = (pi_scaled - 3 * scale) >> (4 * guard)
    return [(fraction >> (32 * (count - 1 - i))) & MASK for i in range(count)]


_WORDS = pi_fraction_words(18 + 1024)
PINIT = _WORDS[0:18]
SINIT = _WORDS[18:1042]  # the four boxes one after the other

assert (PINIT[0], PINIT[17]) == (0x243F6A88, 0x8979FB1B)
assert (SINIT[0], SINIT[255]) == (0xD1310BA6, 0x6E85076A)
assert (SINIT[256], SINIT[511]) == (0x4B7A70E9, 0xDB83ADF7)
assert (SINIT[512], SINIT[767]) == (0xE93D5A68, 0x406000E0)
assert (SINIT[768], SINIT[1023]) == (0x3A39CE37, 0x3AC372E6)
assert len(set(SINIT)) == 1024


# ---------------------------------------------------------------------------
# Checksum: CRC-32, polynomial 0x04C11DB7, most significant bit first, not
# reflected, seed 0x98765432, no final XOR. Computed bit by bit (no table).


def crc(data, accum=CRC_SEED):
    for b in data:
        accum ^= b << 24
        for _ in range(8):
            accum = ((accum << 1) ^ CRC_POLYNOMIAL) & MASK if accum & 0x80000000 else (accum << 1) & MASK
    return accum


def _crc_table_entry(n):
    c = n << 24
    for _ in range(8):
        c = ((c << 1) ^ CRC_POLYNOMIAL) & MASK if c & 0x80000000 else (c << 1) & MASK
    return c


assert [_crc_table_entry(n) for n in (0, 1, 2, 3, 128, 255)] == [
    0x00000000, 0x04C11DB7, 0x09823B6E, 0x0D4326D9, 0x690CE0EE, 0xB1F740B4]
assert crc(b"abc") == 0x1EFF7540
assert crc(b"123456789") == 0xEFF62314
assert crc(b"") == 0x98765432


# ---------------------------------------------------------------------------
# Block cipher.


def u32le(b, at=0):
    return struct.unpack_from("<I", b, at)[0]


def le32(v):
    return struct.pack("<I", v & MASK)


class State:
    """The cipher state: 18 P words and 1024 box words."""

    def __init__(self):
        self.P = list(PINIT)
        self.S = list(SINIT)

    def words(self):
        return self.P + self.S

    def f(self, x):
        S = self.S
        return ((((S[x & 0xFF] + S[256 + ((x >> 8) & 0xFF)]) & MASK) ^ S[512 + ((x >> 16) & 0xFF)])
                + S[768 + (x >> 24)]) & MASK

    def encipher(self, left, right):
        P = self.P
        L, R = left, right
        for i in range(0, 16, 2):
            L ^= P[i]
            R ^= self.f(L)
            R ^= P[i + 1]
            L ^= self.f(R)
        return R ^ P[17], L ^ P[16]

    def decipher(self, left, right):
        P = self.P
        L, R = left, right
        for i in range(17, 1, -2):
            L ^= P[i]
            R ^= self.f(L)
            R ^= P[i - 1]
            L ^= self.f(R)
        return R ^ P[0], L ^ P[1]

    def encipher_bytes(self, block):
        left, right = self.encipher(u32le(block, 0), u32le(block, 4))
        return le32(left) + le32(right)

    def decipher_bytes(self, block):
        left, right = self.decipher(u32le(block, 0), u32le(block, 4))
        return le32(left) + le32(right)


assert State().encipher(0, 0) == (0xA3D2F501, 0xB7D423C5)
assert State().encipher_bytes(bytes(8)) == bytes.fromhex("01F5D2A3C523D4B7")


# ---------------------------------------------------------------------------
# Key schedule.


def key_fill(key):
    """The 56 key bytes: the key text (bytes, first 56 used) repeated."""
    key = bytes(key[:MAX_KEY])
    if not key:
        raise ValueError("a key needs at least one character")
    return bytes(key[j % len(key)] for j in range(MAX_KEY))


def keyed_state(key):
    s = State()
    filled = key_fill(key)
    words = [u32le(filled, 4 * j) for j in range(14)]
    for i in range(18):
        s.P[i] ^= words[i % 14]
    left = right = 0  # the working block, never reset
    for i in range(9):
        left, right = s.encipher(left, right)
        s.P[2 * i], s.P[2 * i + 1] = left, right
    for box in range(4):
        for m in range(128):
            left, right = s.encipher(left, right)
            s.S[256 * box + 2 * m], s.S[256 * box + 2 * m + 1] = left, right
    return s


def weak(state):
    return len(set(state.S)) != 1024


# ---------------------------------------------------------------------------
# Buffer layer. A Chain is the running chaining value and both checksums: a
# memory-mode call uses a fresh one, a file operation one for all chunks.


class Chain:
    def __init__(self):
        self.l1 = self.l2 = 0
        self.crc_plain = self.crc_encrypted = CRC_SEED


def encrypt_buffer(state, data, cbc, chain=None):
    """Returns (cipher bytes, chain). Whole blocks are enciphered, the tail kept."""
    chain = chain or Chain()
    data = bytes(data)
    chain.crc_plain = crc(data, chain.crc_plain)
    out = bytearray(data)
    for at in range(0, len(data) - len(data) % 8, 8):
        left, right = u32le(data, at), u32le(data, at + 4)
        if cbc:
            left, right = left ^ chain.l1, right ^ chain.l2
        left, right = state.encipher(left, right)
        if cbc:
            chain.l1, chain.l2 = left, right
        out[at:at + 8] = le32(left) + le32(right)
    chain.crc_encrypted = crc(out, chain.crc_encrypted)
    return bytes(out), chain


def decrypt_buffer(state, data, cbc, chain=None):
    chain = chain or Chain()
    data = bytes(data)
    chain.crc_encrypted = crc(data, chain.crc_encrypted)
    out = bytearray(data)
    for at in range(0, len(data) - len(data) % 8, 8):
        c1, c2 = u32le(data, at), u32le(data, at + 4)
        left, right = state.decipher(c1, c2)
        if cbc:
            left, right = left ^ chain.l1, right ^ chain.l2
            chain.l1, chain.l2 = c1, c2
        out[at:at + 8] = le32(left) + le32(right)
    chain.crc_plain = crc(out, chain.crc_plain)
    return bytes(out), chain


# ---------------------------------------------------------------------------
# Container.


def padded(n):
    return (n + 7) // 8 * 8


def write_container(state, plain, name, cbc, date_bytes, attrs, buffer_size):
    """The container a writer with a zero-filled buffer of `buffer_size`
    bytes makes: the key check is enciphered in that buffer, and each chunk
    is read over what the buffer held, so the pad bytes of a short last chunk
    are what that earlier work left there (the key check, or the previous
    chunk's cipher bytes)."""
    assert buffer_size % 8 == 0 and 1024 <= buffer_size <= 65536
    assert len(date_bytes) == 8
    name = bytes(name)
    buf = bytearray(buffer_size)
    buf[0:8] = SIGNATURE
    check, _ = encrypt_buffer(state, buf[0:8], cbc)  # memory mode: fresh chain
    buf[0:8] = check
    out = bytearray(SIGNATURE + check + (b"CBC" if cbc else b"NNN") + date_bytes)
    out += le32(len(name)) + name + le32(len(plain)) + le32(attrs) + le32(buffer_size)
    chain = Chain()
    for at in range(0, len(plain), buffer_size):
        chunk = plain[at:at + buffer_size]
        buf[0:len(chunk)] = chunk
        p = padded(len(chunk))
        enc, chain = encrypt_buffer(state, buf[0:p], cbc, chain)
        buf[0:p] = enc
        out += le32(len(chunk)) + enc
    out += le32(chain.crc_plain) + le32(chain.crc_encrypted)
    return bytes(out)


class Header:
    pass


class OutsideTheFormat(Exception):
    """A container that breaks the format's limits: what a reader does with it
    is left open, so no known answer is written for it."""


def read_container(state, data):
    """Returns (code, plain bytes or None, header or None) as a reader that
    applies the format's rules in their order sees the container."""
    data = bytes(data)
    if data[0:8] != SIGNATURE:
        return NOT_A_CONTAINER, None, None
    check = data[8:16]
    if len(check) < 8 or decrypt_buffer(state, check, False)[0] != SIGNATURE:
        return WRONG_KEY, None, None
    h = Header()
    if len(data) < 31:
        raise OutsideTheFormat("header cut short")
    h.cbc = data[16:19] == b"CBC"
    h.date_bytes = data[19:27]
    n = struct.unpack_from("<i", data, 27)[0]
    if not 0 <= n <= 256 or len(data) < 43 + n:
        raise OutsideTheFormat("name length or header cut short")
    h.name = data[31:31 + n]
    h.plain_size, h.attrs, h.buffer_size = struct.unpack_from("<iii", data, 31 + n)
    B = h.buffer_size
    if not (1024 <= B <= 65536 and B % 8 == 0):
        return BAD_BUFFER_SIZE, None, h
    at = 43 + n
    chain = Chain()
    plain = bytearray()
    while len(plain) != h.plain_size:
        if at >= len(data):
            break
        if at + 4 > len(data):
            raise OutsideTheFormat("chunk length cut short")
        L = struct.unpack_from("<i", data, at)[0]
        at += 4
        if not 0 <= L <= B:
            raise OutsideTheFormat("chunk length out of range")
        if at + padded(L) > len(data):
            raise OutsideTheFormat("record cut short")
        dec, chain = decrypt_buffer(state, data[at:at + padded(L)], h.cbc, chain)
        at += padded(L)
        plain += dec[:L]
    code = OK
    stored_plain, stored_cipher = data[at:at + 4], data[at + 4:at + 8]
    if len(stored_plain) < 4 or u32le(stored_plain) != chain.crc_plain:
        code = PLAIN_CHECKSUM
    if len(stored_cipher) < 4 or u32le(stored_cipher) != chain.crc_encrypted:
        code = CIPHER_CHECKSUM
    h.crc_plain, h.crc_encrypted = chain.crc_plain, chain.crc_encrypted
    return code, bytes(plain), h


# ---------------------------------------------------------------------------
# Digests the tests recompute without the library.


def fnv1a64(data):
    h = 0xCBF29CE484222325
    for b in data:
        h = ((h ^ b) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return h


def state_digest(state):
    """FNV-1a 64 over the 1042 words (P[0..17], then S[0..1023]), each as its
    four little-endian bytes."""
    return fnv1a64(b"".join(le32(w) for w in state.words()))
