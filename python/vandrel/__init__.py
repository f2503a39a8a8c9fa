"""A client for the Vandrel engine's shared command queue, in the Python
standard library alone.

    import vandrel

    with vandrel.connect("demo") as v:        # vandrel --queue demo
        cube = v.send("load", "cube")         # a handle, an int: 259
        v.send("object", "position", cube, 0, 100, 0)
        heights = v.send_many([("status", "cObjPY", cube)] * 3)

Commands are (category, keyword, a0, ..., a4): the category a word
("object") or its number, up to five numbers. The engine's answers come
back as floats, the handles load and new answer as ints; keep them in
variables to pass them on."""

from . import vocabulary
from .client import Client, Skipped, connect
from .commands import Command, check_keyword, make_command
from .errors import (
    BadCommandError,
    BadQueueNameError,
    CommandStoppedError,
    NoEngineError,
    QueueRefusedError,
    ResultLostError,
    UnknownKeywordError,
    VandrelError,
    VandrelTimeout,
)

__all__ = [
    "BadCommandError",
    "BadQueueNameError",
    "Client",
    "Command",
    "CommandStoppedError",
    "NoEngineError",
    "QueueRefusedError",
    "ResultLostError",
    "Skipped",
    "UnknownKeywordError",
    "VandrelError",
    "VandrelTimeout",
    "check_keyword",
    "connect",
    "make_command",
    "vocabulary",
]
