"""Quarnel for Python: the TQuarnel encryption component over its C interface.

    import quarnel

    q = quarnel.Quarnel(key="correct horse")
    container = q.encrypt_bytes(b"some bytes", name="notes.txt")
    assert q.decrypt_bytes(container) == b"some bytes"
    q.encrypt_file("notes.txt", "notes.qrn", replace_existing=False)
    print(q.original_file_name("notes.qrn"))      # no key needed
    q.decrypt_file("notes.qrn", "notes-restored.txt", replace_existing=False)
    with open("notes.txt", "rb") as src, open("notes-2.qrn", "xb") as dst:
        q.encrypt_stream(src, dst, name="notes.txt")  # over file objects

Many files: with defer_placement set, each file operation leaves its
finished output waiting, unnamed, and place_outputs() puts all of them on
the device in one pass and then names each:

    q.defer_placement = True
    for name in names:
        q.encrypt_file(name, name + ".qrn")
    q.place_outputs()                             # raises PlacementError if any failed

Every failure raises QuarnelError (or a subclass) with the component's
result code in .code. Another thread may end a running operation with
q.stop(), which then raises StoppedError. The library works with the global interpreter lock
released, so other threads run meanwhile; one Quarnel object does one
operation at a time (a second thread's call waits for the first, and an
operation called from the object's own progress callback raises
QuarnelError with code 17).
"""

from __future__ import annotations

import ctypes
import datetime as _datetime
import io
import os
import threading
from dataclasses import dataclass
from typing import BinaryIO, Callable, Optional, Union

from . import _native

__all__ = [
    "Quarnel", "QuarnelError", "WrongKeyError", "NotAContainerError", "DamagedError", "StoppedError", "PlacementError",
    "ContainerInfo", "PlacedOutput", "SalvageHole", "Salvaged", "__version__",
]

_lib = _native.lib

__version__: str = _lib.quarnel_version().decode("ascii")

PathLike = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
Key = Union[str, bytes, bytearray, memoryview]
Data = Union[bytes, bytearray, memoryview]

ATTRIBUTES_NORMAL = 0x80
MAX_KEY_LENGTH = 56  # the key bytes the cipher uses; the rest are ignored

_DAY_ZERO = _datetime.datetime(1899, 12, 30)


class QuarnelError(Exception):
    """A failed operation: .code is the component's result code, .system_error
    the system's error code of the call that failed (0 for none)."""

    def __init__(self, code: int, system_error: int = 0, path: Optional[str] = None) -> None:
        self.code = code
        self.system_error = system_error
        self.path = path
        message = _lib.quarnel_result_message(code).decode("utf-8", "replace")
        if system_error:
            message += ": " + _system_error_message(system_error)
        if path:
            message = f"{path}: {message}"
        super().__init__(message)


class WrongKeyError(QuarnelError):
    """The container was made under another key (code 5); nothing was written."""


class NotAContainerError(QuarnelError):
    """The bytes do not start with a container's signature (code 3)."""


class StoppedError(QuarnelError):
    """stop() ended the operation (code 18); no output was left."""


class DamagedError(QuarnelError):
    """The container is damaged: a checksum differs (6, 7) or it breaks the
    format's limits (4, 10 to 13). .plain holds the plain bytes that were
    read (decrypt_bytes at 6 and 7; b"" otherwise); for decrypt_file, .path
    names where the damaged plain data was left, if anywhere."""

    def __init__(self, code: int, system_error: int = 0, path: Optional[str] = None, plain: bytes = b"") -> None:
        super().__init__(code, system_error, path)
        self.plain = plain


@dataclass(frozen=True)
class SalvageHole:
    """A stretch of the plain file that a bad record could not give back."""

    plain_offset: int
    plain_length: int
    container_offset: int  # where its record starts in the container
    repaired: bool  # only the chunk length was bad: the data was deciphered


@dataclass(frozen=True)
class Salvaged:
    """What salvage_file() gave back."""

    code: int  # the damage's result code (0 for a sound container)
    path: Optional[str]  # where the output was left, None for nowhere
    salvaged: int  # plain bytes that came from the container
    past_damage: bool  # the records after the first bad one were restored
    writer_layout: bool  # False: the records after it are not in a writer's layout
    damage_at: Optional[int]  # where the first bad record starts in the container
    holes: list[SalvageHole]


@dataclass(frozen=True)
class PlacedOutput:
    """The outcome of one output that waited for place_outputs()."""

    name: str  # the name it was to take
    code: int  # 0 when it has that name now; else 2 (with system_error) or 15
    system_error: int  # the system's error code of a failure, 0 for none

    @property
    def ok(self) -> bool:
        return self.code == 0

    @property
    def error(self) -> Optional[QuarnelError]:
        """The failure as the exception an operation would raise, None
        when the output took its name."""
        return None if self.code == 0 else _error(self.code, self.system_error, self.name)


class PlacementError(QuarnelError):
    """Some waiting outputs could not take their names in place_outputs().
    .code, .system_error and .path are those of the first that failed;
    .outcomes holds every output's PlacedOutput, in the order their
    operations ended. A failed output was removed, and a file that had its
    name is untouched; the others took their names."""

    def __init__(self, outcomes: list[PlacedOutput]) -> None:
        failed = [outcome for outcome in outcomes if not outcome.ok]
        first = failed[0]
        super().__init__(first.code, first.system_error, first.name)
        self.outcomes = outcomes
        if len(failed) > 1:
            self.args = (f"{self.args[0]} (and {len(failed) - 1} more of {len(outcomes)} outputs)",)


_DAMAGE = {4, 6, 7, 10, 11, 12, 13}


def _error(code: int, system_error: int = 0, path: Optional[str] = None, plain: bytes = b"") -> QuarnelError:
    if code == 5:
        return WrongKeyError(code, system_error, path)
    if code == 3:
        return NotAContainerError(code, system_error, path)
    if code == 18:
        return StoppedError(code, system_error, path)
    if code in _DAMAGE:
        return DamagedError(code, system_error, path, plain)
    return QuarnelError(code, system_error, path)


def _key_text(value: str) -> bytes:
    """A str key as the library's key rule takes text: UTF-8, with the
    bytes of an undecodable name or environment value (os.fsdecode's
    surrogate escapes) as they were, which the rule then takes as bytes."""
    return value.encode("utf-8", "surrogateescape")


def _system_error_message(code: int) -> str:
    size = _lib.quarnel_system_error_message(code, None, 0)
    buffer = ctypes.create_string_buffer(size + 1)
    _lib.quarnel_system_error_message(code, buffer, size + 1)
    return buffer.value.decode("utf-8", "replace")


def _date_of(days: float) -> Optional[_datetime.datetime]:
    """A day count (day 0 is 30 December 1899) as a local date and time."""
    try:
        return _DAY_ZERO + _datetime.timedelta(milliseconds=round(days * 86_400_000))
    except (OverflowError, ValueError):
        return None


def _days_of(when: Union[_datetime.datetime, float]) -> float:
    if isinstance(when, _datetime.datetime):
        return (when.replace(tzinfo=None) - _DAY_ZERO) / _datetime.timedelta(days=1)
    return float(when)


def _checked_key(value: Key, accept_empty_key: bool, argument: str = "key") -> Union[str, bytes]:
    """A key as the caller gives it: a str as it stands, any bytes-like
    form as bytes, anything else a TypeError. A key that is empty or only
    NUL in the part the cipher uses is the empty key's cipher key, which
    the tool refuses too; it is taken only when asked for, to open a
    container made with one. A str's key bytes are NUL exactly where its
    characters are U+0000, so the str itself is looked at."""
    if isinstance(value, str):
        key: Union[str, bytes] = value
        used = value[:MAX_KEY_LENGTH].strip("\0")
    elif isinstance(value, (bytes, bytearray, memoryview)):
        key = bytes(value)
        used = key[:MAX_KEY_LENGTH].strip(b"\0")
    else:
        raise TypeError(f"{argument} must be bytes, bytearray, memoryview or str, not {type(value).__name__}")
    if not accept_empty_key and not used:
        what = "empty" if not key else "only NUL, the same cipher key as the empty key"
        raise ValueError(f"{argument} is {what}; a container made with it opens with accept_empty_key=True")
    return key


def _pointer(data: Data) -> tuple[object, int]:
    """A pointer the library can read `data` through, without a copy where
    the buffer allows, and its length."""
    if isinstance(data, bytes):
        return data, len(data)
    view = memoryview(data).cast("B")
    if view.readonly:
        copy = bytes(view)
        return copy, len(copy)
    return (ctypes.c_char * len(view)).from_buffer(view), len(view)


def _stream_functions(source: BinaryIO, target: BinaryIO) -> tuple[object, object, list[BaseException]]:
    """The library's read and write functions over two binary file objects,
    and the list that keeps what they raised (a failure the library sees as
    a failed read or write, raised once the operation has returned)."""
    if isinstance(source, io.TextIOBase) or not hasattr(source, "read"):
        raise TypeError(f"source must be a binary file object, not {type(source).__name__}")
    if isinstance(target, io.TextIOBase) or not hasattr(target, "write"):
        raise TypeError(f"target must be a binary file object, not {type(target).__name__}")
    failures: list[BaseException] = []

    def read(_user: object, area: int, count: int) -> int:
        if failures:
            return -1
        try:
            data = source.read(count)
            if data is None:  # a non-blocking source with nothing yet
                raise BlockingIOError("source has no bytes ready (a non-blocking file)")
            if not isinstance(data, (bytes, bytearray)):
                raise TypeError(f"source.read() gave {type(data).__name__}, not bytes")
            if len(data) > count:
                raise ValueError(f"source.read({count}) gave {len(data)} bytes")
            ctypes.memmove(area, bytes(data), len(data))
            return len(data)
        except BaseException as error:
            failures.append(error)
            return -1

    def write(_user: object, area: int, count: int) -> int:
        if failures:
            return 1
        try:
            view = memoryview(ctypes.string_at(area, count))
            while view:
                written = target.write(view)
                if written is None:  # a non-blocking target that took nothing
                    raise BlockingIOError("target takes no bytes now (a non-blocking file)")
                # A raw file may take fewer bytes than given; a buffered
                # one returns None or the whole count.
                view = view[written:]
            return 0
        except BaseException as error:
            failures.append(error)
            return 1

    return _native.READ_FN(read), _native.WRITE_FN(write), failures


class _HandleLock:
    """A Quarnel object's lock: re-entrant, so that its own progress
    callback may call it, with `depth` telling how many calls hold it;
    `settle` runs as the outermost releases it."""

    def __init__(self, settle: Callable[[], None]) -> None:
        self._lock = threading.RLock()
        self._settle = settle
        self.depth = 0

    def __enter__(self) -> "_HandleLock":
        self._lock.acquire()
        self.depth += 1
        return self

    def __exit__(self, *exc: object) -> None:
        self.depth -= 1
        try:
            if self.depth == 0:
                self._settle()
        finally:
            self._lock.release()


@dataclass(frozen=True)
class ContainerInfo:
    """What a container's header records, read without the key."""

    name: str  # the stored name in this system's form
    stored_name: bytes  # as recorded
    cbc: bool  # chained mode; False for plain mode
    date: Optional[_datetime.datetime]  # None for a recorded value that is no date
    plain_size: int
    attributes: int
    buffer_size: int  # as recorded, even one a reader refuses
    container_size: int  # the file's size, -1 when the system cannot tell


class Quarnel:
    """One component: a key, a mode, a buffer size and a thread count.

    key: a str, a typed key, which becomes key bytes by the rule every
    front end uses (its Windows-1252 bytes where every character has one
    and they cannot be read as UTF-8, else its UTF-8 bytes; a decryption
    also tries the UTF-8 form of the first, see matched_key_form), or
    bytes, bytearray or memoryview taken as they are, anything else a
    TypeError; the first 56 bytes are used. An empty key, or one of only
    NUL bytes, is refused with ValueError as the tool refuses it, unless
    accept_empty_key is True (to open a container that was made with one).
    cbc: chained (True) or plain mode
    for what is encrypted. buffer_size: the chunk size of the containers
    written, brought to a multiple of 512 from 1024 to 65536. threads: how
    many threads one call may use, 0 for one per usable processor.
    progress: called with the position in percent after each chunk.
    byte_progress: called with the plain bytes done and the plain size
    after each chunk and at the end.
    replace_existing, defer_placement and keep_modification_time: see those
    properties.
    """

    def __init__(self, key: Key, cbc: bool = True, buffer_size: int = 8192, threads: int = 0,
                 progress: Optional[Callable[[int], None]] = None, *,
                 byte_progress: Optional[Callable[[int, int], None]] = None, replace_existing: bool = True,
                 defer_placement: bool = False, keep_modification_time: bool = False,
                 accept_empty_key: bool = False) -> None:
        # Another thread's call waits; a call from this object's own progress
        # callback goes through, and the component refuses it (code 17) or,
        # for a setting, applies it when the operation ends.
        self._lock = _HandleLock(self._settle)
        self._handle = None
        self._close_pending = False
        # Progress callbacks (of either kind) replaced while an operation
        # runs, which it may still call until it returns.
        self._retired: list[object] = []
        handle = _lib.quarnel_new()
        if not handle:
            raise MemoryError("a Quarnel component cannot be made")
        self._handle = handle
        self._progress: Optional[Callable[[int], None]] = None
        self._progress_fn = None
        self._byte_progress: Optional[Callable[[int, int], None]] = None
        self._byte_progress_fn = None
        self._callback_error: Optional[BaseException] = None
        # The library does not report these two back: they are kept here
        # as they were last set.
        self._replace_existing = True
        self._defer_placement = False
        self._accept_empty_key = bool(accept_empty_key)
        self.key = key
        self.cbc = cbc
        self.buffer_size = buffer_size
        self.threads = threads
        self.progress = progress
        self.byte_progress = byte_progress
        self.replace_existing = replace_existing
        self.defer_placement = defer_placement
        self.keep_modification_time = keep_modification_time

    def __del__(self) -> None:
        handle, self._handle = getattr(self, "_handle", None), None
        if handle:
            _lib.quarnel_free(handle)

    def __enter__(self) -> "Quarnel":
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def close(self) -> None:
        """Frees the component now rather than when it is collected.
        Outputs still waiting for place_outputs() are removed. Called from
        the object's own progress callback, it takes effect when the
        operation returns."""
        with self._lock:
            if self._lock.depth > 1:  # inside a call of this object: its callback
                self._close_pending = True
                return
            self.__del__()

    def _settle(self) -> None:
        """What waits for the end of the outermost call of this object."""
        self._retired.clear()
        if self._close_pending:
            self._close_pending = False
            self.__del__()

    def _live(self) -> int:
        if not self._handle:
            raise ValueError("the Quarnel component is closed")
        return self._handle

    # Settings.

    @property
    def key(self) -> None:
        raise AttributeError("the key can be set but not read")

    @key.setter
    def key(self, value: Key) -> None:
        key = _checked_key(value, self._accept_empty_key)
        if isinstance(key, str):
            # A typed key: the library's key rule makes it key bytes.
            text = _key_text(key)
            with self._lock:
                code = _lib.quarnel_set_key_text(self._live(), text, len(text))
        else:
            with self._lock:
                code = _lib.quarnel_set_key(self._live(), key, len(key))
        if code != 0:
            raise _error(code)

    @property
    def matched_key_form(self) -> Optional[str]:
        """Which form of the key opened the last container a decryption
        read: "key" (the key bytes as set), "utf-8" (the UTF-8 form of a
        str key whose rule chose Windows-1252, as POSIX tools keyed it until
        now), or None when neither did."""
        with self._lock:
            return {1: "key", 2: "utf-8"}.get(_lib.quarnel_matched_key_form(self._live()))

    @property
    def weak_key(self) -> bool:
        """Whether the key gives a weak cipher state."""
        with self._lock:
            return bool(_lib.quarnel_weak_key(self._live()))

    @property
    def cbc(self) -> bool:
        with self._lock:
            return bool(_lib.quarnel_cbc(self._live()))

    @cbc.setter
    def cbc(self, value: bool) -> None:
        with self._lock:
            _lib.quarnel_set_cbc(self._live(), 1 if value else 0)

    @property
    def buffer_size(self) -> int:
        with self._lock:
            return _lib.quarnel_buffer_size(self._live())

    @buffer_size.setter
    def buffer_size(self, value: int) -> None:
        with self._lock:
            _lib.quarnel_set_buffer_size(self._live(), max(-2**31, min(int(value), 2**31 - 1)))

    @property
    def threads(self) -> int:
        with self._lock:
            return _lib.quarnel_threads(self._live())

    @threads.setter
    def threads(self, value: int) -> None:
        with self._lock:
            _lib.quarnel_set_threads(self._live(), max(0, min(int(value), 64)))

    @property
    def progress(self) -> Optional[Callable[[int], None]]:
        return self._progress

    @progress.setter
    def progress(self, callback: Optional[Callable[[int], None]]) -> None:
        with self._lock:
            handle = self._live()
            if self._progress_fn is not None:
                self._retired.append(self._progress_fn)
            if callback is None:
                self._progress, self._progress_fn = None, None
                _lib.quarnel_set_progress(handle, ctypes.cast(None, _native.PROGRESS_FN), None)
                return

            def call(_user: object, position: int) -> None:
                if self._callback_error is not None:
                    return
                try:
                    callback(position)
                except BaseException as error:  # raised again when the operation returns
                    self._callback_error = error

            self._progress, self._progress_fn = callback, _native.PROGRESS_FN(call)
            _lib.quarnel_set_progress(handle, self._progress_fn, None)

    @property
    def byte_progress(self) -> Optional[Callable[[int, int], None]]:
        """Called as byte_progress(done, total) after each chunk a file,
        stream or memory operation writes and once at its end: the plain
        bytes done and the plain size the operation knows (the input's when
        encrypting, the recorded one when decrypting). `done` only grows
        within one operation; a damaged container may stop short of `total`
        or pass it. None detaches it. Set from a callback, it takes effect
        when the operation returns, as the progress callback does."""
        return self._byte_progress

    @byte_progress.setter
    def byte_progress(self, callback: Optional[Callable[[int, int], None]]) -> None:
        with self._lock:
            handle = self._live()
            if self._byte_progress_fn is not None:
                self._retired.append(self._byte_progress_fn)
            if callback is None:
                self._byte_progress, self._byte_progress_fn = None, None
                _lib.quarnel_set_byte_progress(handle, ctypes.cast(None, _native.BYTE_PROGRESS_FN), None)
                return

            def call(_user: object, done: int, total: int) -> None:
                if self._callback_error is not None:
                    return
                try:
                    callback(done, total)
                except BaseException as error:  # raised again when the operation returns
                    self._callback_error = error

            self._byte_progress, self._byte_progress_fn = callback, _native.BYTE_PROGRESS_FN(call)
            _lib.quarnel_set_byte_progress(handle, self._byte_progress_fn, None)

    @property
    def replace_existing(self) -> bool:
        """Whether a file operation's output may replace a file that has its
        name (True, the default). False raises QuarnelError with code 15
        when the name is taken at the moment the finished output takes it,
        and leaves that file as it was."""
        return self._replace_existing

    @replace_existing.setter
    def replace_existing(self, value: bool) -> None:
        with self._lock:
            _lib.quarnel_set_replace_existing(self._live(), 1 if value else 0)
            self._replace_existing = bool(value)

    @property
    def keep_modification_time(self) -> bool:
        """Whether an output takes its input's modification time, as cp -p
        keeps it (False, the default, leaves the time of writing): the
        container of encrypt_file the input file's, and every output
        decrypt_file leaves (restored, damaged or salvaged) the
        container's, to the nanosecond where the system keeps it, also
        with defer_placement. A device written directly keeps its own; a
        time the system refuses to set fails nothing."""
        with self._lock:
            return _lib.quarnel_keep_modification_time(self._live()) != 0

    @keep_modification_time.setter
    def keep_modification_time(self, value: bool) -> None:
        with self._lock:
            _lib.quarnel_set_keep_modification_time(self._live(), 1 if value else 0)

    # Many files: the outputs of several operations placed in one pass.

    @property
    def defer_placement(self) -> bool:
        """Whether the output of encrypt_file, and of decrypt_file when the
        container is sound, waits for place_outputs() instead of being put
        on the device and named as its operation ends (False, the default).
        Such an operation returns as if it had succeeded; the output does
        not have its name until the pass, which may still refuse it (where
        the system makes no unnamed files, it waits under a temporary name
        beside it). Damaged data never waits. Each waiting output holds an
        open file, so a caller bounds how many wait; outputs still waiting
        when the object is closed or collected are removed. Set from the
        object's own progress callback, it takes effect when that
        operation ends."""
        return self._defer_placement

    @defer_placement.setter
    def defer_placement(self, value: bool) -> None:
        with self._lock:
            _lib.quarnel_set_defer_placement(self._live(), 1 if value else 0)
            self._defer_placement = bool(value)

    @property
    def waiting_outputs(self) -> int:
        """How many outputs wait for place_outputs()."""
        with self._lock:
            return _lib.quarnel_waiting_outputs(self._live())

    def place_outputs(self) -> list[PlacedOutput]:
        """Waits until the data of every waiting output is on the device
        (each one's was sent on its way as its operation ended), then gives
        each its name as its own
        operation would have; none waits afterwards. Returns one
        PlacedOutput for each, in the order their operations ended (an
        empty list when none waited). When any failed, raises PlacementError
        with every outcome in .outcomes. Called from the object's own
        progress callback, it places nothing and raises QuarnelError with
        code 17."""
        outcomes: list[PlacedOutput] = []
        failures: list[BaseException] = []

        # Called on this thread while the pass reports; nothing raised
        # here may reach the library, so it is kept and raised afterwards.
        def placed(_user: object, name: bytes, code: int, system_error: int) -> None:
            try:
                outcomes.append(PlacedOutput(os.fsdecode(name), code, system_error))
            except BaseException as error:
                failures.append(error)

        report = _native.PLACED_FN(placed)  # alive until the call returns
        with self._lock:
            code = _lib.quarnel_place_outputs(self._live(), report, None)
        if failures:
            raise failures[0]
        if any(not outcome.ok for outcome in outcomes):
            raise PlacementError(outcomes)
        if code != 0:  # the pass itself was refused
            raise _error(code)
        return outcomes

    # What the last operation found or wrote.

    @property
    def plain_size(self) -> int:
        with self._lock:
            return _lib.quarnel_plain_size(self._live())

    @property
    def encrypted_size(self) -> int:
        with self._lock:
            return _lib.quarnel_encrypted_size(self._live())

    @property
    def plain_crc(self) -> int:
        """The checksum over the plain bytes, as an unsigned 32-bit value."""
        with self._lock:
            return _lib.quarnel_plain_crc(self._live()) & 0xFFFFFFFF

    @property
    def encrypted_crc(self) -> int:
        """The checksum over the cipher bytes, as an unsigned 32-bit value."""
        with self._lock:
            return _lib.quarnel_encrypted_crc(self._live()) & 0xFFFFFFFF

    @property
    def encryption_date(self) -> Optional[_datetime.datetime]:
        """The date the last container recorded, None when it is no date."""
        with self._lock:
            return _date_of(_lib.quarnel_encryption_date(self._live()))

    @property
    def stored_name(self) -> bytes:
        """The name the last decryption read from its header, as stored."""
        with self._lock:
            return self._stored_name()

    def _stored_name(self) -> bytes:
        length = ctypes.c_size_t(0)
        address = _lib.quarnel_stored_name(self._handle, ctypes.byref(length))
        return ctypes.string_at(address, length.value) if length.value else b""

    # Operations.

    def stop(self) -> None:
        """Stops the running operation of this object, which then raises
        StoppedError and leaves no output. Meant for another thread (it
        does not wait for the object's lock) and safe from the progress
        callback; with no operation running it does nothing, and it never
        reaches the next operation. place_outputs() is not stopped."""
        handle = self._handle
        if handle:
            _lib.quarnel_stop(handle)

    def _run(self, call: Callable[[], int]) -> int:
        """Runs one operation with the lock held, and raises what the
        progress callback raised, after the operation has ended with its
        code (the QuarnelError of a failure is then its cause)."""
        self._callback_error = None
        code = call()
        error, self._callback_error = self._callback_error, None
        if error is not None:
            if code != 0:
                raise error from _error(code)
            raise error
        return code

    def encrypt_bytes(self, data: Data, name: str = "", *, attributes: int = ATTRIBUTES_NORMAL,
                      date: Union[_datetime.datetime, float, None] = None) -> bytes:
        """A container of `data`, recording `name` (at most 256 bytes once
        stored), `attributes` and `date` (now when None)."""
        pointer, size = _pointer(data)
        stored = os.fsencode(name)
        days = _lib.quarnel_now() if date is None else _days_of(date)
        out, out_size = ctypes.POINTER(ctypes.c_uint8)(), ctypes.c_size_t(0)
        with self._lock:
            handle = self._live()
            code = self._run(lambda: _lib.quarnel_encrypt_bytes_as(handle, pointer, size, stored, attributes, days,
                                                                   ctypes.byref(out), ctypes.byref(out_size)))
            if code != 0:
                raise _error(code, _lib.quarnel_system_error(handle))
        try:
            return ctypes.string_at(out, out_size.value)
        finally:
            _lib.quarnel_release(out)

    def decrypt_bytes(self, container: Data) -> bytes:
        """The plain bytes of `container`. The container decides the mode.
        Damage raises DamagedError, with the plain bytes that were read."""
        pointer, size = _pointer(container)
        out, out_size = ctypes.POINTER(ctypes.c_uint8)(), ctypes.c_size_t(0)
        with self._lock:
            handle = self._live()
            code = self._run(lambda: _lib.quarnel_decrypt_bytes(handle, pointer, size, ctypes.byref(out),
                                                                ctypes.byref(out_size)))
            system_error = _lib.quarnel_system_error(handle)
        try:
            plain = ctypes.string_at(out, out_size.value) if out else b""
        finally:
            _lib.quarnel_release(out)
        if code != 0:
            raise _error(code, system_error, plain=plain)
        return plain

    def _replacing(self, handle: int, replace_existing: Optional[bool]) -> Callable[[], None]:
        """Sets replace_existing for one operation (None keeps the
        object's); returns what puts the object's setting back."""
        if replace_existing is None:
            return lambda: None
        _lib.quarnel_set_replace_existing(handle, 1 if replace_existing else 0)
        return lambda: _lib.quarnel_set_replace_existing(handle, 1 if self._replace_existing else 0)

    def encrypt_file(self, src: PathLike, dst: PathLike, *, replace_existing: Optional[bool] = None) -> None:
        """Encrypts the file `src` into the container `dst`, which appears
        only when it is complete (with defer_placement, only in
        place_outputs()); a failure leaves an existing `dst` as it was.
        replace_existing: whether `dst` may replace a file of that name,
        for this call (None: the object's replace_existing)."""
        source, target = os.fsencode(src), os.fsencode(dst)
        with self._lock:
            handle = self._live()
            restore = self._replacing(handle, replace_existing)
            try:
                code = self._run(lambda: _lib.quarnel_encrypt_file(handle, source, target))
            finally:
                restore()
            if code != 0:
                raise _error(code, _lib.quarnel_system_error(handle), os.fsdecode(source))

    def decrypt_file(self, src: PathLike, dst: PathLike = "", *, replace_existing: Optional[bool] = None) -> str:
        """Decrypts the container `src` into `dst`, or with "" under the
        stored name's last component beside the container; returns the
        name written (with defer_placement, the name it takes in
        place_outputs()). Damaged data never replaces a file: DamagedError's
        .path then names where it went ("<dst>.damaged" when `dst` existed).
        replace_existing: whether the output may replace a file of its
        name, for this call (None: the object's replace_existing)."""
        source, target = os.fsencode(src), os.fsencode(dst)
        with self._lock:
            handle = self._live()
            restore = self._replacing(handle, replace_existing)
            try:
                code = self._run(lambda: _lib.quarnel_decrypt_file(handle, source, target))
            finally:
                restore()
            written = os.fsdecode(_lib.quarnel_output_file_name(handle))
            if code != 0:
                error = _error(code, _lib.quarnel_system_error(handle), os.fsdecode(source))
                if isinstance(error, DamagedError):
                    error.path = written or None
                raise error
        return written

    def rekey_file(self, src: PathLike, old_key: Key, dst: Optional[PathLike] = None, *, new_mode: bool = False,
                   new_buffer_size: bool = False, new_date: bool = False, read_only_too: bool = False) -> str:
        """Enciphers the container `src` again under this object's key, in
        its own place, or into `dst`; returns the name of the new container.
        `old_key` opens it: a str is a typed key (both of its forms are
        tried), bytes are key bytes as they are. The plain bytes pass
        through memory alone. The new container keeps the old one's stored
        name bytes, attributes, date, mode and buffer size (new_mode,
        new_buffer_size, new_date: this object's cbc and buffer_size, and
        the time of rekeying, instead), its permission bits and group; it
        takes its name only once the old one read clean and the new one is
        complete, so any failure leaves `src` and `dst` as they were. A
        read-only `src` is replaced in place only with read_only_too. A new
        key that keys the cipher as the old one did raises QuarnelError with
        code 19."""
        key = _checked_key(old_key, True, "old_key")
        options = (1 if new_mode else 0) | (2 if new_buffer_size else 0) | (4 if new_date else 0) | (
            8 if read_only_too else 0)
        if isinstance(key, str):
            key_bytes = _key_text(key)
        else:
            key_bytes = key
            options |= 16
        source = os.fsencode(src)
        target = source if dst is None else os.fsencode(dst)
        with self._lock:
            handle = self._live()
            code = self._run(
                lambda: _lib.quarnel_rekey_file(handle, source, target, key_bytes, len(key_bytes), options))
            written = os.fsdecode(_lib.quarnel_output_file_name(handle))
            if code != 0:
                raise _error(code, _lib.quarnel_system_error(handle), os.fsdecode(source))
        return written

    # Streams: binary file objects (open(..., "rb"), io.BytesIO, a socket's
    # makefile("rb"), sys.stdin.buffer), read and written as the component
    # asks, on the calling thread.

    def encrypt_stream(self, source: BinaryIO, target: BinaryIO, *, name: str = "", size: Optional[int] = None,
                       attributes: int = ATTRIBUTES_NORMAL,
                       date: Union[_datetime.datetime, float, None] = None) -> None:
        """Writes a container of what `source` gives, read to its end, to
        `target`, recording `name`, `attributes` and `date` (now when None).
        `size` is how many bytes `source` gives; None when it is not known
        (the bytes are then first kept in a temporary file, as for a pipe).
        What `target` was given before a failure is left to the caller."""
        reader, writer, failures = _stream_functions(source, target)
        stored = os.fsencode(name)
        days = _lib.quarnel_now() if date is None else _days_of(date)
        length = -1 if size is None else int(size)
        with self._lock:
            handle = self._live()
            code = self._run(lambda: _lib.quarnel_encrypt_stream(handle, reader, None, writer, None, stored, length,
                                                                 attributes, days))
            system_error = _lib.quarnel_system_error(handle)
        if failures:
            raise failures[0]
        if code != 0:
            raise _error(code, system_error)

    def decrypt_stream(self, source: BinaryIO, target: BinaryIO) -> None:
        """Reads a container from `source` and writes its plain bytes to
        `target` as its records come. Damage (DamagedError, 6 or 7) is known
        only at the end, when the plain bytes have been written: the caller
        keeps or discards what `target` holds."""
        reader, writer, failures = _stream_functions(source, target)
        with self._lock:
            handle = self._live()
            code = self._run(lambda: _lib.quarnel_decrypt_stream(handle, reader, None, writer, None))
            system_error = _lib.quarnel_system_error(handle)
        if failures:
            raise failures[0]
        if code != 0:
            raise _error(code, system_error)

    def salvage_file(self, src: PathLike, dst: PathLike = "") -> Salvaged:
        """Decrypts the container `src` into `dst` keeping what a damaged
        container still holds, past a bad record when the records after it
        fit a writer's layout and `dst` is a file (zeros in each hole).
        Returns what came back; damage is not raised, its code is in .code.
        Failures that keep nothing (a wrong key, not a container, an output
        that cannot be made) raise as decrypt_file does."""
        source, target = os.fsencode(src), os.fsencode(dst)
        holes: list[SalvageHole] = []

        def hole(_user: object, h: ctypes._Pointer) -> None:  # type: ignore[type-arg]
            found = h.contents
            holes.append(SalvageHole(found.plain_offset, found.plain_length, found.container_offset,
                                     bool(found.repaired)))

        report = _native.HOLE_FN(hole)  # alive until the call returns
        outcome = _native.Salvage()
        with self._lock:
            handle = self._live()
            code = self._run(lambda: _lib.quarnel_salvage_file(handle, source, target, ctypes.byref(outcome),
                                                               report, None))
            written = os.fsdecode(_lib.quarnel_output_file_name(handle))
            if code != 0 and not written:
                raise _error(code, _lib.quarnel_system_error(handle), os.fsdecode(source))
        return Salvaged(code, written or None, outcome.salvaged, bool(outcome.past_damage),
                        bool(outcome.writer_layout), outcome.damage_at if outcome.damage_at >= 0 else None, holes)

    def original_file_name(self, path: PathLike) -> str:
        """The name stored in the container `path`, in this system's form,
        or "" when `path` is no container. No key is needed."""
        source = os.fsencode(path)
        with self._lock:
            handle = self._live()
            stored = _lib.quarnel_original_file_name(handle, source)
            if not stored:
                return ""
            return os.fsdecode(_lib.quarnel_local_file_name(handle, stored, len(stored)))

    def info(self, path: PathLike) -> ContainerInfo:
        """What the container `path` records, read without the key. Raises
        NotAContainerError for a file that is none, DamagedError for a
        header cut short or out of range."""
        source = os.fsencode(path)
        found = _native.Info()
        code = _lib.quarnel_read_info(source, ctypes.byref(found))
        if code != 0:
            raise _error(code, found.system_error, os.fsdecode(source))
        stored = found.stored_name[:found.stored_name_length]
        with self._lock:
            local = _lib.quarnel_local_file_name(self._live(), stored, len(stored)) if stored else b""
        return ContainerInfo(os.fsdecode(local), stored, bool(found.cbc), _date_of(found.encryption_date),
                             found.plain_size, found.attributes, found.buffer_size, found.container_size)
