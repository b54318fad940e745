#!/usr/bin/env python3
"""Lists which folder includes which, over the product's source folders.

Each row counts the #include lines from the files of one folder that name a
file of another folder (a quoted "folder/file.h", or <quarnel/...> for the
public headers under include/quarnel/). A row that runs against the layer
order is marked UPWARD, and the script exits 1 if there is one: a lower
layer including a higher one, container/ and cipher/ including each other,
a public header including an internal one, or the window, the tool or the
bindings including anything but the public headers.

Run from the top of the tree: python3 tools/list_layer_includes.py
"""
import collections
import pathlib
import re
import sys

# Higher layers first; a folder may include its own layer and those below it.
LAYERS = [
    ("demo", 3), ("cli", 3), ("bindings", 3),
    ("component", 2),
    ("container", 1), ("cipher", 1),
    ("platform", 0),
    ("include/quarnel", -1), ("base", -1),
]
RANK = dict(LAYERS)
# The window, the tool and the bindings see the component through its
# public headers alone.
PUBLIC_ONLY = {"demo", "cli", "bindings"}
SOURCE_ENDINGS = {".h", ".cpp", ".c", ".inc", ".S"}
QUOTED = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
PUBLIC = re.compile(r'^\s*#\s*include\s+<quarnel/([^>]+)>')


def folder_of(path):
    """The layer folder a path of the tree lies in, or None."""
    text = path.as_posix()
    for name, _ in LAYERS:
        if text == name or text.startswith(name + "/"):
            return name
    return None


def allowed(source, target):
    """Whether files of `source` may include files of `target`."""
    if source in PUBLIC_ONLY:
        return target == "include/quarnel"
    if source == "include/quarnel":
        return False  # the public face stands on nothing internal
    if {source, target} == {"container", "cipher"}:
        return False  # side by side: neither knows the other
    return RANK[target] < RANK[source] or target == "include/quarnel"


def main():
    top = pathlib.Path(".")
    edges = collections.Counter()
    for name, _ in LAYERS:
        for path in sorted((top / name).rglob("*")):
            if path.suffix not in SOURCE_ENDINGS or not path.is_file():
                continue
            source = folder_of(path.relative_to(top))
            for line in path.read_text(errors="replace").splitlines():
                quoted = QUOTED.match(line)
                public = PUBLIC.match(line)
                if public:
                    target = "include/quarnel"
                elif quoted:
                    target = folder_of(pathlib.PurePosixPath(quoted.group(1)))
                else:
                    continue
                if target and target != source:
                    edges[(source, target)] += 1
    upward = 0
    for (source, target), count in sorted(edges.items(),
                                          key=lambda e: (-RANK[e[0][0]], e[0])):
        mark = ""
        if not allowed(source, target):
            mark = "  UPWARD"
            upward += 1
        print(f"{source:16} -> {target:16} {count:4}{mark}")
    return 1 if upward else 0


if __name__ == "__main__":
    sys.exit(main())
