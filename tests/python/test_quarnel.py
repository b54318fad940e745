"""The Python package against the golden containers of tests/data and on
real files: results as exceptions with their codes, damaged data carried,
byte-exact containers, names, progress, and the interpreter left free while
the library works."""

from __future__ import annotations

import datetime
import io
import os
import struct
import tempfile
import threading
import time
import unittest
import unittest.mock

import quarnel

DATA = os.environ.get("QUARNEL_TEST_DATA_DIR", os.path.join(os.path.dirname(__file__), "..", "data"))
CONTAINERS = os.path.join(DATA, "containers")

FIELDS = ("file kind key code plain name plain_size attrs buffer_size mode date crc_plain crc_encrypted").split()


def manifest() -> list[dict[str, str]]:
    rows = []
    with open(os.path.join(CONTAINERS, "manifest.txt"), encoding="ascii") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            # The fields this test reads, then the row's explanation.
            values = line.split(maxsplit=len(FIELDS))
            assert len(values) == len(FIELDS) + 1, line
            rows.append(dict(zip(FIELDS, values)))
    return rows


def read(name: str) -> bytes:
    with open(os.path.join(CONTAINERS, name), "rb") as f:
        return f.read()


def day_count(hex_date: str) -> float:
    return struct.unpack("<d", bytes.fromhex(hex_date))[0]


class GoldenContainers(unittest.TestCase):
    def test_decrypt_bytes_gives_each_rows_result_and_bytes(self) -> None:
        rows = manifest()
        self.assertGreater(len(rows), 10)
        expected_class = {0: None, 3: quarnel.NotAContainerError, 4: quarnel.DamagedError, 5: quarnel.WrongKeyError,
                          6: quarnel.DamagedError, 7: quarnel.DamagedError}
        for row in rows:
            with self.subTest(row["file"]):
                # The container decides the mode, whatever the object's.
                q = quarnel.Quarnel(key=bytes.fromhex(row["key"]), cbc=row["mode"] != "CBC")
                code = int(row["code"])
                want = read(row["plain"]) if row["plain"] != "-" else b""
                if code == 0:
                    self.assertEqual(q.decrypt_bytes(read(row["file"])), want)
                    self.assertEqual(q.cbc, row["mode"] == "CBC")
                    self.assertEqual(q.plain_crc, int(row["crc_plain"], 16))
                    self.assertEqual(q.encrypted_crc, int(row["crc_encrypted"], 16))
                else:
                    with self.assertRaises(expected_class[code]) as caught:
                        q.decrypt_bytes(read(row["file"]))
                    self.assertEqual(caught.exception.code, code)
                    self.assertIsInstance(caught.exception, quarnel.QuarnelError)
                    if isinstance(caught.exception, quarnel.DamagedError):
                        self.assertEqual(caught.exception.plain, want)
                if row["name"] != "-":
                    self.assertEqual(q.stored_name, bytes.fromhex(row["name"]))
                    self.assertEqual(q.plain_size, int(row["plain_size"]))

    def test_encrypt_bytes_writes_the_models_containers(self) -> None:
        sound = [row for row in manifest() if row["kind"] == "sound"]
        self.assertGreater(len(sound), 5)
        for row in sound:
            with self.subTest(row["file"]):
                q = quarnel.Quarnel(key=bytes.fromhex(row["key"]), cbc=row["mode"] == "CBC",
                                    buffer_size=int(row["buffer_size"]))
                got = q.encrypt_bytes(read(row["plain"]), os.fsdecode(bytes.fromhex(row["name"])),
                                      attributes=int(row["attrs"]), date=day_count(row["date"]))
                self.assertEqual(got, read(row["file"]))
                self.assertEqual(q.encrypted_size, len(got))

    def test_original_file_name_and_info_need_no_key(self) -> None:
        q = quarnel.Quarnel(key="not the key")
        path = os.path.join(CONTAINERS, "three-chunks.qrn")
        self.assertEqual(q.original_file_name(path), "deep/folder/three-chunks.txt")
        info = q.info(path)
        self.assertEqual(info, quarnel.ContainerInfo(
            "deep/folder/three-chunks.txt", b"deep/folder/three-chunks.txt", True,
            quarnel._date_of(day_count("C9F9FFFFBFD5E140")), 2600, 128, 1024, os.path.getsize(path)))
        self.assertEqual(q.original_file_name(os.path.join(CONTAINERS, "bad-signature.qrn")), "")
        self.assertEqual(q.original_file_name(os.path.join(CONTAINERS, "no such file")), "")
        with self.assertRaises(quarnel.NotAContainerError):
            q.info(os.path.join(CONTAINERS, "bad-signature.qrn"))
        with self.assertRaises(quarnel.QuarnelError) as caught:
            q.info(os.path.join(CONTAINERS, "no such file"))
        self.assertEqual((caught.exception.code, caught.exception.system_error != 0), (1, True))


class Files(unittest.TestCase):
    def setUp(self) -> None:
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        self.plain = os.path.join(self.folder.name, "notes é.txt")
        with open(self.plain, "wb") as f:
            f.write(os.urandom(100_000))

    def test_round_trip_restores_under_the_stored_name(self) -> None:
        q = quarnel.Quarnel(key="correct horse", buffer_size=4096)
        container = os.path.join(self.folder.name, "notes.qrn")
        q.encrypt_file(self.plain, container)
        with open(self.plain, "rb") as f:
            original = f.read()
        os.rename(self.plain, self.plain + ".kept")
        self.assertEqual(q.original_file_name(container), self.plain)
        self.assertEqual(quarnel.Quarnel(key="correct horse").decrypt_file(container), self.plain)
        with open(self.plain, "rb") as f:
            self.assertEqual(f.read(), original)

    def test_failures_raise_with_code_and_reason_and_keep_the_target(self) -> None:
        q = quarnel.Quarnel(key="one key")
        container = os.path.join(self.folder.name, "notes.qrn")
        q.encrypt_file(self.plain, container)
        target = os.path.join(self.folder.name, "target")
        with open(target, "wb") as f:
            f.write(b"keep me")
        with self.assertRaises(quarnel.WrongKeyError) as caught:
            quarnel.Quarnel(key="another key").decrypt_file(container, target)
        self.assertEqual(caught.exception.code, 5)
        with open(target, "rb") as f:
            self.assertEqual(f.read(), b"keep me")
        with self.assertRaises(quarnel.QuarnelError) as caught:
            q.encrypt_file(os.path.join(self.folder.name, "missing"), target)
        self.assertEqual(caught.exception.code, 1)
        self.assertNotEqual(caught.exception.system_error, 0)
        self.assertIn("missing", str(caught.exception))

    def test_salvage_goes_past_a_bad_chunk_length(self) -> None:
        q = quarnel.Quarnel(key="k", buffer_size=4096)
        container = os.path.join(self.folder.name, "notes.qrn")
        q.encrypt_file(self.plain, container)
        name_length = len(q.info(container).stored_name)
        third = 43 + name_length + 2 * (4 + 4096)
        with open(container, "r+b") as f:
            f.seek(third + 3)
            f.write(b"\x40")
        out = os.path.join(self.folder.name, "out")
        got = q.salvage_file(container, out)
        self.assertEqual(got.code, 12)
        self.assertEqual(got.path, out)
        self.assertEqual((got.salvaged, got.past_damage, got.writer_layout, got.damage_at),
                         (100_000, True, True, third))
        self.assertEqual(got.holes, [quarnel.SalvageHole(8192, 4096, third, True)])
        with open(self.plain, "rb") as a, open(out, "rb") as b:
            self.assertEqual(a.read(), b.read())
        with self.assertRaises(quarnel.WrongKeyError):
            quarnel.Quarnel(key="other").salvage_file(container, out + "2")

    def test_rekey_file_in_place_and_beside(self) -> None:
        container = os.path.join(self.folder.name, "notes.qrn")
        quarnel.Quarnel(key=b"old\xfckey", cbc=True).encrypt_file(self.plain, container)
        with open(container, "rb") as f:
            before = f.read()
        new = quarnel.Quarnel(key="new key", cbc=False)
        with self.assertRaises(quarnel.WrongKeyError):
            new.rekey_file(container, "another key")
        with self.assertRaises(quarnel.QuarnelError) as same:
            quarnel.Quarnel(key=b"old\xfckey").rekey_file(container, b"old\xfckey")
        self.assertEqual(same.exception.code, 19)
        with open(container, "rb") as f:
            self.assertEqual(f.read(), before)
        # The str "old\xfckey" is typed text: its Windows-1252 form is the bytes above.
        beside = os.path.join(self.folder.name, "beside.qrn")
        self.assertEqual(new.rekey_file(container, "old\u00fckey", beside, new_mode=True), beside)
        self.assertFalse(new.info(beside).cbc)
        self.assertEqual(new.rekey_file(container, b"old\xfckey"), container)
        self.assertTrue(new.info(container).cbc)
        for rekeyed in (container, beside):
            out = rekeyed + ".back"
            new.decrypt_file(rekeyed, out)
            with open(self.plain, "rb") as a, open(out, "rb") as b:
                self.assertEqual(a.read(), b.read())
            with self.assertRaises(quarnel.WrongKeyError):
                quarnel.Quarnel(key=b"old\xfckey").decrypt_file(rekeyed, out + "2")

    def test_damaged_file_goes_beside_an_existing_target(self) -> None:
        q = quarnel.Quarnel(key="k")
        container = os.path.join(self.folder.name, "notes.qrn")
        q.encrypt_file(self.plain, container)
        with open(container, "r+b") as f:
            f.seek(-1, os.SEEK_END)
            last = f.read(1)
            f.seek(-1, os.SEEK_END)
            f.write(bytes([last[0] ^ 1]))
        with self.assertRaises(quarnel.DamagedError) as caught:
            q.decrypt_file(container, self.plain)
        self.assertEqual(caught.exception.code, 7)
        self.assertEqual(caught.exception.path, self.plain + ".damaged")
        self.assertTrue(os.path.exists(self.plain + ".damaged"))


class DeferredPlacement(unittest.TestCase):
    """A batch of outputs that wait, unnamed, for one pass."""

    def setUp(self) -> None:
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.folder = folder.name
        self.plains = {}
        for i in range(8):
            path = os.path.join(self.folder, f"small {i}.txt")
            self.plains[path] = os.urandom(4096 + i)
            with open(path, "wb") as f:
                f.write(self.plains[path])

    def names(self) -> set[str]:
        return set(os.listdir(self.folder))

    def test_a_batch_takes_its_names_in_the_pass_and_decrypts_back(self) -> None:
        q = quarnel.Quarnel(key="batch key", threads=2, defer_placement=True)
        self.assertTrue(q.defer_placement)
        before = self.names()
        containers = [path + ".qrn" for path in self.plains]
        for plain, container in zip(self.plains, containers):
            q.encrypt_file(plain, container)
        self.assertEqual(q.waiting_outputs, len(containers))
        # Where the system makes no unnamed files, an output waits under a
        # temporary name: only its own name is sure to be missing.
        self.assertFalse(any(os.path.exists(c) for c in containers), "a waiting output has its name")
        outcomes = q.place_outputs()
        self.assertEqual(outcomes, [quarnel.PlacedOutput(c, 0, 0) for c in containers])
        self.assertTrue(all(o.ok and o.error is None for o in outcomes))
        self.assertEqual(q.waiting_outputs, 0)
        self.assertEqual(q.place_outputs(), [])
        self.assertEqual(self.names(), before | {os.path.basename(c) for c in containers})

        # Back the same way: decrypt_file names the output it is to take.
        for plain in self.plains:
            os.remove(plain)
        restored = [q.decrypt_file(c) for c in containers]
        self.assertEqual(restored, list(self.plains))
        self.assertFalse(any(os.path.exists(r) for r in restored))
        self.assertEqual(len(q.place_outputs()), len(restored))
        for plain, data in self.plains.items():
            with open(plain, "rb") as f:
                self.assertEqual(f.read(), data)

    def test_outputs_keep_their_inputs_time_to_the_nanosecond(self) -> None:
        q = quarnel.Quarnel(key="k", defer_placement=True, keep_modification_time=True)
        self.assertTrue(q.keep_modification_time)
        plain = next(iter(self.plains))
        os.utime(plain, ns=(0, 1_000_000_000_123_456_789))
        q.encrypt_file(plain, plain + ".qrn")
        q.place_outputs()
        self.assertEqual(os.stat(plain + ".qrn").st_mtime_ns, 1_000_000_000_123_456_789)
        q.keep_modification_time = False
        q.encrypt_file(plain, plain + ".now.qrn")
        q.place_outputs()
        self.assertGreater(os.stat(plain + ".now.qrn").st_mtime_ns, 1_500_000_000 * 10**9)

    def test_a_name_taken_meanwhile_fails_that_output_alone(self) -> None:
        q = quarnel.Quarnel(key="k", replace_existing=False, defer_placement=True)
        self.assertFalse(q.replace_existing)
        containers = [path + ".qrn" for path in list(self.plains)[:3]]
        for plain, container in zip(self.plains, containers):
            q.encrypt_file(plain, container)
        with open(containers[1], "wb") as f:
            f.write(b"theirs")
        with self.assertRaises(quarnel.PlacementError) as caught:
            q.place_outputs()
        error = caught.exception
        self.assertIsInstance(error, quarnel.QuarnelError)
        self.assertEqual((error.code, error.path), (15, containers[1]))
        self.assertEqual([(o.name, o.code) for o in error.outcomes], [(c, 15 if c == containers[1] else 0)
                                                                    for c in containers])
        self.assertEqual(error.outcomes[1].error.code, 15)
        self.assertIn(containers[1], str(error))
        with open(containers[1], "rb") as f:
            self.assertEqual(f.read(), b"theirs")
        # The failed output is gone, not left under another name.
        self.assertEqual(self.names(), {os.path.basename(p) for p in self.plains}
                         | {os.path.basename(c) for c in containers})
        self.assertEqual(q.waiting_outputs, 0)
        for container, plain in zip(containers[::2], list(self.plains)[::2]):
            with open(container, "rb") as f:
                self.assertEqual(q.decrypt_bytes(f.read()), self.plains[plain])

    def test_an_error_while_the_pass_reports_is_raised_not_lost(self) -> None:
        # ctypes would print and drop an exception leaving the callback,
        # and the pass would look complete with outcomes missing.
        q = quarnel.Quarnel(key="k", defer_placement=True)
        plain = next(iter(self.plains))
        q.encrypt_file(plain, plain + ".qrn")
        with unittest.mock.patch.object(quarnel, "PlacedOutput", side_effect=MemoryError("report")):
            with self.assertRaisesRegex(MemoryError, "report"):
                q.place_outputs()
        self.assertTrue(os.path.exists(plain + ".qrn"))

    def test_the_pass_is_refused_from_inside_an_operation(self) -> None:
        q = quarnel.Quarnel(key="k", buffer_size=1024, defer_placement=True)
        plain = next(iter(self.plains))
        q.encrypt_file(plain, plain + ".qrn")
        codes: list[int] = []

        def reenter(position: int) -> None:
            try:
                q.place_outputs()
            except quarnel.QuarnelError as error:
                codes.append(error.code)
            q.defer_placement = False

        q.progress = reenter
        q.encrypt_bytes(bytes(5000))
        self.assertEqual(set(codes), {17})
        self.assertEqual(q.waiting_outputs, 1)
        self.assertFalse(os.path.exists(plain + ".qrn"))
        # The setting made inside took effect when that operation ended.
        q.progress = None
        q.encrypt_file(plain, plain + ".direct.qrn")
        self.assertTrue(os.path.exists(plain + ".direct.qrn"))
        self.assertEqual(q.waiting_outputs, 1)
        self.assertEqual([o.code for o in q.place_outputs()], [0])
        self.assertTrue(os.path.exists(plain + ".qrn"))

        # An output still waiting when the object is closed leaves nothing.
        before = self.names()
        q.defer_placement = True
        q.encrypt_file(plain, plain + ".late.qrn")
        self.assertEqual(q.waiting_outputs, 1)
        q.close()
        self.assertEqual(self.names(), before)


class Behaviour(unittest.TestCase):
    def test_byte_progress_counts_plain_bytes_up_to_the_size(self) -> None:
        seen: list[tuple[int, int]] = []
        q = quarnel.Quarnel(key="k", buffer_size=1024, byte_progress=lambda done, total: seen.append((done, total)))
        container = q.encrypt_bytes(bytes(10_000))
        self.assertGreater(len(seen), 2)
        self.assertEqual(seen[-1], (10_000, 10_000))
        self.assertEqual(seen, sorted(seen))
        seen.clear()
        self.assertEqual(q.decrypt_bytes(container), bytes(10_000))
        self.assertEqual({total for _, total in seen}, {10_000})  # the recorded size
        self.assertEqual(seen[-1], (10_000, 10_000))

        def fail(done: int, total: int) -> None:
            raise KeyError(done)

        q.byte_progress = fail
        with self.assertRaises(KeyError):
            q.decrypt_bytes(container)
        seen.clear()
        q.byte_progress = None
        self.assertEqual(q.decrypt_bytes(container), bytes(10_000))
        self.assertEqual(seen, [])

    def test_progress_reaches_100_and_a_raising_callback_surfaces(self) -> None:
        positions: list[int] = []
        q = quarnel.Quarnel(key="k", buffer_size=1024, progress=positions.append)
        container = q.encrypt_bytes(bytes(10_000))
        self.assertEqual(positions[-1], 100)
        self.assertEqual(positions, sorted(positions))

        def fail(position: int) -> None:
            raise KeyError(position)

        q.progress = fail
        with self.assertRaises(KeyError):
            q.decrypt_bytes(container)
        q.progress = None
        self.assertEqual(q.decrypt_bytes(container), bytes(10_000))

        # From its own callback the object refuses an operation and defers
        # a setting to the operation's end.
        codes: list[int] = []

        def reenter(position: int) -> None:
            try:
                q.encrypt_bytes(b"x")
            except quarnel.QuarnelError as error:
                codes.append(error.code)
            q.cbc = False

        q.cbc = True
        q.progress = reenter
        container = q.encrypt_bytes(bytes(5000))
        self.assertEqual(container[16:19], b"CBC")
        self.assertEqual(set(codes), {17})
        self.assertFalse(q.cbc)

    def test_a_callback_may_unset_replace_or_close(self) -> None:
        # Each change made from the callback (either kind) holds once its
        # operation has returned; until then the operation runs as it began.
        container = quarnel.Quarnel(key="k", buffer_size=1024).encrypt_bytes(bytes(50_000))
        for kind in ("progress", "byte_progress"):
            for change in ("unset", "replace", "close"):
                with self.subTest(kind=kind, change=change):
                    q = quarnel.Quarnel(key="k", buffer_size=1024)
                    calls: list[str] = []

                    def callback(*figures: int) -> None:
                        calls.append("first")
                        if len(calls) == 1:
                            if change == "unset":
                                setattr(q, kind, None)
                            elif change == "replace":
                                setattr(q, kind, lambda *figures: calls.append("second"))
                            else:
                                q.close()
                                with self.assertRaises(quarnel.QuarnelError) as refused:
                                    q.encrypt_bytes(b"x")
                                self.assertEqual(refused.exception.code, 17)

                    setattr(q, kind, callback)
                    self.assertEqual(q.decrypt_bytes(container), bytes(50_000))
                    self.assertGreater(len(calls), 10)
                    self.assertEqual(set(calls), {"first"})
                    if change == "close":
                        with self.assertRaises(ValueError):
                            q.decrypt_bytes(container)
                        continue
                    calls.clear()
                    q.decrypt_bytes(container)
                    self.assertEqual(set(calls), set() if change == "unset" else {"second"})

    def test_stop_from_the_callback_or_another_thread(self) -> None:
        with tempfile.TemporaryDirectory() as folder:
            plain = os.path.join(folder, "plain")
            with open(plain, "wb") as f:
                f.write(bytes(range(256)) * 2000)
            q = quarnel.Quarnel(key="k", buffer_size=1024, threads=1)
            q.progress = lambda position: q.stop()
            with self.assertRaises(quarnel.StoppedError) as stopped:
                q.encrypt_file(plain, plain + ".qrn")
            self.assertEqual(stopped.exception.code, 18)
            self.assertEqual(sorted(os.listdir(folder)), ["plain"])

            # Another thread, while the callback holds the operation.
            started, released = threading.Event(), threading.Event()

            def hold(position: int) -> None:
                started.set()
                released.wait(10)

            def stop_it() -> None:
                started.wait(10)
                q.stop()
                released.set()

            q.progress = hold
            stopper = threading.Thread(target=stop_it)
            stopper.start()
            with self.assertRaises(quarnel.StoppedError):
                q.encrypt_file(plain, plain + ".qrn")
            stopper.join()
            self.assertEqual(sorted(os.listdir(folder)), ["plain"])
            # A stop with nothing running reaches no later operation.
            q.progress = None
            q.stop()
            q.encrypt_file(plain, plain + ".qrn")
            self.assertTrue(os.path.exists(plain + ".qrn"))

    def test_other_threads_run_while_the_library_works(self) -> None:
        # The main thread notes the time as often as it runs while another
        # thread is inside one call of the library: a library that held the
        # interpreter lock would leave no note in the middle of that call.
        q = quarnel.Quarnel(key="k", threads=1)
        data = bytes(16 << 20)
        window: list[float] = []
        started = threading.Event()

        def work() -> None:
            started.set()
            window.append(time.perf_counter())
            q.encrypt_bytes(data)
            window.append(time.perf_counter())

        worker = threading.Thread(target=work)
        notes: list[float] = []
        worker.start()
        started.wait()
        while worker.is_alive():
            notes.append(time.perf_counter())
        worker.join()
        begin, end = window
        middle = [t for t in notes if begin + (end - begin) / 4 < t < end - (end - begin) / 4]
        self.assertGreater(len(middle), 10, f"{len(notes)} notes, none in the middle of {end - begin:.3f} s")

    def test_keys_modes_and_settings(self) -> None:
        data = bytes(range(256)) * 40
        # A str key is a typed text: Windows-1252 bytes when encrypting, and
        # either those or its UTF-8 bytes (what POSIX tools used) open.
        text_key = quarnel.Quarnel(key="pässword")
        windows, posix = (quarnel.Quarnel(key="pässword".encode(e)) for e in ("cp1252", "utf-8"))
        self.assertEqual(windows.decrypt_bytes(text_key.encrypt_bytes(data)), data)
        with self.assertRaises(quarnel.WrongKeyError):
            posix.decrypt_bytes(text_key.encrypt_bytes(data))
        self.assertEqual(text_key.matched_key_form, None)
        for maker, form in ((windows, "key"), (posix, "utf-8")):
            self.assertEqual(text_key.decrypt_bytes(maker.encrypt_bytes(data)), data)
            self.assertEqual(text_key.matched_key_form, form)
        # A text with a character outside Windows-1252 is UTF-8 alone; a
        # str of undecodable bytes (surrogate escapes) is those bytes.
        for text, raw in (("Ω€", "Ω€".encode("utf-8")), (os.fsdecode(b"caf\xe9"), b"caf\xe9")):
            self.assertEqual(quarnel.Quarnel(key=raw).decrypt_bytes(quarnel.Quarnel(key=text).encrypt_bytes(data)),
                             data)
        q = quarnel.Quarnel(key=b"k", cbc=False, buffer_size=5000, threads=3)
        self.assertEqual((q.cbc, q.buffer_size, q.threads), (False, 4608, 3))
        self.assertEqual(q.decrypt_bytes(bytearray(q.encrypt_bytes(memoryview(data), "m"))), data)
        self.assertEqual(q.stored_name, b"m")
        with self.assertRaises(quarnel.QuarnelError) as caught:
            q.encrypt_bytes(b"x", "n" * 300)
        self.assertEqual(caught.exception.code, 9)
        when = datetime.datetime(2024, 2, 29, 13, 5, 9, 250_000)
        q.decrypt_bytes(q.encrypt_bytes(b"dated", date=when))
        self.assertEqual(q.encryption_date, when)
        self.assertRegex(quarnel.__version__, r"^\d+\.\d+\.\d+$")


class Keys(unittest.TestCase):
    """What a key may be, and the empty key's cipher key refused unless asked for."""

    def test_key_forms_give_one_cipher_key(self) -> None:
        # The str's key bytes under the key rule: its Windows-1252 bytes.
        container = quarnel.Quarnel(key="pässword").encrypt_bytes(b"data")
        for key in ["pässword", "pässword".encode("cp1252"), bytearray("pässword".encode("cp1252")),
                    memoryview("pässword".encode("cp1252"))]:
            with self.subTest(key=type(key).__name__):
                self.assertEqual(quarnel.Quarnel(key=key).decrypt_bytes(container), b"data")

    def test_other_types_raise_type_error_naming_the_key(self) -> None:
        for key in [1234, True, None, 1.5, ["k"], 0]:
            with self.subTest(key=key):
                with self.assertRaisesRegex(TypeError, r"^key must be .* not " + type(key).__name__):
                    quarnel.Quarnel(key=key)
        q = quarnel.Quarnel(key="kept")
        with self.assertRaises(TypeError):
            q.key = 1234

    def test_empty_and_nul_keys_need_accept_empty_key(self) -> None:
        # Only the first 56 bytes reach the cipher: NUL bytes there and
        # anything after are the empty key's cipher key.
        empty_keys = [b"", "", b"\0", "\0\0", bytearray(3), memoryview(b"\0" * 56 + b"after")]
        made = quarnel.Quarnel(key=b"", accept_empty_key=True).encrypt_bytes(b"under no key")
        for key in empty_keys:
            with self.subTest(key=bytes(key) if not isinstance(key, str) else key):
                with self.assertRaisesRegex(ValueError, "accept_empty_key"):
                    quarnel.Quarnel(key=key)
                opened = quarnel.Quarnel(key=key, accept_empty_key=True)
                self.assertEqual(opened.decrypt_bytes(made), b"under no key")
        for key in [b"\0x", b"\0" * 55 + b"x"]:
            with self.subTest(key=key):
                with self.assertRaises(quarnel.WrongKeyError):
                    quarnel.Quarnel(key=key).decrypt_bytes(made)

    def test_a_refused_key_leaves_the_key_that_was_set(self) -> None:
        q = quarnel.Quarnel(key="first")
        container = q.encrypt_bytes(b"data")
        with self.assertRaises(ValueError):
            q.key = b""
        self.assertEqual(q.decrypt_bytes(container), b"data")


class ReplacingFiles(unittest.TestCase):
    """replace_existing for one call, and the object's setting left as it was."""

    def setUp(self) -> None:
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.path = lambda name: os.path.join(folder.name, name)
        with open(self.path("plain"), "wb") as f:
            f.write(b"plain bytes")
        with open(self.path("taken"), "wb") as f:
            f.write(b"keep me")

    def kept(self) -> bytes:
        with open(self.path("taken"), "rb") as f:
            return f.read()

    def test_each_call_may_refuse_or_replace(self) -> None:
        q = quarnel.Quarnel(key="k")
        q.encrypt_file(self.path("plain"), self.path("container"))
        for operation in [lambda **kw: q.encrypt_file(self.path("plain"), self.path("taken"), **kw),
                          lambda **kw: q.decrypt_file(self.path("container"), self.path("taken"), **kw)]:
            with self.assertRaises(quarnel.QuarnelError) as caught:
                operation(replace_existing=False)
            self.assertEqual(caught.exception.code, 15)
            self.assertEqual(self.kept(), b"keep me")
        self.assertTrue(q.replace_existing)
        q.decrypt_file(self.path("container"), self.path("taken"))  # the object's setting: replace
        self.assertEqual(self.kept(), b"plain bytes")

        careful = quarnel.Quarnel(key="k", replace_existing=False)
        careful.decrypt_file(self.path("container"), self.path("taken"), replace_existing=True)
        with self.assertRaises(quarnel.QuarnelError):
            careful.encrypt_file(self.path("plain"), self.path("taken"))
        self.assertFalse(careful.replace_existing)


class TrickleWriter(io.RawIOBase):
    """A raw file that takes at most 7 bytes a call, as a pipe may."""

    def __init__(self) -> None:
        self.taken = bytearray()

    def writable(self) -> bool:
        return True

    def write(self, data) -> int:  # type: ignore[override]
        piece = bytes(data[:7])
        self.taken += piece
        return len(piece)


class Streams(unittest.TestCase):
    """encrypt_stream and decrypt_stream over file objects."""

    DATA = bytes(range(256)) * 700 + b"tail"
    WHEN = datetime.datetime(2020, 1, 2, 3, 4, 5)

    def test_stream_container_is_the_memory_container(self) -> None:
        q = quarnel.Quarnel(key="stream key", buffer_size=4096)
        expected = q.encrypt_bytes(self.DATA, "s.bin", date=self.WHEN)
        for size in [len(self.DATA), None]:
            with self.subTest(size=size):
                target = io.BytesIO()
                q.encrypt_stream(io.BytesIO(self.DATA), target, name="s.bin", size=size, date=self.WHEN)
                self.assertEqual(target.getvalue(), expected)
        trickle = TrickleWriter()
        q.encrypt_stream(io.BytesIO(self.DATA), trickle, name="s.bin", date=self.WHEN)
        self.assertEqual(bytes(trickle.taken), expected)
        plain = io.BytesIO()
        q.decrypt_stream(io.BytesIO(expected), plain)
        self.assertEqual(plain.getvalue(), self.DATA)

    def test_real_files_round_trip(self) -> None:
        with tempfile.TemporaryDirectory() as folder:
            names = [os.path.join(folder, n) for n in ("plain", "container", "back")]
            with open(names[0], "wb") as f:
                f.write(self.DATA)
            q = quarnel.Quarnel(key="stream key")
            with open(names[0], "rb") as src, open(names[1], "xb") as dst:
                q.encrypt_stream(src, dst, name="plain", size=len(self.DATA))
            with open(names[1], "rb") as src, open(names[2], "xb") as dst:
                q.decrypt_stream(src, dst)
            with open(names[2], "rb") as f:
                self.assertEqual(f.read(), self.DATA)
            self.assertEqual(q.original_file_name(names[1]), "plain")

    def test_failures_of_the_key_the_source_and_the_types(self) -> None:
        container = quarnel.Quarnel(key="one").encrypt_bytes(self.DATA)
        with self.assertRaises(quarnel.WrongKeyError):
            quarnel.Quarnel(key="other").decrypt_stream(io.BytesIO(container), io.BytesIO())

        class Failing(io.RawIOBase):
            def readable(self) -> bool:
                return True

            def read(self, count: int = -1) -> bytes:
                raise OSError(5, "the disk went away")

        q = quarnel.Quarnel(key="one")
        with self.assertRaisesRegex(OSError, "the disk went away"):
            q.encrypt_stream(Failing(), io.BytesIO(), size=10)
        with self.assertRaisesRegex(OSError, "the disk went away"):
            q.decrypt_stream(Failing(), io.BytesIO())
        with self.assertRaisesRegex(TypeError, "^source must be a binary file"):
            q.encrypt_stream(io.StringIO("text"), io.BytesIO())
        with self.assertRaisesRegex(TypeError, "^target must be a binary file"):
            q.decrypt_stream(io.BytesIO(container), io.StringIO())
        with self.assertRaises(TypeError):
            q.encrypt_stream(b"not a file", io.BytesIO())
        damaged = bytearray(container)
        damaged[-1] ^= 1
        plain = io.BytesIO()
        with self.assertRaises(quarnel.DamagedError):
            q.decrypt_stream(io.BytesIO(bytes(damaged)), plain)


if __name__ == "__main__":
    unittest.main()
