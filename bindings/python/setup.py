"""Builds the Python package quarnel for pip.

The package is pure Python over the shared library, so building it only
finds that library and records where it is:

- QUARNEL_LIBRARY names the library file: it must load, and its absolute
  path is recorded in quarnel/_location.py, which the installed package
  tries after QUARNEL_LIBRARY and before the system's loader;
- without QUARNEL_LIBRARY the system's loader must find the library by its
  file name (as the Debian package libquarnel installs it), and nothing is
  recorded.

The package takes the library's own version. A library that cannot be
found or loaded, or of another major version than the package calls, stops
the build with what was looked for.
"""

import atexit
import ctypes
import os
import shutil
import sys
import tempfile

from setuptools import setup
from setuptools.command.build_py import build_py

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "quarnel"))
from _names import LIBRARY_NAME, MAJOR  # noqa: E402  (the package's own names, without loading it)


def _found_library() -> tuple[str, str]:
    """The path to record ("" for the system's loader) and the library's version."""
    named = os.environ.get("QUARNEL_LIBRARY")
    if named:
        path = os.path.abspath(named)
        looked_for = f"QUARNEL_LIBRARY={named}"
    else:
        path = ""
        looked_for = f"{LIBRARY_NAME} through the system's loader (QUARNEL_LIBRARY is not set)"
    try:
        library = ctypes.CDLL(path or LIBRARY_NAME)
    except OSError as error:
        sys.exit(f"quarnel: the Quarnel library was not found: looked for {looked_for}: {error}\n"
                 "Build and install it (./run install PREFIX), then name it, for example:\n"
                 f"  QUARNEL_LIBRARY=PREFIX/lib/{LIBRARY_NAME} pip install --no-build-isolation ./bindings/python")
    library.quarnel_version.restype = ctypes.c_char_p
    version = library.quarnel_version().decode("ascii")
    if version.split(".")[0] != str(MAJOR):
        sys.exit(f"quarnel: {looked_for} is version {version}; this package calls version {MAJOR}")
    return path, version


LIBRARY_PATH, VERSION = _found_library()


class BuildWithLocation(build_py):
    """Writes quarnel/_location.py into the built package."""

    def run(self) -> None:
        super().run()
        target = os.path.join(self.build_lib, "quarnel", "_location.py")
        with open(target, "w", encoding="utf-8") as out:
            out.write('"""Where the shared library lies, recorded when the package was installed."""\n\n')
            out.write(f"LIBRARY_FROM_PACKAGE = {LIBRARY_PATH!r}\n")


# Built in a folder of its own each time, so that nothing is left in the
# source tree and no file of an earlier build is installed again.
_SCRATCH = tempfile.mkdtemp(prefix="quarnel-build-")
atexit.register(shutil.rmtree, _SCRATCH, True)

setup(version=VERSION, cmdclass={"build_py": BuildWithLocation},
      options={"build": {"build_base": os.path.join(_SCRATCH, "build")}, "egg_info": {"egg_base": _SCRATCH}})
