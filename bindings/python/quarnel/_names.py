"""The shared library's major version and file name, which the package is
built against and loads; read by setup.py without loading the library."""

import sys

MAJOR = 4

if sys.platform == "win32":
    LIBRARY_NAME = "libquarnel.dll"
elif sys.platform == "darwin":
    LIBRARY_NAME = f"libquarnel.{MAJOR}.dylib"
else:
    LIBRARY_NAME = f"libquarnel.so.{MAJOR}"
