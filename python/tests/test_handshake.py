"""The client's side of the record handshake against a block this process
writes, with a thread playing the engine: answers lost to another
producer, NaN arguments, withdrawing a command the engine has not reached,
a foreign stop, and a connection closed or cut short under a wait."""

import math
import mmap
import os
import struct
import threading
import time
import unittest
from unittest import mock

import vandrel
from vandrel import ring

OBJECT = 1  # the category byte of "object"


class FakeEngineTest(unittest.TestCase):
    def setUp(self):
        self.name = f"pyfake{os.getpid()}"
        self.file = ring.shm_file(self.name)
        self.remove()
        self.addCleanup(self.remove)
        data = bytearray(ring.BLOCK_SIZE)
        data[0 : ring.RECORDS * ring.RECORD_SIZE : ring.RECORD_SIZE] = bytes([ring.EMPTY]) * ring.RECORDS
        data[ring.MAGIC : ring.MAGIC + 4] = ring.QUEUE_MAGIC
        struct.pack_into("<I", data, ring.OWNER_PID, os.getpid())  # this process is the engine
        struct.pack_into("<I", data, ring.ENABLED, 1)
        fd = os.open(self.file, os.O_CREAT | os.O_EXCL | os.O_RDWR, 0o600)
        try:
            os.write(fd, data)
            self.block = mmap.mmap(fd, ring.BLOCK_SIZE)
        finally:
            os.close(fd)
        self.addCleanup(self.block.close)

    def remove(self):
        try:
            os.unlink(self.file)
        except FileNotFoundError:
            pass

    def connect(self, timeout=5.0):
        client = vandrel.connect(self.name, timeout=timeout)
        self.addCleanup(client.close)
        return client

    # ---- the block as the engine sees it

    def at(self, index):
        return index * ring.RECORD_SIZE

    def name_of(self, index):
        return self.block[self.at(index) + ring.NAME_AT : self.at(index) + ring.ARGS_AT].rstrip(b"\0")

    def set_name(self, index, name):
        self.block[self.at(index) + ring.NAME_AT : self.at(index) + ring.ARGS_AT] = name.ljust(ring.NAME_BYTES, b"\0")

    def put(self, index, category, name):
        """A record another producer posted."""
        self.set_name(index, name)
        self.block[self.at(index)] = category

    def engine(self, answer=7.0, before=None, runs=None):
        """Runs records from the read index on as the engine does: the
        answer over the first number, the category byte emptied last.
        before(index) is called before each is run; the thread stops after
        runs of them."""
        stop = threading.Event()

        def run():
            done = 0
            while not stop.is_set() and (runs is None or done < runs):
                read = struct.unpack_from("<I", self.block, ring.READ_INDEX)[0] % ring.RECORDS
                at = self.at(read)
                if self.block[at] == ring.EMPTY:
                    time.sleep(0.001)
                    continue
                if self.block[at] != ring.WITHDRAWN:
                    if before:
                        before(read)
                    struct.pack_into("<f", self.block, at + ring.ARGS_AT, answer)
                    done += 1
                self.block[at] = ring.EMPTY
                struct.pack_into("<I", self.block, ring.READ_INDEX, (read + 1) % ring.RECORDS)

        thread = threading.Thread(target=run, daemon=True)
        thread.start()
        self.addCleanup(thread.join, 10)
        self.addCleanup(stop.set)

    def wait_posted(self, index):
        deadline = time.monotonic() + 5
        while self.block[self.at(index)] == ring.EMPTY and time.monotonic() < deadline:
            time.sleep(0.001)

    # ---- the cases

    def test_nan_arguments_come_back_as_posted(self):
        self.engine(answer=7.0)
        v = self.connect()
        self.assertEqual(v.send("object", "position", 1, math.nan), 7.0)
        self.assertEqual(v.send_many([("object", "position", 1, 0, -math.nan), "object position 1 nan 0x10"]),
                         [7.0, 7.0])

    def test_a_record_rewritten_before_it_is_read_loses_its_answer(self):
        # Another producer posted into the record and had it run before we
        # read it: its name is no longer ours.
        self.engine(before=lambda index: self.set_name(index, b"other"))
        v = self.connect()
        with self.assertRaises(vandrel.ResultLostError) as caught:
            v.send("object", "position", 1, 2, 3)
        self.assertIn("was lost", str(caught.exception))

    def test_after_a_lost_answer_another_producers_record_is_left_alone(self):
        def lose_the_first(index):
            self.wait_posted(2)
            # Record 2 ran and was posted into again by another producer
            # meanwhile; record 0's answer is lost the same way.
            self.set_name(2, b"theirs")
            self.set_name(index, b"other")

        self.engine(before=lose_the_first, runs=1)
        v = self.connect()
        with self.assertRaises(vandrel.ResultLostError):
            v.send_many([("object", "position", 1, y) for y in range(3)])
        # Record 1 is where the engine looks next: left; record 2 is not
        # ours to withdraw.
        self.assertEqual(self.block[self.at(1)], OBJECT)
        self.assertEqual((self.block[self.at(2)], self.name_of(2)), (OBJECT, b"theirs"))

    def test_a_command_the_engine_has_not_reached_is_withdrawn_on_timeout(self):
        # The engine idles on another producer's record before ours.
        self.put(0, 52, b"busy")
        v = self.connect(timeout=0.3)
        with self.assertRaises(vandrel.VandrelTimeout) as caught:
            v.send("object", "position", 1, 2)
        self.assertIn("withdrawn, it will not run", str(caught.exception))
        self.assertEqual((self.block[self.at(1)], self.name_of(1)), (ring.WITHDRAWN, b"position"))

    def test_a_foreign_stop_is_named_escaped_and_ours_behind_it_withdrawn(self):
        self.put(0, 5, b"a\x01\\b\xc3\xa9")
        struct.pack_into("<I", self.block, ring.ENABLED, 0)
        v = self.connect()
        with self.assertRaises(vandrel.CommandStoppedError) as caught:
            v.send("object", "position", 1)
        self.assertIn(r"unrecognized command <a\x01\x5Cb\xC3\xA9> in category 5", str(caught.exception))
        self.assertIsNone(caught.exception.position)
        self.assertEqual(self.block[self.at(1)], ring.WITHDRAWN)

    def test_waits_check_the_connection_first(self):
        v = self.connect()
        v.close()
        with self.assertRaises(vandrel.VandrelError) as caught:
            v.wait()
        self.assertIn("the connection is closed", str(caught.exception))
        # A queue cut short under a wait is an error, not a bus error.
        v = self.connect()
        os.truncate(self.file, 0)
        with self.assertRaises(vandrel.NoEngineError) as caught:
            v.wait()
        self.assertIn("cut short", str(caught.exception))

    def test_other_machines_are_refused(self):
        with mock.patch("platform.machine", return_value="aarch64"):
            with self.assertRaises(vandrel.VandrelError) as caught:
                vandrel.connect(self.name)
        self.assertIn("use vandrel-cmd", str(caught.exception))


if __name__ == "__main__":
    unittest.main()
