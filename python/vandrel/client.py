"""Posting commands and collecting their answers, as vandrel-cmd does: many
in flight at once (never further than half the ring ahead of the engine),
answers in the order of the commands, a command the engine stops on named,
or skipped when the caller keeps going."""

import collections
import time

from .commands import make_command
from .errors import (
    CommandStoppedError,
    NoEngineError,
    ResultLostError,
    VandrelError,
    VandrelTimeout,
)
from . import ring

DEFAULT_TIMEOUT = 5.0
MAX_IN_FLIGHT = ring.POST_WITHIN
# A producer that keeps going skips the command the engine stopped on at
# once; a stop on another producer's command is final after this long.
FOREIGN_STOP_GRACE = 0.25
LOCK_SLICE_MS = 10
SLEEP = 0.001


class Skipped:
    """Stands in the list of answers for a command that was not run and was
    skipped (keep_going): refused before posting, or stopped on by the
    engine. False in a test; reason says why."""

    def __init__(self, command, reason):
        self.command = command
        self.reason = reason

    def __bool__(self):
        return False

    def __repr__(self):
        return f"Skipped({self.command!r}: {self.reason})"


class _Posted:
    __slots__ = ("index", "command", "position", "deadline")

    def __init__(self, index, command, position, deadline):
        self.index = index
        self.command = command
        self.position = position
        self.deadline = deadline


def _shown(name):
    """A keyword as it may be printed: any producer can write any bytes into
    a record, so all but printable ASCII (and the backslash) is \\xHH."""
    return "".join(chr(c) if 0x20 <= c < 0x7F and c != 0x5C else f"\\x{c:02X}" for c in name)


def _why_it_stopped(command):
    """What a command the engine stopped on got wrong, in words that fit it."""
    name = _shown(command.name)
    word = command.word()
    if word == "load":
        if command.name.startswith(b"/") or b".." in command.name:
            return f"load: {name} leaves the data folder"
        return f"load: nothing named {name} in the data folder"
    if word == "skybox":
        return (f"skybox: no keyword matches {name}, and no sky box faces {name}_top ... "
                f"{name}_front are in the data folder")
    return f"{word}: no keyword matches {name}"


class Client:
    """A connection to the engine serving queue name. Use connect()."""

    def __init__(self, name="default", timeout=DEFAULT_TIMEOUT, in_flight=MAX_IN_FLIGHT,
                 check=True):
        if not timeout > 0:
            raise ValueError("timeout must be above 0 seconds")
        if not 1 <= in_flight <= MAX_IN_FLIGHT:
            raise ValueError(f"in_flight must be 1 to {MAX_IN_FLIGHT}")
        self.timeout = float(timeout)
        self.in_flight = int(in_flight)
        self.check = check
        self._stop_since = 0.0
        self._queue = ring.SharedQueue(name)
        self.name = name

    # ---- the public side

    def send(self, category, keyword, *numbers, keep_going=False):
        """Posts one command, waits until the engine has run it and answers
        its result (a float). With keep_going a command the engine stops on
        answers a Skipped instead of raising CommandStoppedError."""
        return self.send_many([(category, keyword) + numbers], keep_going=keep_going)[0]

    def send_many(self, commands, keep_going=False):
        """Posts the commands, up to in_flight at a time, and answers their
        results in the same order. Every command is checked before the first
        is posted: a bad one raises (with keep_going it is skipped). The
        engine stopping on one raises CommandStoppedError after the ones
        before it ran, and withdraws the ones after it; with keep_going it
        is skipped, a Skipped stands in its place and the queue goes on."""
        made = []
        for command in commands:
            try:
                made.append(make_command(command, self.check))
            except VandrelError as error:
                if not keep_going:
                    raise
                made.append(Skipped(command, str(error)))
        return self._run(made, keep_going)

    def wait(self, drains=1):
        """Waits until the engine has drained its queue drains more times
        (rendered frames, as a script's "wait N"). The timeout counts from
        the last drain seen."""
        start = None
        changed = time.monotonic()
        while True:
            # The engine first: a closed connection or a queue cut short
            # must not be read.
            if self._engine_stopped() and self._stop_is_final():
                raise CommandStoppedError(self._say_stop())
            now = self._queue.word(ring.DRAINS)
            if start is None:
                start = last = now
            if (now - start) % 2**32 >= drains:
                return
            if now != last:
                last, changed = now, time.monotonic()
            elif time.monotonic() - changed >= self.timeout:
                raise VandrelTimeout(f"timed out: the engine drained nothing for {self.timeout:g} s")
            time.sleep(SLEEP)

    def close(self):
        self._queue.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # ---- the engine's side, as seen while waiting

    def _engine_stopped(self):
        """False while the engine drains; True while its queue is stopped on
        a command. Raises NoEngineError once it has gone or lost its queue."""
        q = self._queue
        if q.map is None:
            raise VandrelError("the connection is closed")
        if q.check_lost():
            raise NoEngineError(f"command queue {q.path} was cut short by another process")
        owner = q.word(ring.OWNER_PID)
        if not ring.process_alive(owner):
            raise NoEngineError(f"the engine (process {owner}) has exited")
        if q.word(ring.ENABLED) != 0 or q.category(q.read_index()) == ring.EMPTY:
            self._stop_since = 0.0
            return False
        if self._stop_since == 0.0:
            self._stop_since = time.monotonic()
        return True

    def _stop_is_final(self):
        return (self._stop_since > 0.0
                and time.monotonic() - self._stop_since >= FOREIGN_STOP_GRACE)

    def _say_stop(self):
        category, name, _ = self._queue.record(self._queue.read_index())
        return f"the queue stopped: unrecognized command <{_shown(name)}> in category {category}"

    # ---- the window of commands in flight

    def _run(self, commands, keep_going):
        answers = [c if isinstance(c, Skipped) else None for c in commands]
        window = collections.deque()
        position = 0
        post_deadline = None
        try:
            while True:
                self._collect(window, answers)
                while position < len(commands) and isinstance(commands[position], Skipped):
                    position += 1
                if position == len(commands) and not window:
                    return answers
                stopped = self._engine_stopped()
                if position < len(commands) and len(window) < self.in_flight:
                    if post_deadline is None:
                        post_deadline = time.monotonic() + self.timeout
                    # Behind a final stop a command would wait for ever.
                    if (not (stopped and self._stop_is_final())
                            and self._post(window, commands[position], position, post_deadline)):
                        position += 1
                        post_deadline = None
                        continue
                if stopped:
                    if self._stopped(window, answers, keep_going):
                        continue
                elif window and time.monotonic() >= window[0].deadline:
                    self._give_up(window, answers)
                    continue
                elif post_deadline is not None and time.monotonic() >= post_deadline:
                    raise VandrelTimeout(
                        f"timed out after {self.timeout:g} s: the queue stayed full or another "
                        "process kept its lock")
                time.sleep(SLEEP)
        except BaseException:
            # Nothing of ours runs after the caller was told it failed.
            self._withdraw(window)
            raise

    def _post(self, window, command, position, deadline):
        q = self._queue
        if not q.lock(LOCK_SLICE_MS):
            return False
        try:
            index = q.post(command)
        finally:
            q.unlock()
        if index < 0:
            return False
        window.append(_Posted(index, command, position, deadline))
        return True

    def _collect(self, window, answers):
        """Takes the answers of the oldest commands that have run, in order."""
        q = self._queue
        while window and not q.check_lost():
            oldest = window[0]
            if q.category(oldest.index) != ring.EMPTY:
                return
            answer = q.record(oldest.index)[2][0]
            if not q.still_ours(oldest.index, oldest.command):
                window.popleft()
                raise ResultLostError(
                    f"the answer of {oldest.command!r} was lost: another program posted into "
                    "its record before it was read")
            answers[oldest.position] = answer
            window.popleft()

    def _stopped(self, window, answers, keep_going):
        """The engine stopped its queue. True when the command it stopped on
        was ours and was skipped (the queue goes on); raises when the stop
        is final; False to wait a moment longer."""
        q = self._queue
        self._collect(window, answers)
        if window and window[0].index == q.read_index():
            oldest = window[0]
            if keep_going and q.lock(1000):
                try:
                    skipped = q.skip_stuck(oldest.index, oldest.command)
                finally:
                    q.unlock()
                if skipped:
                    answers[oldest.position] = Skipped(oldest.command, _why_it_stopped(oldest.command))
                    window.popleft()
                    self._stop_since = 0.0
                    return True
            window.popleft()
            raise CommandStoppedError(
                f"the queue stopped on {oldest.command!r}: {_why_it_stopped(oldest.command)}",
                oldest.position)
        if not self._stop_is_final():
            return False
        raise CommandStoppedError(self._say_stop())

    def _give_up(self, window, answers):
        """The oldest command is late: withdrawn when the engine has not
        reached it, and so are the ones after it."""
        q = self._queue
        oldest = window[0]
        if q.lock(1000):
            try:
                state = q.withdraw(oldest.index, oldest.command)
            finally:
                q.unlock()
        else:
            state = "locked"
        if state == "done":  # it ran just now
            self._collect(window, answers)
            return
        window.popleft()
        what = {
            "withdrawn": "withdrawn, it will not run",
            "started": "the engine has reached it: it may still run",
            "locked": "another process held the queue's lock, so it was not withdrawn: it may still run",
        }[state]
        raise VandrelTimeout(f"timed out after {self.timeout:g} s waiting for {oldest.command!r}: {what}")

    def _withdraw(self, window):
        q = self._queue
        if not window or q.map is None or q.check_lost():
            return
        if q.lock(1000):
            try:
                for posted in window:
                    q.withdraw(posted.index, posted.command)
            finally:
                q.unlock()
        window.clear()


def connect(name="default", timeout=DEFAULT_TIMEOUT, in_flight=MAX_IN_FLIGHT, check=True):
    """Opens the queue of the engine started with --queue name. timeout:
    seconds to wait for each command; in_flight: commands posted ahead
    (1 to 50); check: refuse keywords the vocabulary does not know before
    posting (False: post them, for an engine newer than this client)."""
    return Client(name, timeout, in_flight, check)
