"""The command queue through real processes: many producers of both clients
posting at once, producers killed or stopped mid-window, a missing asset
from every client path, and the prompt on a terminal. Each group starts an
engine of its own, drawing off screen.

CTest runs one group a test (tests/queue_load_tests.cmake); by hand:
    VANDREL_BIN=build/bin PYTHONPATH=python:python/tests \\
        python3 tests/queue_load_test.py -v [ProducersTest]
The same file is the Python producer:
    queue_load_test.py produce NAME WINDOW SCRIPT [keep-going]"""

import contextlib
import fcntl
import json
import mmap
import os
import re
import select
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest

import vandrel

import engine  # python/tests: an engine drawing off screen

# The documented layout of the queue block: a word and the claims.
ENABLED = 4408
CLAIMS = 4424
RECORDS = 100
CLAIM_SIZE = 16

# Rounds of three commands a loaded producer posts: seconds in either build.
ROUNDS = 200
# Deadlines against hangs only: a command may wait behind a stopped
# producer's answers and a loaded sanitizer engine.
COMMAND_SECONDS = 30
RUN_SECONDS = 300
WINDOWS = (1, 7, 50)
MISSING = "load: nothing named nosuchmodel in the data folder"
SKIPPED = "skipped"


def bin_path(name):
    return os.path.join(os.environ.get("VANDREL_BIN", ""), name)


# ---- the Python producer, a process of its own


def produce(name, window, path, keep_going):
    """Runs a producer's script: its first line loads the cube that "$cube"
    names later. Prints the answers as JSON, and the error that ended it."""
    with open(path) as f:
        lines = [line for line in f.read().splitlines() if line and not line.startswith("#")]
    assert lines[0] == "cube = load cube", lines[0]
    answers, error = [], None
    try:
        with vandrel.connect(name, timeout=COMMAND_SECONDS, in_flight=window) as v:
            cube = v.send("load", "cube")
            answers.append(cube)
            rest = [line.replace("$cube", str(int(cube))) for line in lines[1:]]
            answers += v.send_many(rest, keep_going=keep_going)
    except vandrel.VandrelError as e:
        error = f"{type(e).__name__}: {e}"
    shown = [SKIPPED if isinstance(a, vandrel.Skipped) else a for a in answers]
    print(json.dumps({"answers": shown, "error": error}), flush=True)
    return 0 if error is None else 3


# ---- engines and the queue block


def start_engine(prefix, *options):
    e = engine.Engine(prefix, *options)
    e.block_path = f"/dev/shm/vandrel-{e.name}"
    return e


def stop_engine(e):
    """Stops the engine; its name goes with it, or is removed here when it
    died. Answers what went wrong with the engine itself, or None."""
    crashed = e.process.poll()
    said = e.said()
    e.stop()
    try:
        os.unlink(e.block_path)
    except FileNotFoundError:
        pass
    if crashed is not None:
        return f"the engine had exited with status {crashed}: {said}"
    if e.process.returncode != 0:
        return f"the engine ended with status {e.process.returncode}: {said}"
    return None


class Block:
    """A read-only view of a queue block, to watch claims and words."""

    def __init__(self, path):
        self.file = open(path, "rb")
        self.map = mmap.mmap(self.file.fileno(), 0, prot=mmap.PROT_READ)

    def word(self, offset):
        return struct.unpack_from("<I", self.map, offset)[0]

    def claims_of(self, pid):
        return sum(1 for i in range(RECORDS)
                   if struct.unpack_from("<I", self.map, CLAIMS + CLAIM_SIZE * i)[0] == pid)

    @contextlib.contextmanager
    def producers_lock(self):
        deadline = time.monotonic() + COMMAND_SECONDS
        while True:
            try:
                fcntl.flock(self.file, fcntl.LOCK_EX | fcntl.LOCK_NB)
                break
            except BlockingIOError:
                if time.monotonic() > deadline:
                    raise AssertionError("a producer kept the producers' lock") from None
                time.sleep(0.001)
        try:
            yield
        finally:
            fcntl.flock(self.file, fcntl.LOCK_UN)

    def close(self):
        self.map.close()
        self.file.close()


def stop_process(process, block):
    """SIGSTOP outside the producers' lock: a producer stopped holding it
    keeps every other out until it is continued, which no claim can help."""
    with block.producers_lock():
        process.send_signal(signal.SIGSTOP)
        while True:
            with open(f"/proc/{process.pid}/stat") as f:
                if f.read().rsplit(")", 1)[1].split()[0] == "T":
                    break
            time.sleep(0.001)


def one_command(e, *words):
    """vandrel-cmd posting one command: (status, standard output, error)."""
    run = subprocess.run([bin_path("vandrel-cmd"), "-q", e.name, "-t", str(COMMAND_SECONDS), *words],
                         capture_output=True, text=True, timeout=RUN_SECONDS)
    return run.returncode, run.stdout, run.stderr


def python_command(e, *command):
    with vandrel.connect(e.name, timeout=COMMAND_SECONDS) as v:
        return v.send(*command)


# ---- producers


class Producer:
    """One producer process: vandrel-cmd -f or this file's produce(), with
    its own cube. Every answer is known beforehand: a position unique to the
    producer and the round, read back; and "scene spincam", which turns the
    camera a degree, so that a command run twice shows in the total."""

    def __init__(self, number, client, window, folder, rounds=ROUNDS, spin=True, mistake=False):
        assert rounds < 10000
        self.label = f"producer {number} ({client}, window {window}{', a missing asset' * mistake})"
        self.client, self.window, self.mistake = client, window, mistake
        self.spins = rounds if spin else 0
        self.lines = [("cube = load cube", None)]
        for r in range(rounds):
            y = 10000 * (number + 1) + r
            self.lines += [(f"object position $cube 0 {y} 0", 0), ("status cObjPY $cube", y)]
            self.height = y
            if spin:
                self.lines.append(("scene spincam 1 0", 0))
            if mistake and r == rounds // 2:
                self.lines.append(("load nosuchmodel", SKIPPED))
        self.script = os.path.join(folder, f"producer{number}.vcmd")
        with open(self.script, "w") as f:
            f.write("".join(line + "\n" for line, _ in self.lines))
        self.out = os.path.join(folder, f"producer{number}.out")
        self.err = os.path.join(folder, f"producer{number}.err")
        self.process = None
        self.cube = None

    def start(self, e):
        if self.client == "vandrel-cmd":
            argv = [bin_path("vandrel-cmd"), "-q", e.name, "-t", str(COMMAND_SECONDS), "-j", str(self.window)]
            argv += ["--keep-going"] * self.mistake + ["-f", self.script]
        else:
            argv = [sys.executable, os.path.abspath(__file__), "produce", e.name, str(self.window),
                    self.script]
            argv += ["keep-going"] * self.mistake
        with open(self.out, "w") as out, open(self.err, "w") as err:
            self.process = subprocess.Popen(argv, stdout=out, stderr=err)

    def wait(self):
        try:
            return self.process.wait(RUN_SECONDS)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            return None

    def said(self):
        with open(self.out) as out, open(self.err) as err:
            return out.read(), err.read()

    def answers(self):
        """The answers printed, and the error that ended the producer."""
        out, err = self.said()
        if self.client == "vandrel-cmd":
            return [float(a) for a in out.split()], err.strip() or None
        try:
            said = json.loads(out)
        except ValueError:
            return [], f"no answers: {err.strip()}"
        return said["answers"], said["error"]

    def expected(self):
        # vandrel-cmd prints nothing for the line it skipped.
        return [a for _, a in self.lines if not (a == SKIPPED and self.client == "vandrel-cmd")]

    def check(self):
        """(wrong answers, lost answers, what went wrong) of a finished run;
        sets the cube's index."""
        got, error = self.answers()
        want = self.expected()
        lines = [line for line, a in self.lines if not (a == SKIPPED and self.client == "vandrel-cmd")]
        wrong, problems = 0, []
        for i, (line, w, g) in enumerate(zip(lines, want, got)):
            if w is None:
                ok = isinstance(g, (int, float)) and g == int(g) and 0 <= g < 999
                self.cube = int(g) if ok else None
            else:
                ok = g == w
            if not ok:
                wrong += 1
                if len(problems) < 5:
                    problems.append(f"{self.label}: command {i + 1} <{line}> answered {g!r}, not {w!r}")
        wrong += max(0, len(got) - len(want))
        return wrong, max(0, len(want) - len(got)), problems, error


def finish(producers):
    """Waits for the producers and checks every answer of each: (wrong,
    lost, commands, what went wrong)."""
    wrong = lost = 0
    problems = []
    for p in producers:
        status = p.wait()
        w, l, said, error = p.check()
        wrong, lost = wrong + w, lost + l
        problems += said
        # vandrel-cmd keeping going past a missing asset ends with status 1.
        if status != (1 if p.mistake and p.client == "vandrel-cmd" else 0) or p.client == "python" and error:
            problems.append(f"{p.label}: status {status}, {error or p.said()[1].strip()}")
    cubes = [p.cube for p in producers]
    if None not in cubes and len(set(cubes)) != len(cubes):
        problems.append(f"two producers were answered the same cube: {cubes}")
    return wrong, lost, sum(len(p.expected()) for p in producers), problems


def spin_total(e):
    """The camera's turn since "scene setspin 0 0", in degrees."""
    return -python_command(e, "status", "cCamRY")


# ---- the tests


class EngineTest(unittest.TestCase):
    """One engine for the class; it must outlive the tests unharmed."""

    prefix = "qload"
    options = ()

    @classmethod
    def setUpClass(cls):
        cls.engine = start_engine(cls.prefix, *cls.options)
        cls.folder = tempfile.TemporaryDirectory()

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()
        fault = stop_engine(cls.engine)
        if fault:
            raise AssertionError(fault)


class ProducersTest(EngineTest):
    prefix = "qload"

    def test_sixteen_producers_of_both_clients_lose_no_answer(self):
        python_command(self.engine, "scene", "setspin", 0, 0)
        # Both clients with each window; two producers keep going past a
        # missing asset in the middle of the crowd.
        producers = [Producer(n, ("vandrel-cmd", "python")[n % 2], WINDOWS[n % 3], self.folder.name,
                              mistake=n in (4, 9)) for n in range(16)]
        started = time.monotonic()
        for p in producers:
            p.start(self.engine)
        wrong, lost, commands, problems = finish(producers)
        seconds = time.monotonic() - started
        spins = spin_total(self.engine)
        pythons = sum(p.client == "python" for p in producers)
        print(f"\nqueue load: {len(producers)} producers ({len(producers) - pythons} vandrel-cmd, "
              f"{pythons} Python; windows {', '.join(map(str, WINDOWS))}), {commands} commands, "
              f"wrong answers {wrong}, lost {lost}, {seconds:.1f} s", file=sys.stderr)
        self.assertFalse(problems, "\n".join(problems))
        self.assertEqual((wrong, lost), (0, 0))
        self.assertEqual(spins, sum(p.spins for p in producers), "a turn of the camera ran twice or never")
        # The last position each producer set is its cube's: nothing ran late.
        for p in producers:
            self.assertEqual(python_command(self.engine, "status", "cObjPY", p.cube), p.height, p.label)


class DeadProducersTest(EngineTest):
    """A producer killed or stopped with its window full while others post.
    The drains are spaced so that the window surely is full."""

    prefix = "qdead"
    options = ("--drain-ms", "10")

    # name, client, signal: a killed producer's claims are free as soon as
    # it has gone; a stopped one's 3 s after another producer first needs
    # one, all together, and once continued it says its answers were lost
    # and prints no wrong one.
    CASES = [
        ("vandrel-cmd killed", "vandrel-cmd", signal.SIGKILL),
        ("Python killed", "python", signal.SIGKILL),
        ("vandrel-cmd stopped", "vandrel-cmd", signal.SIGSTOP),
        ("Python stopped", "python", signal.SIGSTOP),
    ]

    def test_a_dead_producers_claims_come_back(self):
        figures = []
        for number, (name, client, sig) in enumerate(self.CASES):
            with self.subTest(name):
                figures.append((name, *self.victim_case(number, client, sig)))
        for name, held, back, served in figures:
            print(f"\n{name} holding {held} claims: a fresh client served after {served:.2f} s, "
                  f"every claim back after {back:.2f} s", file=sys.stderr, end="")
        print(file=sys.stderr)

    def victim_case(self, number, client, sig):
        e = self.engine
        folder = tempfile.mkdtemp(dir=self.folder.name)
        python_command(e, "scene", "setspin", 0, 0)
        victim = Producer(100 + number, client, 50, folder, rounds=3000, spin=False)
        kinds = [("vandrel-cmd", 1), ("python", 7), ("vandrel-cmd", 50), ("python", 50)]
        others = [Producer(n, c, w, folder, rounds=100) for n, (c, w) in enumerate(kinds)]
        block = Block(e.block_path)
        try:
            victim.start(e)
            for p in others:
                p.start(e)
            # Mid-window: many of its commands posted and not yet read.
            deadline = time.monotonic() + RUN_SECONDS
            while (held := block.claims_of(victim.process.pid)) < 25:
                self.assertIsNone(victim.process.poll(), "the victim ended before its window filled")
                self.assertLess(time.monotonic(), deadline, "the victim never filled its window")
                time.sleep(0.001)
            if sig == signal.SIGSTOP:
                stop_process(victim.process, block)
            else:
                victim.process.send_signal(sig)
            gone = time.monotonic()
            if sig == signal.SIGKILL:
                victim.process.wait()  # a zombie still counts as alive
            # A fresh client posts until no claim names the victim.
            served = None
            with vandrel.connect(e.name, timeout=COMMAND_SECONDS) as probe:
                while block.claims_of(victim.process.pid):
                    self.assertLess(time.monotonic() - gone, RUN_SECONDS,
                                    "the victim's claims never came back")
                    self.assertEqual(probe.send_many([("status", "cObject", 0)] * 10), [1.0] * 10)
                    served = served or time.monotonic() - gone
            back = time.monotonic() - gone
            if sig == signal.SIGSTOP:
                victim.process.send_signal(signal.SIGCONT)
            wrong, lost, _, problems = finish(others)
            self.assertFalse(problems, "\n".join(problems))
            self.assertEqual((wrong, lost), (0, 0))
            self.assertEqual(spin_total(e), sum(p.spins for p in others))
            if sig == signal.SIGSTOP:
                self.check_resumed(victim)
            return held, back, served if served is not None else back
        finally:
            block.close()
            for p in [victim] + others:
                if p.process and p.process.poll() is None:
                    p.process.send_signal(signal.SIGCONT)
                    p.process.kill()
                    p.process.wait()

    def check_resumed(self, victim):
        """Once continued, the stopped producer finds its answers taken:
        it says so and ends, and no answer it printed is wrong."""
        status = victim.wait()
        wrong, _, problems, error = victim.check()
        self.assertEqual(wrong, 0, "\n".join(problems))
        self.assertEqual(status, 3, f"{victim.label}: {error}")
        self.assertIn("lost", error or "", victim.label)


class MissingAssetTest(EngineTest):
    """A missing asset from each client path. The client that posted it
    leaves the queue enabled, a script without keep-going runs none of its
    later lines, and another client's command is served next."""

    prefix = "qmiss"
    AFTER = ["object position {cube} 0 222 0"] * 20 + ["status cObjPY {cube}"]
    SCRIPT = ["object position {cube} 0 111 0", "load nosuchmodel"] + AFTER
    KEPT = [0.0, SKIPPED] + [0.0] * 20 + [222.0]

    # name, how it is posted, keep going; the height of the cube after it
    # (7 before it, 111 once the line before the missing asset ran, 222
    # once the lines after it ran).
    CASES = [
        ("vandrel-cmd one command", "one", False, 7),
        ("vandrel-cmd -f", "script", False, 111),
        ("vandrel-cmd -f --keep-going", "script", True, 222),
        ("Python send", "send", False, 7),
        ("Python send, keep_going", "send", True, 7),
        ("Python send_many", "send_many", False, 111),
        ("Python send_many, keep_going", "send_many", True, 222),
    ]

    def test_a_missing_asset_from_each_client_path(self):
        for name, how, keep_going, height in self.CASES:
            with self.subTest(name):
                try:
                    self.missing_asset_case(how, keep_going, height)
                finally:
                    self.restart_when_stopped()

    def missing_asset_case(self, how, keep_going, height):
        python_command(self.engine, "object", "position", self.cube, 0, 7, 0)
        getattr(self, f"post_{how}")(keep_going)
        self.assertEqual(self.enabled(), 1, "the client left the queue stopped")
        # Another client: Python after vandrel-cmd, and the other way round.
        if how in ("one", "script"):
            y = python_command(self.engine, "status", "cObjPY", self.cube)
        else:
            status, out, err = one_command(self.engine, "status", "cObjPY", str(self.cube))
            self.assertEqual(status, 0, err)
            y = float(out)
        self.assertEqual(y, height)

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.cube = int(python_command(cls.engine, "load", "cube"))

    def enabled(self):
        block = Block(self.engine.block_path)
        try:
            return block.word(ENABLED)
        finally:
            block.close()

    def restart_when_stopped(self):
        """A case that left the queue stopped would fail the ones after it."""
        if self.engine.process.poll() is None and self.enabled() == 1:
            return
        stop_engine(self.engine)
        type(self).engine = start_engine(self.prefix)
        type(self).cube = int(python_command(self.engine, "load", "cube"))

    def lines(self):
        return [line.format(cube=self.cube) for line in self.SCRIPT]

    def post_one(self, keep_going):
        status, out, err = one_command(self.engine, "load", "nosuchmodel")
        self.assertEqual((status, out), (1, ""), err)
        self.assertIn(MISSING, err)

    def post_script(self, keep_going):
        path = os.path.join(self.folder.name, "missing.vcmd")
        with open(path, "w") as f:
            f.write("\n".join(self.lines()) + "\n")
        status, out, err = one_command(self.engine, *["--keep-going"] * keep_going, "-f", path)
        self.assertEqual(status, 1, err)
        self.assertIn(f"{path}:2: {MISSING}", err)
        want = [a for a in self.KEPT if a != SKIPPED] if keep_going else [0.0]
        self.assertEqual([float(a) for a in out.split()], want, err)

    def post_send(self, keep_going):
        with vandrel.connect(self.engine.name, timeout=COMMAND_SECONDS) as v:
            if keep_going:
                skipped = v.send("load", "nosuchmodel", keep_going=True)
                self.assertIsInstance(skipped, vandrel.Skipped)
                self.assertIn(MISSING, skipped.reason)
                return
            with self.assertRaises(vandrel.CommandStoppedError) as caught:
                v.send("load", "nosuchmodel")
            self.assertIn(MISSING, str(caught.exception))

    def post_send_many(self, keep_going):
        with vandrel.connect(self.engine.name, timeout=COMMAND_SECONDS) as v:
            if keep_going:
                answers = v.send_many(self.lines(), keep_going=True)
                shown = [SKIPPED if isinstance(a, vandrel.Skipped) else a for a in answers]
                self.assertEqual(shown, self.KEPT)
                self.assertIn(MISSING, answers[1].reason)
                return
            with self.assertRaises(vandrel.CommandStoppedError) as caught:
                v.send_many(self.lines())
            self.assertEqual(caught.exception.position, 1)
            self.assertIn(MISSING, str(caught.exception))


class Terminal:
    """A program on a pseudo-terminal: lines typed, output read as it comes."""

    def __init__(self, argv):
        self.master, slave = os.openpty()
        self.process = subprocess.Popen(argv, stdin=slave, stdout=slave, stderr=slave,
                                        start_new_session=True)
        os.close(slave)
        self.seen = b""

    def read(self, seconds):
        ready, _, _ = select.select([self.master], [], [], seconds)
        if ready:
            try:
                self.seen += os.read(self.master, 4096)
            except OSError:  # the program has gone and its side is closed
                return False
        return bool(ready)

    def type(self, line):
        os.write(self.master, line.encode() + b"\n")

    def until(self, pattern, since, seconds):
        """Waits for the pattern in what was printed after offset since."""
        deadline = time.monotonic() + seconds
        while not re.search(pattern, self.seen[since:].decode("utf-8", "replace")):
            left = deadline - time.monotonic()
            if left <= 0 or (not self.read(min(left, 0.1)) and self.process.poll() is not None):
                return False
        return True

    def prompt(self, since, seconds):
        """Waits for the prompt after offset since and for the line editor
        to have the terminal: until then the terminal's own line rules take
        what is typed, and an end of input is lost."""
        deadline = time.monotonic() + seconds
        if not self.until(r"> $", since, seconds):
            return False
        while termios.tcgetattr(self.master)[3] & termios.ICANON:
            if time.monotonic() > deadline or self.process.poll() is not None:
                return False
            time.sleep(0.001)
        return True

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        os.close(self.master)


class PromptTest(EngineTest):
    prefix = "qtty"

    def test_the_prompt_answers_each_line_before_the_next(self):
        e = self.engine
        cube = int(python_command(e, "load", "cube"))
        python_command(e, "object", "position", cube, 0, 4321, 0)
        tty = Terminal([bin_path("vandrel-cmd"), "-q", e.name, "-t", str(COMMAND_SECONDS)])
        try:
            since = 0
            # line typed, what must be printed before the next line, and what
            # another client does first
            steps = [
                (f"status cObjPY {cube}", r"\b4321\b", None),
                ("load nosuchmodel", re.escape(MISSING), None),
                (f"status cObjPY {cube}", r"\b8765\b", ("object", "position", cube, 0, 8765, 0)),
                # A name: the line using it waits for the answer that sets it.
                ("c = load cube", r"(?m)^\d+\r?$", None),
                ("object position $c 0 5555 0", r"(?m)^0\r?$", None),
                ("status cObjPY $c", r"\b5555\b", None),
            ]
            for line, answer, before in steps:
                if before:
                    python_command(e, *before)
                self.assertTrue(tty.prompt(since, COMMAND_SECONDS), "no prompt")
                since = len(tty.seen)
                tty.type(line)
                self.assertTrue(tty.until(answer, since, COMMAND_SECONDS),
                                f"<{line}>: no answer before the next line; the terminal showed "
                                f"{tty.seen[since:].decode('utf-8', 'replace')!r}")
            self.assertTrue(tty.prompt(since, COMMAND_SECONDS), "no prompt")
            os.write(tty.master, b"\x04")  # end of input
            deadline = time.monotonic() + COMMAND_SECONDS
            while tty.process.poll() is None and time.monotonic() < deadline:
                tty.read(0.1)
            self.assertEqual(tty.process.poll(), 0, "the prompt did not end at the end of input")
        finally:
            tty.close()
        self.assertEqual(python_command(e, "status", "cObjPY", cube), 8765)


if __name__ == "__main__":
    if sys.argv[1:2] == ["produce"]:
        name, window, path = sys.argv[2:5]
        sys.exit(produce(name, int(window), path, sys.argv[5:6] == ["keep-going"]))
    unittest.main()
