"""What the Python client refuses to post into, as vandrel-cmd does: a name
squatted by something that is not an engine's queue of this user."""

import os
import struct
import unittest

import vandrel
from vandrel import ring


class SquattedQueueTest(unittest.TestCase):
    def setUp(self):
        self.name = f"pysquat{os.getpid()}"
        self.file = ring.shm_file(self.name)
        self.cleanup()

    def tearDown(self):
        self.cleanup()

    def cleanup(self):
        if os.path.isdir(self.file) and not os.path.islink(self.file):
            os.rmdir(self.file)
        for path in (self.file, self.file + ".target"):
            try:
                os.unlink(path)
            except FileNotFoundError:
                pass

    def block(self, pid, magic=ring.QUEUE_MAGIC):
        data = bytearray(ring.BLOCK_SIZE)
        data[ring.MAGIC : ring.MAGIC + 4] = magic
        struct.pack_into("<I", data, ring.OWNER_PID, pid)
        return bytes(data)

    def write(self, data, mode=0o600):
        fd = os.open(self.file, os.O_CREAT | os.O_EXCL | os.O_WRONLY, mode)
        os.write(fd, data)
        os.fchmod(fd, mode)
        os.close(fd)

    def refused(self, error, part):
        with self.assertRaises(error) as caught:
            vandrel.connect(self.name)
        self.assertIn(part, str(caught.exception))

    def test_unsafe_objects_are_refused(self):
        alive = os.getpid()  # a live process stands in for an engine
        cases = [
            ("readable by others", lambda: self.write(self.block(alive), 0o644),
             vandrel.QueueRefusedError, "is open to other users (mode 0644): refused"),
            ("writable by the group", lambda: self.write(self.block(alive), 0o620),
             vandrel.QueueRefusedError, "(mode 0620): refused"),
            ("a FIFO", lambda: os.mkfifo(self.file, 0o600),
             vandrel.QueueRefusedError, "is a FIFO, not a shared-memory object: refused"),
            ("a folder", lambda: os.mkdir(self.file, 0o700),
             vandrel.QueueRefusedError, "is a folder"),
            ("a link to a good block",
             lambda: (self.write_target(self.block(alive)), os.symlink(self.file + ".target", self.file)),
             vandrel.QueueRefusedError, "is a symbolic link"),
            ("too small", lambda: self.write(b"VQ01"),
             vandrel.NoEngineError, "is too small"),
            ("the layout without claims", lambda: self.write(self.block(alive)[: ring.CLAIMS_AT]),
             vandrel.NoEngineError, "is too small"),
            ("no queue", lambda: self.write(self.block(alive, b"XXXX")),
             vandrel.NoEngineError, "is not a command queue"),
            ("an engine gone", lambda: self.write(self.block(0x7FFFFFFE)),
             vandrel.NoEngineError, "its process 2147483646 has gone"),
            ("nothing there", lambda: None,
             vandrel.NoEngineError, "does not exist"),
        ]
        for what, make, error, part in cases:
            with self.subTest(what=what):
                self.cleanup()
                make()
                try:
                    self.refused(error, part)
                finally:
                    self.cleanup()

    def write_target(self, data):
        fd = os.open(self.file + ".target", os.O_CREAT | os.O_EXCL | os.O_WRONLY, 0o600)
        os.write(fd, data)
        os.close(fd)

    def test_a_block_of_a_live_process_opens(self):
        # The checks pass a well-formed block of this user: the client
        # takes it for an engine's, as vandrel-cmd would.
        self.write(self.block(os.getpid()))
        with vandrel.connect(self.name) as v:
            self.assertEqual(v.name, self.name)

    def test_bad_names_are_refused_before_any_file(self):
        for name in ["", "a/b", "../x", "x" * 33, "sp ace"]:
            with self.subTest(name=name):
                with self.assertRaises(ValueError) as caught:
                    vandrel.connect(name)
                self.assertIsInstance(caught.exception, vandrel.BadQueueNameError)


if __name__ == "__main__":
    unittest.main()
