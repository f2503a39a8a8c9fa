"""Commands as records: the category, the keyword checked against the
vocabulary, five numbers as 32-bit floats. The same rules as vandrel-cmd's
(a category word or a number 0..255 other than 99; a keyword of 1 to 22
characters with no blank or "#"; at most five numbers)."""

import math
import re
import struct

from .errors import BadCommandError, UnknownKeywordError
from .ring import ARGS, EMPTY, NAME_BYTES
from .vocabulary import CATEGORIES

_BY_NUMBER = {c.number: c for c in CATEGORIES}
_BY_WORD = {c.word: c.number for c in CATEGORIES}
# Longer words are not compared, as in the client.
_MAX_COMPARED = 64
# A whole word as strtof reads one: decimal, hexadecimal, an infinity or a
# NaN, any case.
_NUMBER = re.compile(
    r"""[+-]?(?:
        (?P<hex>0x(?:[0-9a-f]+\.?[0-9a-f]*|\.[0-9a-f]+)(?:p[+-]?[0-9]+)?)
      | (?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:e[+-]?[0-9]+)?
      | inf(?:inity)?
      | (?P<nan>nan)(?:\([0-9a-z_]*\))?
    )\Z""",
    re.IGNORECASE | re.VERBOSE | re.ASCII)


def category_number(category):
    """The category byte for a word ("object") or a number; raises
    BadCommandError for anything else."""
    if isinstance(category, bool):
        raise BadCommandError(f"unknown category {category!r}")
    if isinstance(category, int):
        number = category
    elif isinstance(category, str) and category in _BY_WORD:
        number = _BY_WORD[category]
    elif isinstance(category, str) and category.isdigit() and category.isascii():
        number = int(category)
    else:
        hint = _hint(str(category), [c.word for c in CATEGORIES])
        raise BadCommandError(f'unknown category "{str(category)[:40]}"{hint}')
    if not 0 <= number <= 255:
        raise BadCommandError(f"category {number} is out of range 0..255")
    if number == EMPTY:
        raise BadCommandError("category 99 is refused: it marks an empty record")
    return number


def float32(value):
    """A number as the engine reads it: a 32-bit float. Too large for one
    becomes an infinity, as the text form's reader makes it."""
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        raise BadCommandError(f'"{str(value)[:40]}" is not a number')
    value = float(value)
    try:
        return struct.unpack("<f", struct.pack("<f", value))[0]
    except OverflowError:  # rounds past the largest float
        return math.copysign(math.inf, value)


def parse_number(word):
    """A number written as text, read as vandrel-cmd reads it (strtof, the
    whole word): "1.5", "-2e3", "0x1p4", "inf", "nan"; None for anything
    else, "1_000" and "1x" among them."""
    match = _NUMBER.match(word)
    if match is None:
        return None
    sign = -1.0 if word.startswith("-") else 1.0
    if match["nan"]:
        return math.copysign(math.nan, sign)
    if match["hex"]:
        try:
            return float.fromhex(word)
        except OverflowError:
            return math.copysign(math.inf, sign)
    return float(word)


def keyword_bytes(keyword):
    if not isinstance(keyword, str):
        raise BadCommandError(f"keyword {keyword!r} is not text")
    data = keyword.encode("utf-8")
    if not data:
        raise BadCommandError("empty keyword")
    if len(data) > NAME_BYTES - 1:
        raise BadCommandError(f'keyword "{keyword[:40]}" is longer than 22 characters')
    if any(c in data for c in b" \t\r\n#\0"):
        raise BadCommandError(f'keyword "{keyword[:40]}" holds a blank, "#" or NUL')
    return data


def check_keyword(number, keyword):
    """Raises UnknownKeywordError when the category has commands and none of
    its keywords occurs in keyword, the engine's own rule."""
    category = _BY_NUMBER.get(number)
    if category is None or any(k.keyword in keyword for k in category.keywords):
        return
    nearest = _nearest(keyword, [k.keyword for k in category.keywords if k.keyword])
    message = f'no keyword of {category.word} matches "{keyword[:40]}"'
    if nearest:
        message += "; did you mean " + _choices(nearest) + "?"
    else:
        message += f" (vandrel-cmd help {category.word} lists them)"
    raise UnknownKeywordError(message, nearest)


class Command:
    """One command ready to post: category byte, keyword and five floats."""

    __slots__ = ("category", "keyword", "name", "args")

    def __init__(self, category, keyword, numbers, check=True):
        self.category = category_number(category)
        self.name = keyword_bytes(keyword)
        self.keyword = keyword
        if len(numbers) > ARGS:
            raise BadCommandError(f'more than 5 numbers after keyword "{keyword[:40]}"')
        args = [float32(n) for n in numbers]
        self.args = tuple(args + [0.0] * (ARGS - len(args)))
        if check:
            check_keyword(self.category, keyword)

    def word(self):
        """The category as scripts write it."""
        category = _BY_NUMBER.get(self.category)
        return category.word if category else str(self.category)

    def __repr__(self):
        numbers = " ".join(f"{a:g}" for a in self.args)
        return f"<{self.word()} {self.keyword} {numbers}>"


def make_command(command, check=True):
    """A Command from a tuple ("object", "position", 3, 0, 1, 0), a string
    "object position 3 0 1 0" (words split on blanks, numbers read as
    vandrel-cmd reads them) or a Command."""
    if isinstance(command, Command):
        return command
    if isinstance(command, str):
        words = command.split("#", 1)[0].split()
        if len(words) < 2:
            raise BadCommandError(f"{command[:40]!r}: a command is CATEGORY KEYWORD [a0 ... a4]")
        numbers = []
        for word in words[2:]:
            number = parse_number(word)
            if number is None:
                raise BadCommandError(f'"{word[:40]}" is not a number')
            numbers.append(number)
        return Command(words[0], words[1], numbers, check)
    try:
        category, keyword, *numbers = command
    except (TypeError, ValueError):
        raise BadCommandError(f"{command!r}: a command is (category, keyword, a0, ...)") from None
    return Command(category, keyword, numbers, check)


def _edit_distance(a, b):
    """Optimal string alignment: a swap of neighbours costs one."""
    if len(a) > _MAX_COMPARED or len(b) > _MAX_COMPARED:
        return _MAX_COMPARED * 2
    d = [[0] * (len(b) + 1) for _ in range(len(a) + 1)]
    for i in range(len(a) + 1):
        d[i][0] = i
    for j in range(len(b) + 1):
        d[0][j] = j
    for i in range(1, len(a) + 1):
        for j in range(1, len(b) + 1):
            cost = 0 if a[i - 1] == b[j - 1] else 1
            best = min(d[i - 1][j - 1] + cost, d[i - 1][j] + 1, d[i][j - 1] + 1)
            if i > 1 and j > 1 and a[i - 1] == b[j - 2] and a[i - 2] == b[j - 1]:
                best = min(best, d[i - 2][j - 2] + 1)
            d[i][j] = best
    return d[len(a)][len(b)]


def _nearest(typed, known, most=3):
    """Up to most words near enough to typed to be a slip (a third of the
    longer word's letters, at least two), nearest first, ties in order."""
    found = []
    for word in dict.fromkeys(known):  # a keyword listed twice is said once
        distance = _edit_distance(typed, word)
        longer = max(len(typed), len(word))
        if distance <= max(longer // 3, 2) and distance < longer:
            found.append((distance, len(found), word))
    return [word for _, _, word in sorted(found)[:most]]


def _choices(words):
    return words[0] if len(words) == 1 else ", ".join(words[:-1]) + " or " + words[-1]


def _hint(word, known):
    nearest = _nearest(word, known)
    return "; did you mean " + _choices(nearest) + "?" if nearest else ""
