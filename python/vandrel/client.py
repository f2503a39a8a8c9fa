"""Posting commands and collecting their answers, as vandrel-cmd does: many
in flight at once, each record claimed until its answer is read, answers in
the order of the commands. A command the engine stops on is named, or
skipped when the caller keeps going; either way the queue drains again for
whoever comes next."""

import collections
import os
import random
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
MAX_IN_FLIGHT = 50
LOCK_SLICE_MS = 10
SLEEP = 0.001
# How often a stop on another producer's command is looked at: each look
# takes the lock.
FOREIGN_LOOK = 0.01
# close() waits this long at most, and no more than CLOSE_DRAINS drains, for
# the engine to consume records given up, so that their claims are cleared
# and nobody waits 3 s for them.
CLOSE_WAIT = 0.5
CLOSE_DRAINS = 3
# load and new answer handles: ints, as a script keeps them.
HANDLE_CATEGORIES = frozenset({50, 52})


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
    __slots__ = ("index", "ticket", "command", "position", "deadline")

    def __init__(self, index, ticket, command, position, deadline):
        self.index = index
        self.ticket = ticket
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


def _answer(command, value):
    if command.category in HANDLE_CATEGORIES and value.is_integer():
        return int(value)
    return value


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
        self._queue = ring.SharedQueue(name)
        self.name = name
        self._pid = os.getpid()
        # Tickets tell this connection's claims from any other's, another
        # connection of this process among them.
        self._ticket = random.getrandbits(32)
        # (index, ticket) of commands given up: held until the engine has
        # consumed them, so that nobody posts into a record it may still run.
        self._abandoned = []
        self._next_foreign_look = 0.0

    # ---- the public side

    def send(self, category, keyword, *numbers, keep_going=False):
        """Posts one command, waits until the engine has run it and answers
        its result: an int for load and new (a handle), a float for the
        rest. With keep_going a command the engine stops on answers a
        Skipped instead of raising CommandStoppedError."""
        return self.send_many([(category, keyword) + numbers], keep_going=keep_going)[0]

    def send_many(self, commands, keep_going=False):
        """Posts the commands, up to in_flight at a time, and answers their
        results in the same order. Every command is checked before the first
        is posted: a bad one raises (with keep_going it is skipped). The
        engine stopping on one raises CommandStoppedError after the ones
        before it ran; the ones after it are withdrawn and never run; with
        keep_going a Skipped stands in its place and the rest go on. Either
        way the queue is left draining."""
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
            self._check_engine()
            if self._queue.stuck() >= 0:
                self._unstick(collections.deque(), None, False)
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
        q = self._queue
        if q.map is None:
            return
        try:
            self._settle()
        except VandrelError:
            pass  # closing goes on: the claims left are taken back in time
        finally:
            q.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # ---- the engine and the lock

    def _check_engine(self):
        """Raises once the connection is closed, the engine has gone or its
        queue was cut short."""
        q = self._queue
        if q.map is None:
            raise VandrelError("the connection is closed")
        if q.check_lost():
            raise NoEngineError(f"command queue {q.path} was cut short by another process")
        owner = q.word(ring.OWNER_PID)
        if not ring.process_alive(owner):
            raise NoEngineError(f"the engine (process {owner}) has exited")

    def _lock(self):
        """Takes the producers' lock within the timeout, and releases the
        claims of commands given up that the engine has consumed meanwhile."""
        q = self._queue
        deadline = time.monotonic() + self.timeout
        while not q.lock(LOCK_SLICE_MS):
            if time.monotonic() >= deadline:
                raise VandrelTimeout(
                    f"timed out after {self.timeout:g} s: another process kept the queue's lock")
        self._release_abandoned()

    def _release_abandoned(self):
        q = self._queue
        kept = []
        for index, ticket in self._abandoned:
            if not q.holds(index, self._pid, ticket):
                continue  # taken back: another's now
            if q.category(index) == ring.EMPTY:
                q.set_claim(index)
            else:
                kept.append((index, ticket))
        self._abandoned = kept

    def _next_ticket(self):
        self._ticket = (self._ticket + 1) % 2**32 or 1
        return self._ticket

    # ---- the window of commands in flight

    def _run(self, commands, keep_going):
        answers = [c if isinstance(c, Skipped) else None for c in commands]
        window = collections.deque()
        position = 0
        post_deadline = None
        try:
            while True:
                self._check_engine()
                self._collect(window, answers)
                if self._queue.stuck() >= 0 and self._unstick(window, answers, keep_going):
                    continue
                while position < len(commands) and isinstance(commands[position], Skipped):
                    position += 1
                if position == len(commands) and not window:
                    return answers
                if position < len(commands) and len(window) < self.in_flight:
                    if post_deadline is None:
                        post_deadline = time.monotonic() + self.timeout
                    if self._post(window, commands[position], position):
                        position += 1
                        post_deadline = None
                        continue
                if window and time.monotonic() >= window[0].deadline:
                    self._give_up(window, answers)
                    continue
                if post_deadline is not None and time.monotonic() >= post_deadline:
                    raise VandrelTimeout(
                        f"timed out after {self.timeout:g} s: the queue stayed full, its next "
                        "record held by another producer, or another process kept its lock")
                time.sleep(SLEEP)
        except BaseException:
            # Nothing of ours runs after the caller was told it failed.
            self._withdraw(window)
            raise

    def _post(self, window, command, position):
        q = self._queue
        if not q.lock(LOCK_SLICE_MS):
            return False
        try:
            self._release_abandoned()
            ticket = self._next_ticket()
            index = q.post(command, self._pid, ticket)
        finally:
            q.unlock()
        if index < 0:
            return False
        window.append(_Posted(index, ticket, command, position, time.monotonic() + self.timeout))
        return True

    def _collect(self, window, answers):
        """Takes the answers of the oldest commands that have run, in order,
        and clears their claims. An answer read from a record whose claim
        was taken back meanwhile may be another's: lost."""
        q = self._queue
        ready = []
        for posted in window:
            if q.check_lost() or q.category(posted.index) != ring.EMPTY:
                break
            ready.append(q.answer(posted.index))
        if not ready:
            return
        self._lock()
        try:
            for answer in ready:
                posted = window.popleft()
                held = q.release(posted.index, self._pid, posted.ticket)
                if not held or not q.still_ours(posted.index, posted.command):
                    raise ResultLostError(
                        f"the answer of {posted.command!r} was lost: its record was taken back "
                        "and posted into by another program before the answer was read")
                answers[posted.position] = _answer(posted.command, answer)
        finally:
            q.unlock()

    def _unstick(self, window, answers, keep_going):
        """The engine has stopped its queue. On our oldest command: withdraws
        the ones after it and raises CommandStoppedError, or with keep_going
        skips it. On one we gave up earlier: skipped at once. On another
        producer's: skipped once its holder has gone or had 3 s. The queue
        drains again after each skip. True when something changed."""
        q = self._queue
        self._collect(window, answers)
        index = q.stuck()
        if index < 0:
            return True
        oldest = window[0] if window else None
        ours = oldest is not None and oldest.index == index
        abandoned = [ticket for at, ticket in self._abandoned if at == index]
        if not ours and not abandoned:
            if time.monotonic() < self._next_foreign_look:
                return False
            self._next_foreign_look = time.monotonic() + FOREIGN_LOOK
        self._lock()
        try:
            if q.stuck() != index:
                return True
            if ours and q.holds(index, self._pid, oldest.ticket):
                self._stopped_on_ours(window, answers, keep_going)
                return True
            if any(q.holds(index, self._pid, ticket) for ticket in abandoned):
                return q.skip_stuck(index)  # reported already
            if q.stuck_abandoned(index) and q.skip_stuck(index):
                # Its holder, should it come back, finds the claim gone and
                # reports the command lost rather than take its own first
                # number for an answer.
                q.set_claim(index)
                return True
            return False
        finally:
            q.unlock()

    def _stopped_on_ours(self, window, answers, keep_going):
        """Under the lock: the engine stopped on window[0]."""
        q = self._queue
        oldest = window.popleft()
        why = _why_it_stopped(oldest.command)
        if keep_going:
            q.skip_stuck(oldest.index, oldest.command.category)
            self._abandoned.append((oldest.index, oldest.ticket))
            answers[oldest.position] = Skipped(oldest.command, why)
            return
        # The stopped engine runs nothing, so the later ones are all still
        # withdrawn before it drains again.
        for posted in reversed(window):
            if q.withdraw(posted.index, posted.command, self._pid, posted.ticket) != "lost":
                self._abandoned.append((posted.index, posted.ticket))
        window.clear()
        q.skip_stuck(oldest.index, oldest.command.category)
        self._abandoned.append((oldest.index, oldest.ticket))
        if len(answers) > 1:
            why += f" (command {oldest.position + 1} of {len(answers)}; none after it ran)"
        raise CommandStoppedError(why, oldest.position)

    def _withdraw_all(self, window):
        """Under the lock: gives up every command in the window, the newest
        first, so that those withdrawn are the last ones and none runs after
        one that did not. Answers their states, oldest first."""
        q = self._queue
        states = []
        for posted in reversed(window):
            state = q.withdraw(posted.index, posted.command, self._pid, posted.ticket)
            if state == "done":
                q.set_claim(posted.index)
            elif state != "lost":
                self._abandoned.append((posted.index, posted.ticket))
            states.append(state)
        window.clear()
        states.reverse()
        return states

    def _give_up(self, window, answers):
        """The oldest command is late: withdrawn when the engine has not
        reached it, and so are the ones after it."""
        q = self._queue
        oldest = window[0]
        if q.category(oldest.index) == ring.EMPTY:
            return  # it ran just now: collected next
        if not q.lock(1000):
            self._abandoned.extend((p.index, p.ticket) for p in window)
            window.clear()
            raise VandrelTimeout(
                f"timed out after {self.timeout:g} s waiting for {oldest.command!r}: another "
                "process held the queue's lock, so it was not withdrawn: it may still run")
        try:
            self._release_abandoned()
            states = self._withdraw_all(window)
        finally:
            q.unlock()
        what = {
            "withdrawn": "withdrawn, it will not run",
            "started": "the engine has reached it: it may still run",
            "done": "it ran as the wait ended",
            "lost": "its record was taken back by another program",
        }[states[0]]
        later = sum(1 for s in states[1:] if s != "withdrawn")
        if later:
            what += f"; {later} of the commands after it may have run"
        raise VandrelTimeout(f"timed out after {self.timeout:g} s waiting for {oldest.command!r}: {what}")

    def _withdraw(self, window):
        q = self._queue
        if not window or q.map is None or q.check_lost():
            window.clear()
            return
        if q.lock(1000):
            try:
                self._release_abandoned()
                self._withdraw_all(window)
            finally:
                q.unlock()
        else:
            self._abandoned.extend((p.index, p.ticket) for p in window)
            window.clear()

    def _settle(self):
        """Waits a little for the engine to consume the commands given up,
        clearing their claims; one it stopped on is skipped."""
        q = self._queue
        deadline = time.monotonic() + CLOSE_WAIT
        first = None
        while self._abandoned and not q.check_lost():
            if not ring.process_alive(q.word(ring.OWNER_PID)):
                return
            if q.lock(LOCK_SLICE_MS):
                try:
                    self._release_abandoned()
                    index = q.stuck()
                    if any(q.holds(index, self._pid, t) for i, t in self._abandoned if i == index):
                        q.skip_stuck(index)
                finally:
                    q.unlock()
            drains = q.word(ring.DRAINS)
            if first is None:
                first = drains
            if (not self._abandoned or time.monotonic() >= deadline
                    or (drains - first) % 2**32 >= CLOSE_DRAINS):
                return
            time.sleep(SLEEP)


def connect(name="default", timeout=DEFAULT_TIMEOUT, in_flight=MAX_IN_FLIGHT, check=True):
    """Opens the queue of the engine started with --queue name. timeout:
    seconds to wait for each command; in_flight: commands posted ahead
    (1 to 50); check: refuse keywords the vocabulary does not know before
    posting (False: post them, for an engine newer than this client)."""
    return Client(name, timeout, in_flight, check)
