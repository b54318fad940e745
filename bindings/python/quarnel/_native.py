"""The shared library and the C functions of <quarnel/quarnel_c.h>.

The library is found, in this order: the file named by the environment
variable QUARNEL_LIBRARY (and only that, when it is set); the library
recorded when the package was installed (by the install route, its place
relative to the package; by pip, the path QUARNEL_LIBRARY named then); the
library by its file name through the system's loader (libquarnel.so.4 on
POSIX, libquarnel.dll on Windows), as the Debian package installs it.

ctypes releases the global interpreter lock for the duration of every call
into the library, so other Python threads run while a component works.
"""

from __future__ import annotations

import ctypes
import os
from ctypes import (CFUNCTYPE, POINTER, c_char_p, c_double, c_int, c_int32, c_int64, c_size_t, c_uint8,
                    c_void_p)

from ._names import LIBRARY_NAME, MAJOR  # noqa: F401  (MAJOR is part of this module's face)


def _candidates() -> list[str]:
    named = os.environ.get("QUARNEL_LIBRARY")
    if named:
        return [named]
    found = []
    try:
        from ._location import LIBRARY_FROM_PACKAGE
    except ImportError:
        LIBRARY_FROM_PACKAGE = None
    if LIBRARY_FROM_PACKAGE:
        # An absolute path (pip's) stays as it is.
        found.append(os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                   LIBRARY_FROM_PACKAGE)))
    found.append(LIBRARY_NAME)
    return found


def _load() -> ctypes.CDLL:
    errors = []
    for candidate in _candidates():
        try:
            return ctypes.CDLL(candidate)
        except OSError as error:
            errors.append(f"{candidate}: {error}")
    raise ImportError("the Quarnel library cannot be loaded (" + "; ".join(errors) + ")")


lib = _load()

class Info(ctypes.Structure):
    """quarnel_info_t."""

    _fields_ = [
        ("cbc", c_int),
        ("encryption_date", c_double),
        ("plain_size", c_int32),
        ("attributes", c_int32),
        ("buffer_size", c_int32),
        ("container_size", c_int64),
        ("system_error", c_int32),
        ("stored_name_length", c_size_t),
        ("stored_name", ctypes.c_char * 257),
    ]


PROGRESS_FN = CFUNCTYPE(None, c_void_p, c_int32)
BYTE_PROGRESS_FN = CFUNCTYPE(None, c_void_p, c_int64, c_int64)
READ_FN = CFUNCTYPE(c_int32, c_void_p, c_void_p, c_int32)
WRITE_FN = CFUNCTYPE(c_int, c_void_p, c_void_p, c_size_t)
PLACED_FN = CFUNCTYPE(None, c_void_p, c_char_p, c_int32, c_int32)


class SalvageHole(ctypes.Structure):
    """quarnel_salvage_hole_t."""

    _fields_ = [
        ("plain_offset", c_int64),
        ("plain_length", c_int32),
        ("container_offset", c_int64),
        ("repaired", c_int),
    ]


class Salvage(ctypes.Structure):
    """quarnel_salvage_t."""

    _fields_ = [
        ("past_damage", c_int),
        ("writer_layout", c_int),
        ("salvaged", c_int64),
        ("damage_at", c_int64),
        ("holes", c_size_t),
    ]


HOLE_FN = CFUNCTYPE(None, c_void_p, POINTER(SalvageHole))

_BYTES_OUT = (POINTER(POINTER(c_uint8)), POINTER(c_size_t))

_PROTOTYPES = {
    "quarnel_version": (c_char_p, ()),
    "quarnel_new": (c_void_p, ()),
    "quarnel_free": (None, (c_void_p,)),
    "quarnel_set_key": (c_int32, (c_void_p, c_char_p, c_size_t)),
    "quarnel_set_key_text": (c_int32, (c_void_p, c_char_p, c_size_t)),
    "quarnel_matched_key_form": (c_int, (c_void_p,)),
    "quarnel_weak_key": (c_int, (c_void_p,)),
    "quarnel_set_cbc": (None, (c_void_p, c_int)),
    "quarnel_cbc": (c_int, (c_void_p,)),
    "quarnel_set_buffer_size": (None, (c_void_p, c_int32)),
    "quarnel_buffer_size": (c_int32, (c_void_p,)),
    "quarnel_set_threads": (None, (c_void_p, c_int32)),
    "quarnel_threads": (c_int32, (c_void_p,)),
    "quarnel_set_replace_existing": (None, (c_void_p, c_int)),
    "quarnel_set_keep_modification_time": (None, (c_void_p, c_int)),
    "quarnel_keep_modification_time": (c_int, (c_void_p,)),
    "quarnel_set_defer_placement": (None, (c_void_p, c_int)),
    "quarnel_waiting_outputs": (c_int32, (c_void_p,)),
    "quarnel_place_outputs": (c_int32, (c_void_p, PLACED_FN, c_void_p)),
    "quarnel_set_progress": (None, (c_void_p, PROGRESS_FN, c_void_p)),
    "quarnel_set_byte_progress": (None, (c_void_p, BYTE_PROGRESS_FN, c_void_p)),
    "quarnel_stop": (None, (c_void_p,)),
    "quarnel_encrypt_file": (c_int32, (c_void_p, c_char_p, c_char_p)),
    "quarnel_decrypt_file": (c_int32, (c_void_p, c_char_p, c_char_p)),
    "quarnel_salvage_file": (c_int32, (c_void_p, c_char_p, c_char_p, POINTER(Salvage), HOLE_FN, c_void_p)),
    "quarnel_rekey_file": (c_int32, (c_void_p, c_char_p, c_char_p, c_char_p, c_size_t, c_int32)),
    "quarnel_output_file_name": (c_char_p, (c_void_p,)),
    "quarnel_encrypt_bytes_as": (c_int32, (c_void_p, c_void_p, c_size_t, c_char_p, c_int32, c_double) + _BYTES_OUT),
    "quarnel_decrypt_bytes": (c_int32, (c_void_p, c_void_p, c_size_t) + _BYTES_OUT),
    "quarnel_release": (None, (c_void_p,)),
    "quarnel_encrypt_stream": (c_int32, (c_void_p, READ_FN, c_void_p, WRITE_FN, c_void_p, c_char_p, c_int64,
                                         c_int32, c_double)),
    "quarnel_decrypt_stream": (c_int32, (c_void_p, READ_FN, c_void_p, WRITE_FN, c_void_p)),
    "quarnel_original_file_name": (c_char_p, (c_void_p, c_char_p)),
    "quarnel_read_info": (c_int32, (c_char_p, POINTER(Info))),
    "quarnel_stored_name": (c_void_p, (c_void_p, POINTER(c_size_t))),
    "quarnel_local_name": (c_char_p, (c_void_p,)),
    "quarnel_local_file_name": (c_char_p, (c_void_p, c_char_p, c_size_t)),
    "quarnel_plain_size": (c_int32, (c_void_p,)),
    "quarnel_encrypted_size": (c_int32, (c_void_p,)),
    "quarnel_plain_crc": (c_int32, (c_void_p,)),
    "quarnel_encrypted_crc": (c_int32, (c_void_p,)),
    "quarnel_encryption_date": (c_double, (c_void_p,)),
    "quarnel_now": (c_double, ()),
    "quarnel_result_message": (c_char_p, (c_int32,)),
    "quarnel_system_error": (c_int32, (c_void_p,)),
    "quarnel_system_error_message": (c_size_t, (c_int32, c_char_p, c_size_t)),
}

for _name, (_result, _arguments) in _PROTOTYPES.items():
    _function = getattr(lib, _name)
    _function.restype = _result
    _function.argtypes = list(_arguments)
