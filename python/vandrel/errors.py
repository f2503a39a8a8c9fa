"""What the client raises: one base class, and a kind per failure a caller
may want to tell apart (the exit statuses of vandrel-cmd, as exceptions)."""


class VandrelError(Exception):
    """Every failure of the client."""


class BadCommandError(VandrelError, ValueError):
    """A command that cannot be written into a record: an unknown category,
    a keyword too long or holding a blank, too many or non-numeric numbers.
    Nothing was posted."""


class UnknownKeywordError(BadCommandError):
    """The category has no such keyword (by the engine's own rule: a name
    holding a keyword is taken). Refused before anything was posted.
    suggestions: the nearest keywords, maybe none."""

    def __init__(self, message, suggestions=()):
        super().__init__(message)
        self.suggestions = tuple(suggestions)


class BadQueueNameError(VandrelError, ValueError):
    """A queue name that cannot name an engine's queue: 1 to 32 of A-Z a-z
    0-9 . _ - are allowed. Nothing was opened."""


class NoEngineError(VandrelError):
    """No engine of this user serves the queue, or it went away, or the
    queue was cut short under it."""


class QueueRefusedError(VandrelError):
    """The queue's name holds something the client will not post into:
    another user's object, one others may open, or no regular file."""


class CommandStoppedError(VandrelError):
    """The engine stopped on a command sent (an unknown keyword, an asset
    that is not there); the message says what failed. position: the
    command's place in the list sent. The commands after it were withdrawn
    and do not run, and the queue was set draining again for whoever comes
    next."""

    def __init__(self, message, position=None):
        super().__init__(message)
        self.position = position


class ResultLostError(VandrelError):
    """A command's record was taken back before its answer was read: this
    connection left the answer unread 3 s or more while another producer
    needed the record (a process stopped or starved), or the engine stopped
    on the command and another producer skipped it after 3 s. What the
    record holds may be another command's answer, so none is given. (A
    producer older than the claims ignores them; its look-alike command of
    the same keyword and numbers a1 to a4 cannot be told from ours.)"""


class VandrelTimeout(VandrelError, TimeoutError):
    """The engine took longer than the timeout. The message says whether
    the command was withdrawn or may still run."""
