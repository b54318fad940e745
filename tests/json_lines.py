#!/usr/bin/env python3
"""Reads JSON lines on standard input with Python's json module and writes
each object back in one canonical form (keys sorted, ASCII only), so that a
test can look for fields in it. Exits 1 when a line is no JSON object (or
holds NaN or Infinity), 2 when a line carries a raw control, separator or
format character, which the writer must escape."""
import json
import sys
import unicodedata


def refuse_constant(name):
    raise ValueError("not JSON: " + name)


def main():
    raw = sys.stdin.buffer.read()
    if raw and not raw.endswith(b"\n"):
        print("the last line is not whole", file=sys.stderr)
        return 1
    for line in raw.decode("utf-8").split("\n")[:-1] if raw else []:
        for ch in line:
            if unicodedata.category(ch) in ("Cc", "Cf", "Zl", "Zp"):
                print("raw U+%04X in %r" % (ord(ch), line), file=sys.stderr)
                return 2
        try:
            value = json.loads(line, parse_constant=refuse_constant)
        except ValueError as e:
            print("%s: %r" % (e, line), file=sys.stderr)
            return 1
        if not isinstance(value, dict):
            print("not an object: %r" % line, file=sys.stderr)
            return 1
        print(json.dumps(value, sort_keys=True, ensure_ascii=True))
    return 0


if __name__ == "__main__":
    sys.exit(main())
