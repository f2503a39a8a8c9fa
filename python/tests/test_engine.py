"""The Python client against a real engine drawing off screen: answers,
pipelining, another producer posting meanwhile, keywords refused before
posting, a failed command raising or kept going past while the queue goes
on, timeouts, an engine that goes away, and the example script."""

import math
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import vandrel
from engine import Engine, program

# The demonstration holds objects 0 .. 258: a floor, two walls, 256 cubes.
FIRST_FREE_OBJECT = 259


class SharedEngineTest(unittest.TestCase):
    """One demonstration engine for the tests that leave its queue running."""

    @classmethod
    def setUpClass(cls):
        # Drains as fast as the tiny window draws: a claimed record keeps
        # its answer from other producers however many drains pass.
        cls.engine = Engine("pyshared")

    @classmethod
    def tearDownClass(cls):
        cls.engine.stop()

    def connect(self, **options):
        return vandrel.connect(self.engine.name, timeout=20, **options)

    def test_answers_and_names_as_variables(self):
        with self.connect() as v:
            # Handles from load and new are ints, every other answer a float.
            cube = v.send("load", "cube")
            self.assertGreaterEqual(cube, FIRST_FREE_OBJECT)
            self.assertIs(type(cube), int)
            self.assertEqual(v.send("object", "position", cube, 0, 100, 2.7), 0.0)
            height = v.send("status", "cObjPY", cube)
            self.assertEqual((height, type(height)), (100.0, float))
            self.assertEqual(v.send("status", "cObjPZ", cube), -2.0)  # z stored negated
            light = v.send("new", "cLight", -1)
            self.assertIs(type(light), int)
            self.assertEqual(v.send("status", "cLight", light), 0.0)
            v.send("light", "active", light, 1)
            self.assertEqual(v.send("status", "cLight", light), 1.0)
            deleted = v.send("delete", "cLight", light)
            self.assertEqual((deleted, type(deleted)), (1.0, float))
            v.wait(2)

    def test_pipelined_answers_come_in_order(self):
        for in_flight in (50, 7, 1):
            with self.subTest(in_flight=in_flight), self.connect(in_flight=in_flight) as v:
                cube = v.send("load", "cube")
                commands = []
                for y in range(150):
                    commands.append(("object", "position", cube, 0, y, 0))
                    commands.append(f"status cObjPY {cube:g}")
                answers = v.send_many(commands)
                self.assertEqual(answers[0::2], [0.0] * 150)
                self.assertEqual(answers[1::2], [float(y) for y in range(150)])

    def test_another_producer_posts_meanwhile(self):
        with self.connect() as v:
            cube = v.send("load", "cube")
            v.send("object", "position", cube, 0, 42, 0)
            with tempfile.NamedTemporaryFile("w", suffix=".vcmd") as script:
                script.write("status cObjPY 0\n" * 400)
                script.flush()
                other = subprocess.Popen(
                    [program("vandrel-cmd"), "-q", self.engine.name, "-t", "20", "-f", script.name],
                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                mine = v.send_many([("status", "cObjPY", cube)] * 400)
                out, err = other.communicate(timeout=60)
            self.assertEqual(other.returncode, 0, err)
            self.assertEqual(mine, [42.0] * 400)
            self.assertEqual(len(out.split()), 400)

    def test_unknown_keyword_is_refused_before_posting(self):
        with self.connect() as v:
            cube = v.send("load", "cube")
            v.send("object", "position", cube, 0, 5, 0)
            with self.assertRaises(vandrel.UnknownKeywordError) as caught:
                # The good commands before the mistake are not posted either.
                v.send_many([("object", "position", cube, 0, 6, 0),
                             ("object", "positoin", cube, 0, 7, 0)])
            self.assertIn('no keyword of object matches "positoin"; did you mean position?',
                          str(caught.exception))
            self.assertEqual(v.send("status", "cObjPY", cube), 5.0)
        self.assertNotIn("positoin", self.engine.said())

    def test_keep_going_past_a_missing_model(self):
        with self.connect() as v:
            cube = v.send("load", "cube")
            answers = v.send_many([
                ("object", "position", cube, 0, 9, 0),
                ("load", "nosuchmodel"),
                ("object", "positoin", cube, 0, 10, 0),  # refused, never posted
                ("status", "cObjPY", cube),
            ], keep_going=True)
            self.assertEqual(answers[0], 0.0)
            self.assertIsInstance(answers[1], vandrel.Skipped)
            self.assertIn("load: nothing named nosuchmodel in the data folder", answers[1].reason)
            self.assertIsInstance(answers[2], vandrel.Skipped)
            self.assertIn("did you mean position?", answers[2].reason)
            self.assertEqual(answers[3], 9.0)
            # The queue drains on, for everyone.
            self.assertEqual(v.send("status", "cObjPY", cube), 9.0)
            self.assertIsInstance(v.send("load", "nosuchmodel", keep_going=True), vandrel.Skipped)

    def test_closed_client_says_so(self):
        v = self.connect()
        with v:
            pass
        with self.assertRaises(vandrel.VandrelError):
            v.send("status", "cObject", 0)


class EngineOfItsOwnTest(unittest.TestCase):
    """Tests that stop, freeze or end their engine."""

    def setUp(self):
        self.engine = Engine("pyown")

    def tearDown(self):
        self.engine.stop()

    def test_a_failed_command_raises_and_the_queue_goes_on(self):
        with vandrel.connect(self.engine.name, timeout=20) as v:
            cube = v.send("load", "cube")
            with self.assertRaises(vandrel.CommandStoppedError) as caught:
                v.send_many([("object", "position", cube, 0, 3, 0), ("load", "nosuchmodel"),
                             ("object", "position", cube, 0, 4, 0)])
            self.assertEqual(caught.exception.position, 1)
            self.assertIn("load: nothing named nosuchmodel in the data folder", str(caught.exception))
            # Enabled by the client as it raised, not 3 s later by the next.
            with open(vandrel.ring.shm_file(self.engine.name), "rb") as queue:
                queue.seek(vandrel.ring.ENABLED)
                self.assertEqual(queue.read(4), b"\1\0\0\0")
        # Another connection is served, and the command after the failed
        # one never ran.
        with vandrel.connect(self.engine.name, timeout=20) as w:
            self.assertEqual(w.send("status", "cObjPY", cube), 3.0)
        self.assertIn("unrecognized command: <nosuchmodel>", self.engine.said())

    def test_a_frozen_engine_times_out_and_later_commands_are_withdrawn(self):
        with vandrel.connect(self.engine.name, timeout=20) as v:
            cube = v.send("load", "cube")
            v.send("object", "position", cube, 0, 1, 0)
        self.engine.signal(signal.SIGSTOP)
        try:
            with vandrel.connect(self.engine.name, timeout=0.5) as v:
                started = time.monotonic()
                with self.assertRaises(vandrel.VandrelTimeout) as caught:
                    v.send_many([("object", "position", cube, 0, 2, 0),
                                 ("object", "position", cube, 0, 3, 0)])
                self.assertLess(time.monotonic() - started, 10)
            # The first is where the engine looks next: without a
            # compare-and-swap it cannot be taken back safely.
            self.assertIn("it may still run", str(caught.exception))
        finally:
            self.engine.signal(signal.SIGCONT)
        with vandrel.connect(self.engine.name, timeout=20) as v:
            v.wait(3)
            # The first ran once the engine went on; the second never did.
            self.assertEqual(v.send("status", "cObjPY", cube), 2.0)

    def test_an_engine_gone_is_an_error_not_a_hang(self):
        self.addCleanup(remove_if_there, vandrel.ring.shm_file(self.engine.name))
        with vandrel.connect(self.engine.name, timeout=30) as v:
            v.send("status", "cObject", 0)
            self.engine.signal(signal.SIGKILL)
            self.engine.process.wait(30)
            started = time.monotonic()
            with self.assertRaises(vandrel.NoEngineError) as caught:
                v.send_many([("status", "cObject", 0)] * 10)
            self.assertLess(time.monotonic() - started, 10)
            self.assertIn("has exited", str(caught.exception))
        # Its name is left behind, and the next connection says whose it was.
        with self.assertRaises(vandrel.NoEngineError) as caught:
            vandrel.connect(self.engine.name)
        self.assertIn("has gone", str(caught.exception))

    def test_the_orbit_example_runs(self):
        here = os.path.dirname(os.path.abspath(__file__))
        example = os.path.join(here, "..", "..", "examples", "python", "orbit.py")
        env = dict(os.environ, PYTHONPATH=os.path.dirname(here))
        run = subprocess.run([sys.executable, example, self.engine.name], env=env,
                             capture_output=True, text=True, timeout=120)
        self.assertEqual(run.returncode, 0, run.stderr)
        # "camera at X Z": the last step of the circle round the cube.
        words = run.stdout.split()
        self.assertEqual(words[:2], ["camera", "at"], run.stdout)
        self.assertAlmostEqual(math.hypot(float(words[2]), float(words[3])), 900, delta=1)


def remove_if_there(path):
    try:
        os.unlink(path)
    except FileNotFoundError:
        pass


if __name__ == "__main__":
    unittest.main()
