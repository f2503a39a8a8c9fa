"""The client's side of the record handshake against a block this process
writes, with a thread playing the engine: claims between producers (two
connections posting at once, a held record found empty, a claim taken
back), withdrawing on a timeout, the engine stopping on our command and on
another producer's, answers as ints and floats, NaN arguments, and a
connection closed or cut short under a wait."""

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
FLARE = 5
# A process id no process has (past the largest the kernel gives).
DEAD = 0x7FFFFFFE
OTHER_TICKET = 12345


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
        self.ran = []  # (name, numbers) of every command the engine ran

    def remove(self):
        try:
            os.unlink(self.file)
        except FileNotFoundError:
            pass

    def connect(self, timeout=5.0, **options):
        client = vandrel.connect(self.name, timeout=timeout, **options)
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

    def word(self, offset):
        return struct.unpack_from("<I", self.block, offset)[0]

    def set_word(self, offset, value):
        struct.pack_into("<I", self.block, offset, value)

    def claim(self, index):
        return struct.unpack_from("<IIQ", self.block, ring.CLAIMS_AT + index * ring.CLAIM_SIZE)

    def set_claim(self, index, pid=0, ticket=0, since=0):
        struct.pack_into("<IIQ", self.block, ring.CLAIMS_AT + index * ring.CLAIM_SIZE, pid, ticket, since)

    def engine(self, answer=7.0, before=None, fail=(), runs=None):
        """Runs records from the read index on as the engine does: taken
        while it runs, the answer over the first number (0 for one
        withdrawn), the read index moved, the category byte emptied last.
        answer: a number, or a function of the numbers. before(index) is
        called before each command; the thread stops after runs of them. A
        name in fail stops the queue: the record pending as posted, enabled
        0, nothing run until a producer stores 1."""
        stop = threading.Event()

        def run():
            while not stop.is_set() and (runs is None or len(self.ran) < runs):
                read = self.word(ring.READ_INDEX) % ring.RECORDS
                at = self.at(read)
                category = self.block[at]
                if self.word(ring.ENABLED) == 0 or category == ring.EMPTY:
                    time.sleep(0.001)
                    continue
                self.block[at] = ring.TAKEN
                result = 0.0
                if category != ring.WITHDRAWN:
                    if before:
                        before(read)
                    if self.name_of(read) in fail:
                        self.block[at] = category
                        self.set_word(ring.ENABLED, 0)
                        continue
                    numbers = struct.unpack_from("<5f", self.block, at + ring.ARGS_AT)
                    self.ran.append((self.name_of(read), numbers))
                    result = answer(numbers) if callable(answer) else answer
                struct.pack_into("<f", self.block, at + ring.ARGS_AT, result)
                self.set_word(ring.READ_INDEX, (read + 1) % ring.RECORDS)
                self.block[at] = ring.EMPTY

        thread = threading.Thread(target=run, daemon=True)
        thread.start()
        self.addCleanup(thread.join, 10)
        self.addCleanup(stop.set)

    def wait_for(self, condition, seconds=5):
        deadline = time.monotonic() + seconds
        while not condition() and time.monotonic() < deadline:
            time.sleep(0.001)
        return condition()

    def wait_posted(self, index):
        self.wait_for(lambda: self.block[self.at(index)] != ring.EMPTY)

    def no_claims(self):
        return all(self.claim(i) == (0, 0, 0) for i in range(ring.RECORDS))

    # ---- claims between producers

    def test_two_connections_posting_at_once_lose_nothing(self):
        # Each one's answers sit unread while the other posts round the
        # ring many times: only the claims keep it out of them.
        self.engine(answer=lambda numbers: numbers[0] * 1000 + numbers[1])
        results = {}

        def send(who, in_flight):
            try:
                with vandrel.connect(self.name, timeout=10, in_flight=in_flight) as v:
                    results[who] = v.send_many([("object", "position", who, y) for y in range(400)])
            except vandrel.VandrelError as error:
                results[who] = error

        threads = [threading.Thread(target=send, args=(who, in_flight))
                   for who, in_flight in ((1, 50), (2, 7))]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join(60)
        for who in (1, 2):
            self.assertEqual(results.get(who), [who * 1000.0 + y for y in range(400)])
        self.assertTrue(self.no_claims())

    def test_a_held_empty_record_is_posted_into_only_when_free(self):
        self.engine()
        # Well under 3 s: "at once" is not after the wait a live holder gets.
        v = self.connect(timeout=2)
        now = ring.now_ms()
        cases = [
            ("unclaimed", 0, 0),
            ("its holder gone", DEAD, 0),
            ("its live holder had 3 s", os.getpid(), now - ring.TAKE_BACK_MS),
        ]
        for what, pid, since in cases:
            with self.subTest(what=what):
                first = self.word(ring.READ_INDEX)
                self.set_claim(first, pid, OTHER_TICKET, since)
                self.assertEqual(v.send("object", "position", 1, 2), 7.0)
                self.assertEqual(self.ran[-1], (b"position", (1.0, 2.0, 0.0, 0.0, 0.0)))
                self.assertEqual(self.word(ring.READ_INDEX), first + 1)
                self.assertEqual(self.claim(first), (0, 0, 0))
        # A live holder (another connection of this process) is given 3 s
        # from the first look, and nothing is posted past its record.
        first = self.word(ring.READ_INDEX)
        self.set_claim(first, os.getpid(), OTHER_TICKET)
        v.timeout = 0.3
        with self.assertRaises(vandrel.VandrelTimeout) as caught:
            v.send("object", "position", 1, 3)
        v.timeout = 2.0
        self.assertIn("held by another producer", str(caught.exception))
        pid, ticket, since = self.claim(first)
        self.assertEqual((pid, ticket), (os.getpid(), OTHER_TICKET))
        self.assertAlmostEqual(since, ring.now_ms(), delta=2000)
        self.assertEqual([self.block[self.at(first + i)] for i in range(3)], [ring.EMPTY] * 3)
        self.set_claim(first, os.getpid(), OTHER_TICKET, since - ring.TAKE_BACK_MS)
        self.assertEqual(v.send("object", "position", 1, 4), 7.0)
        self.assertEqual(self.word(ring.READ_INDEX), first + 1)

    def test_a_claim_taken_back_loses_the_answer(self):
        def taken_back(index):
            # Another producer took the record back from a slow holder and
            # had its own command run there, the very same one: only the
            # claim tells.
            self.set_claim(index, DEAD, OTHER_TICKET)

        self.engine(before=taken_back)
        v = self.connect()
        with self.assertRaises(vandrel.ResultLostError) as caught:
            v.send("object", "position", 1, 2, 3)
        self.assertIn("was lost", str(caught.exception))
        # The claim is left as the other producer holds it.
        self.assertEqual(self.claim(0)[:2], (DEAD, OTHER_TICKET))

    def test_after_a_lost_answer_another_producers_record_is_left_alone(self):
        def lose_the_first(index):
            self.wait_posted(2)
            # Records 0 and 2 were taken back and posted into by another
            # producer meanwhile; 0 ran.
            for taken, name in ((0, b"other"), (2, b"theirs")):
                self.set_claim(taken, DEAD, OTHER_TICKET)
                self.set_name(taken, name)

        self.engine(before=lose_the_first, runs=1)
        v = self.connect()
        with self.assertRaises(vandrel.ResultLostError):
            v.send_many([("object", "position", 1, y) for y in range(3)])
        # Record 1 is where the engine looks next: left, and still held;
        # record 2 is not ours to withdraw.
        self.assertEqual((self.block[self.at(1)], self.claim(1)[0]), (OBJECT, os.getpid()))
        self.assertEqual((self.block[self.at(2)], self.name_of(2)), (OBJECT, b"theirs"))
        self.assertEqual(self.claim(2)[:2], (DEAD, OTHER_TICKET))

    # ---- giving up

    def test_a_command_the_engine_has_not_reached_is_withdrawn_on_timeout(self):
        # The engine idles on another producer's record before ours.
        self.put(0, 52, b"busy")
        v = self.connect(timeout=0.3)
        with self.assertRaises(vandrel.VandrelTimeout) as caught:
            v.send_many([("object", "position", 1, 2), ("object", "position", 1, 3)])
        self.assertIn("withdrawn, it will not run", str(caught.exception))
        for index in (1, 2):
            self.assertEqual((self.block[self.at(index)], self.name_of(index)), (ring.WITHDRAWN, b"position"))
            # Held until the engine has consumed it: nobody posts into it.
            self.assertEqual(self.claim(index)[0], os.getpid())
        self.engine()
        v.close()
        self.assertEqual([name for name, _ in self.ran], [b"busy"])
        self.assertTrue(self.no_claims())

    # ---- the engine stopping

    def test_a_stop_on_our_command(self):
        commands = [("object", "position", 1, 1), ("load", "nosuchmodel"),
                    ("object", "position", 1, 2), ("object", "position", 1, 3)]
        cases = [
            # keep_going, the positions run, the answers (None: it raises)
            (False, [1.0], None),
            (True, [1.0, 2.0, 3.0], [7.0, "load: nothing named nosuchmodel in the data folder", 7.0, 7.0]),
        ]
        first = 0

        def all_posted(index):
            # Every command is posted before the engine stops on the second.
            if index == first + 1:
                self.wait_posted(first + 3)

        self.engine(before=all_posted, fail={b"nosuchmodel"})
        for keep_going, ran, answers in cases:
            with self.subTest(keep_going=keep_going):
                first = self.word(ring.READ_INDEX)
                self.ran.clear()
                with self.connect() as v:
                    if keep_going:
                        got = v.send_many(commands, keep_going=True)
                        self.assertIsInstance(got[1], vandrel.Skipped)
                        got[1] = got[1].reason
                        self.assertEqual(got, answers)
                    else:
                        with self.assertRaises(vandrel.CommandStoppedError) as caught:
                            v.send_many(commands)
                        self.assertEqual(caught.exception.position, 1)
                        self.assertIn("load: nothing named nosuchmodel in the data folder",
                                      str(caught.exception))
                    self.assertEqual(self.word(ring.ENABLED), 1)
                    # The queue goes on for the next command, past the
                    # records of the failed list: none after the failure ran.
                    self.assertEqual(v.send("status", "cObject", 0), 7.0)
                self.assertEqual([numbers[1] for name, numbers in self.ran if name == b"position"], ran)
                self.assertNotIn(b"nosuchmodel", [name for name, _ in self.ran])
                self.assertTrue(self.no_claims())

    def test_a_stop_says_the_keyword_escaped(self):
        self.engine(fail={b"a\x01\\b\xc3\xa9"})
        v = self.connect(check=False)
        with self.assertRaises(vandrel.CommandStoppedError) as caught:
            v.send("flare", "a\x01\\b\xe9")
        self.assertEqual(str(caught.exception), r"flare: no keyword matches a\x01\x5Cb\xC3\xA9")

    def test_a_stop_on_another_producers_command(self):
        cases = [
            # what, the claim of the stuck record, skipped at once
            ("its holder gone", DEAD, 0, True),
            ("its live holder had 3 s", os.getpid(), ring.now_ms() - ring.TAKE_BACK_MS, True),
            ("a live holder", os.getpid(), 0, False),
            ("no claim: its holder unknown", 0, 0, False),
        ]
        self.engine(fail={b"nosuch"})
        for what, pid, since, at_once in cases:
            with self.subTest(what=what):
                first = self.word(ring.READ_INDEX)
                self.set_claim(first, pid, OTHER_TICKET, since)
                self.put(first, FLARE, b"nosuch")
                self.assertTrue(self.wait_for(lambda: self.word(ring.ENABLED) == 0))
                v = self.connect(timeout=2)  # well under the 3 s of a live holder
                if at_once:
                    # No error of ours: our command behind it is served.
                    self.assertEqual(v.send("object", "position", 1, 5), 7.0)
                    self.assertEqual(self.ran[-1][0], b"position")
                    # Its holder, should it come back, finds its claim gone.
                    self.assertEqual(self.claim(first), (0, 0, 0))
                    continue
                v.timeout = 0.3
                with self.assertRaises(vandrel.VandrelTimeout):
                    v.send("object", "position", 1, 6)
                v.timeout = 2.0
                # Still stopped, its clock started; ours behind it withdrawn.
                self.assertEqual((self.word(ring.ENABLED), self.block[self.at(first)]), (0, FLARE))
                self.assertAlmostEqual(self.claim(first)[2], ring.now_ms(), delta=2000)
                self.assertEqual(self.block[self.at(first + 1)], ring.WITHDRAWN)
                self.set_claim(first, pid, OTHER_TICKET, ring.now_ms() - ring.TAKE_BACK_MS)
                self.assertEqual(v.send("object", "position", 1, 7), 7.0)
                self.assertEqual(self.ran[-1], (b"position", (1.0, 7.0, 0.0, 0.0, 0.0)))
                self.assertNotIn((b"position", (1.0, 6.0, 0.0, 0.0, 0.0)), self.ran)

    # ---- answers and arguments

    def test_handles_come_back_as_ints(self):
        self.engine(answer=259.0)
        v = self.connect()
        answers = v.send_many([("load", "cube"), ("new", "cLight", -1), ("status", "cObject", 0),
                               ("delete", "cLight", 0)])
        self.assertEqual(answers, [259, 259, 259.0, 259.0])
        self.assertEqual([type(a) for a in answers], [int, int, float, float])

    def test_nan_arguments_come_back_as_posted(self):
        self.engine(answer=7.0)
        v = self.connect()
        self.assertEqual(v.send("object", "position", 1, math.nan), 7.0)
        self.assertEqual(v.send_many([("object", "position", 1, 0, -math.nan), "object position 1 nan 0x10"]),
                         [7.0, 7.0])

    # ---- the connection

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
