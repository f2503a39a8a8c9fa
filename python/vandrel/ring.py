"""The engine's shared command queue, as vandrel-cmd opens and posts into it:
the POSIX shared-memory object /vandrel-NAME (the file /dev/shm/vandrel-NAME),
100 records of 44 bytes, the words after them and a claim per record, the
producers' flock, and the same refusals of an object that is not an
engine's.

Ordering: the engine loads a record's category byte with acquire order and
stores it last with release order. A producer here writes the name and the
numbers first and the category byte last, as separate stores, and reads the
category before the answer; on x86 stores become visible in program order
and loads are not reordered with loads, which is what the handshake needs.
Other machines reorder them, so the queue is refused there. Python has no
compare-and-swap on shared memory: see withdraw()."""

import mmap
import os
import platform
import re
import stat
import struct
import time

try:
    import fcntl
    import pwd
except ImportError:  # no flock: not a POSIX system
    fcntl = pwd = None

from .errors import BadQueueNameError, NoEngineError, QueueRefusedError, VandrelError

RECORDS = 100
RECORD_SIZE = 44
READ_INDEX = 4400
MAGIC = 4404
ENABLED = 4408
OWNER_PID = 4412
DRAINS = 4416
WRITE_INDEX = 4420
QUEUE_MAGIC = b"VQ01"

# A claim per record, kept by producers only: pid, ticket, since. The engine
# never looks at them.
CLAIMS_AT = 4424
CLAIM_SIZE = 16
_CLAIM = "<IIQ"
BLOCK_SIZE = CLAIMS_AT + RECORDS * CLAIM_SIZE  # 6024

# A record: the category byte, the keyword NUL-terminated in NAME_BYTES
# (at most 22 characters), then ARGS floats; the engine writes its answer
# over the first.
NAME_AT = 1
NAME_BYTES = 23
ARGS_AT = NAME_AT + NAME_BYTES
ARGS = 5
_ARGS = f"<{ARGS}f"

EMPTY = 99  # nothing to do, or done: the answer is the first number
TAKEN = 98  # the engine is running it
WITHDRAWN = 97  # given up by its producer: consumed without running

# A held record another producer needs is taken back after this long, and a
# stop on another producer's command is skipped.
TAKE_BACK_MS = 3000
# Scans the engine overtakes are made again, a few times at most.
POST_ATTEMPTS = 8

_NAME = re.compile(r"[A-Za-z0-9._-]{1,32}\Z")
_SHM_FOLDER = "/dev/shm"
# Machines whose stores and loads keep the order the handshake needs.
_X86 = {"x86_64", "amd64", "x64", "i386", "i486", "i586", "i686", "x86"}


def valid_queue_name(name):
    return isinstance(name, str) and _NAME.match(name) is not None


def shm_path(name):
    """The shared-memory object's name for the queue, as shm_open takes it."""
    return "/vandrel-" + name


def shm_file(name):
    """The file under which the queue of that name lives."""
    return _SHM_FOLDER + shm_path(name)


def _unsupported():
    """Why this system cannot post into a queue from Python, or None."""
    if fcntl is None:
        return "the Python client needs Linux on x86-64 (no flock here); use vandrel-cmd"
    machine = platform.machine().lower()
    if machine not in _X86:
        return (f"the Python client needs Linux on x86-64: on {machine or 'this machine'} its "
                "plain stores into the queue may be seen out of order; use vandrel-cmd")
    return None


def now_ms():
    """The wall clock in milliseconds, as claims keep it: every producer
    process reads the same one."""
    return time.time_ns() // 1_000_000


def process_alive(pid):
    # 0 and values past the largest pid would address process groups.
    if pid <= 0 or pid > 0x7FFFFFFF:
        return False
    try:
        os.kill(pid, 0)
    except PermissionError:
        return True  # another user's process
    except OSError:
        return False
    return True


def _describe_kind(mode):
    if stat.S_ISFIFO(mode):
        return "a FIFO"
    if stat.S_ISDIR(mode):
        return "a folder"
    if stat.S_ISLNK(mode):
        return "a symbolic link"
    if stat.S_ISSOCK(mode):
        return "a socket"
    if stat.S_ISCHR(mode) or stat.S_ISBLK(mode):
        return "a device"
    return "not a regular file"


def _describe_user(uid):
    try:
        return f"user {pwd.getpwuid(uid).pw_name} (uid {uid})"
    except KeyError:
        return f"user {uid}"


def _refuse_foreign(name, path, info):
    """Raises QueueRefusedError unless info is a regular file of this user."""
    if not stat.S_ISREG(info.st_mode):
        raise QueueRefusedError(
            f'command queue "{name}" ({path}) is {_describe_kind(info.st_mode)}, '
            "not a shared-memory object: refused"
        )
    if info.st_uid != os.geteuid():
        raise QueueRefusedError(
            f'command queue "{name}" ({path}) belongs to {_describe_user(info.st_uid)}, '
            "not to this user: refused"
        )


class SharedQueue:
    """An engine's queue, opened for posting. Not for use by two threads at
    once."""

    def __init__(self, name):
        if not valid_queue_name(name):
            raise BadQueueNameError(f"bad queue name {str(name)[:40]!r}: use 1 to 32 of A-Z a-z 0-9 . _ -")
        why = _unsupported()
        if why:
            raise VandrelError(why)
        self.name = name
        self.path = shm_path(name)
        self.file = shm_file(name)
        self.fd = -1
        self.map = None
        self.lost = False
        self._open()

    def _open(self):
        name, path, file = self.name, self.path, self.file
        try:
            # Non-blocking: a FIFO at the name must not hold us.
            fd = os.open(file, os.O_RDWR | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_CLOEXEC)
        except FileNotFoundError:
            raise NoEngineError(
                f'no engine serves command queue "{name}" ({path} does not exist)'
            ) from None
        except OSError as error:
            try:
                info = os.lstat(file)
            except OSError:
                info = None
            if info is not None:
                _refuse_foreign(name, path, info)
            raise NoEngineError(
                f'cannot open command queue "{name}" ({path}): {error.strerror}'
            ) from None
        try:
            try:
                info = os.fstat(fd)
            except OSError as error:
                raise NoEngineError(
                    f'cannot examine command queue "{name}" ({path}): {error.strerror}') from None
            # Commands go only to an engine of this user, through an object
            # no other user can read or write.
            _refuse_foreign(name, path, info)
            if info.st_mode & 0o077:
                raise QueueRefusedError(
                    f'command queue "{name}" ({path}) is open to other users '
                    f"(mode {stat.S_IMODE(info.st_mode):04o}): refused"
                )
            if info.st_size < BLOCK_SIZE:
                raise NoEngineError(f'no engine serves command queue "{name}" ({path} is too small)')
            try:
                self.map = mmap.mmap(fd, BLOCK_SIZE, mmap.MAP_SHARED, mmap.PROT_READ | mmap.PROT_WRITE)
            except OSError as error:
                raise NoEngineError(
                    f'cannot map command queue "{name}" ({path}): {error.strerror}') from None
            self.fd = fd
        except BaseException:
            os.close(fd)
            raise
        if self.map[MAGIC : MAGIC + 4] != QUEUE_MAGIC:
            self.close()
            raise NoEngineError(f'no engine serves command queue "{name}" ({path} is not a command queue)')
        owner = self.word(OWNER_PID)
        if not process_alive(owner):
            self.close()
            raise NoEngineError(f'no engine serves command queue "{name}" (its process {owner} has gone)')

    def close(self):
        if self.map is not None:
            self.map.close()
            self.map = None
        if self.fd >= 0:
            os.close(self.fd)
            self.fd = -1

    # ---- reading and writing the block

    def check_lost(self):
        """True once the object was cut short by another process: the
        mapping past its end would end this process on the next access,
        so nothing is read from it again."""
        if self.lost:
            return True
        try:
            size = os.fstat(self.fd).st_size
        except OSError:
            size = -1
        if 0 <= size < BLOCK_SIZE:
            self.lost = True
        return self.lost

    def word(self, offset):
        return struct.unpack_from("<I", self.map, offset)[0]

    def set_word(self, offset, value):
        struct.pack_into("<I", self.map, offset, value)

    def category(self, index):
        return self.map[index * RECORD_SIZE]

    def record(self, index):
        """(category, name bytes up to its NUL, the five numbers: the
        answer first once the engine has run it)."""
        at = index * RECORD_SIZE
        raw = self.map[at + NAME_AT : at + ARGS_AT]
        return self.map[at], raw.split(b"\0", 1)[0], struct.unpack_from(_ARGS, self.map, at + ARGS_AT)

    def still_ours(self, index, command):
        """Whether the record still holds command as posted: the engine
        writes only the answer over it. A claim keeps other producers out,
        but one older than the claims ignores them and may have posted and
        had its own command run there (unless it posted the very same
        command). Bytes are compared: a NaN is not equal to itself."""
        at = index * RECORD_SIZE
        return (self.map[at + NAME_AT : at + ARGS_AT] == _name_field(command)
                and self.map[at + ARGS_AT + 4 : at + RECORD_SIZE] == _args_field(command)[4:])

    def read_index(self):
        return self.word(READ_INDEX) % RECORDS

    def answer(self, index):
        return struct.unpack_from("<f", self.map, index * RECORD_SIZE + ARGS_AT)[0]

    # ---- claims (the caller holds the lock to change one)

    def claim(self, index):
        """(pid, ticket, since) of the record's claim."""
        return struct.unpack_from(_CLAIM, self.map, CLAIMS_AT + index * CLAIM_SIZE)

    def set_claim(self, index, pid=0, ticket=0, since=0):
        struct.pack_into(_CLAIM, self.map, CLAIMS_AT + index * CLAIM_SIZE, pid, ticket, since)

    def holds(self, index, pid, ticket):
        return self.claim(index)[:2] == (pid, ticket)

    def release(self, index, pid, ticket):
        """Clears the claim when it is still (pid, ticket). False: it was
        taken back."""
        if not self.holds(index, pid, ticket):
            return False
        self.set_claim(index)
        return True

    def _waited_out(self, index):
        """Whether the claim's holder had its 3 s: the first look starts
        the clock."""
        pid, ticket, since = self.claim(index)
        now = now_ms()
        # A clock set back would hold the record for as long: start again.
        if since == 0 or since > now:
            self.set_claim(index, pid, ticket, now)
            return False
        return now - since >= TAKE_BACK_MS

    def claim_free(self, index):
        """Whether an empty record may be posted into: unclaimed, its holder
        gone (it never reads the answer), or holding it unread too long."""
        pid = self.claim(index)[0]
        if pid == 0 or not process_alive(pid):
            return True
        self._start_waits(pid)
        return self._waited_out(index)

    def _start_waits(self, pid):
        """Every answer the live holder pid leaves unread waits from now, not
        from when the ring comes round to it: a hung holder's records come
        back 3 s after the first look, not 3 s one after another."""
        now = now_ms()
        for index in range(RECORDS):
            holder, ticket, since = self.claim(index)
            if holder == pid and (since == 0 or since > now) and self.category(index) == EMPTY:
                self.set_claim(index, holder, ticket, now)

    # ---- the producers' lock

    def lock(self, wait_ms):
        """Takes the exclusive lock among producers within wait_ms (the
        engine never takes it). True once held."""
        waited = 0
        while True:
            try:
                fcntl.flock(self.fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
                return True
            except BlockingIOError:
                pass
            except InterruptedError:
                continue
            except OSError as error:
                raise NoEngineError(f"cannot lock command queue {self.path}: {error.strerror}") from None
            if waited >= wait_ms:
                return False
            time.sleep(0.001)
            waited += 1

    def unlock(self):
        fcntl.flock(self.fd, fcntl.LOCK_UN)

    # ---- posting, and giving up (the caller holds the lock)

    def post(self, command, pid, ticket):
        """Claims the first empty record from the read index on for
        (pid, ticket) and writes command into it: name and numbers first,
        the category byte last. Answers the index, or -1 while the ring is
        full for now: none empty, or the first empty one still held. Never
        further: the engine stops at the first empty record, so one posted
        past it would wait a lap. A record found empty under a read index
        that moved meanwhile may be one the engine has just finished: the
        scan starts again."""
        index = -1
        for _ in range(POST_ATTEMPTS):
            first = self.read_index()
            found = -1
            for step in range(RECORDS):
                at = (first + step) % RECORDS
                if self.map[at * RECORD_SIZE] == EMPTY:
                    found = at
                    break
            if found < 0:
                return -1
            if self.read_index() == first:
                index = found
                break
        if index < 0 or not self.claim_free(index):
            return -1
        self.set_claim(index, pid, ticket)
        at = index * RECORD_SIZE
        self.map[at + NAME_AT : at + ARGS_AT] = _name_field(command)
        self.map[at + ARGS_AT : at + RECORD_SIZE] = _args_field(command)
        self.map[at] = command.category
        self.set_word(WRITE_INDEX, (index + 1) % RECORDS)
        return index

    def withdraw(self, index, command, pid, ticket):
        """Gives up a command posted at index under (pid, ticket). Without a
        compare-and-swap a record is withdrawn only while the engine has
        not reached it: the category byte becomes WITHDRAWN, a system call
        orders that store before the second look at the read index, and
        when the engine has not come as far as the record by then, it will
        find it withdrawn and consume it without running it. Answers
        "withdrawn", "started" (the engine has reached it: it may run),
        "done" (it ran: the answer may be read) or "lost" (the claim was
        taken back: the record is another's now). The claim stays, but for
        "lost": the caller releases it once the record reads empty."""
        if not self.holds(index, pid, ticket):
            return "lost"
        at = index * RECORD_SIZE
        # The read index first: the engine moves it past a record only after
        # marking the record taken, so a command still found in it was not
        # passed at that look.
        ahead = (index - self.read_index()) % RECORDS
        category = self.map[at]
        if category == EMPTY:
            return "done"
        if category == WITHDRAWN:
            return "withdrawn"
        if category != command.category or ahead == 0 or not self.still_ours(index, command):
            return "started"
        self.map[at] = WITHDRAWN
        # Taking the lock already held changes nothing, but the kernel takes
        # a lock of its own for it: a full fence between the store and the
        # load of the read index.
        self.lock(0)
        # The engine moved on by less than the distance to the record.
        again = (index - self.read_index()) % RECORDS
        return "withdrawn" if 0 < again <= ahead else "started"

    def stuck(self):
        """The record the stopped engine is stuck on (the read index), or
        -1 while it drains. Without the lock: a hint to take it."""
        if self.word(ENABLED) != 0:
            return -1
        index = self.read_index()
        return -1 if self.map[index * RECORD_SIZE] in (EMPTY, TAKEN) else index

    def stuck_abandoned(self, index):
        """Whether another producer's stuck record may be skipped: its holder
        has gone, or had 3 s since the first look (a record without a claim
        too, its holder unknown)."""
        pid = self.claim(index)[0]
        if pid != 0 and not process_alive(pid):
            return True
        return self._waited_out(index)

    def skip_stuck(self, index, category=None):
        """Turns the record the stopped engine is stuck on into one it
        consumes without running, and lets it drain again. A stopped engine
        does not touch the record, so plain stores are safe. True when done;
        category: only when the record still holds it."""
        if self.stuck() != index:
            return False
        at = index * RECORD_SIZE
        if category is not None and self.map[at] != category:
            return False
        self.map[at] = WITHDRAWN
        self.set_word(ENABLED, 1)
        return True


def _name_field(command):
    return command.name.ljust(NAME_BYTES, b"\0")


def _args_field(command):
    return struct.pack(_ARGS, *command.args)
