"""Commands as the Python client makes them, without an engine: the
vocabulary it checks keywords with is the C++ client's, and it takes and
refuses what vandrel-cmd does, with the same words."""

import math
import os
import subprocess
import tempfile
import unittest

import vandrel
from vandrel import commands
from engine import need_bin, program


class CommandsTest(unittest.TestCase):
    def test_commands_become_records(self):
        cases = [
            (("object", "position", 3, 0, 1.5, -2), 1, b"position", (3, 0, 1.5, -2, 0)),
            ("new cLight -1  # a comment", 52, b"cLight", (-1, 0, 0, 0, 0)),
            ((17, "anything"), 17, b"anything", (0, 0, 0, 0, 0)),
            (("255", "x", 1e40, -1e40, 0.1), 255, b"x", (math.inf, -math.inf, 0.1, 0, 0)),
            (("load", "abcdefghijklmnopqrstuv"), 50, b"abcdefghijklmnopqrstuv", (0,) * 5),
        ]
        for given, category, name, args in cases:
            with self.subTest(given=given):
                command = vandrel.make_command(given)
                self.assertEqual(command.category, category)
                self.assertEqual(command.name, name)
                # Numbers travel as 32-bit floats.
                for got, expected in zip(command.args, args):
                    self.assertEqual(got, commands.float32(expected))
        self.assertNotEqual(commands.float32(0.1), 0.1)

    def test_bad_commands_are_refused(self):
        cases = [
            (("99", "x"), "marks an empty record"),
            ((256, "x"), "out of range"),
            (("objct", "active", 1), 'unknown category "objct"; did you mean object?'),
            (("object", "abcdefghijklmnopqrstuvw"), "longer than 22"),
            (("object", "pos ition"), "holds a blank"),
            (("object", "active", 1, 2, 3, 4, 5, 6), "more than 5 numbers"),
            (("object", "active", "1"), "is not a number"),
            (("object", "active", True), "is not a number"),
            ("object", "a command is"),
            ("object active 1x", "is not a number"),
        ]
        for given, part in cases:
            with self.subTest(given=given):
                with self.assertRaises(vandrel.BadCommandError) as caught:
                    vandrel.make_command(given)
                self.assertIn(part, str(caught.exception))

    def test_keywords_follow_the_engine_rule(self):
        # A name holding a keyword is taken; load and skybox take any name;
        # categories without commands take every name.
        for category, keyword in [("scene", "fogcolor"), ("scene", "bgcolor"), ("load", "anything"),
                                  ("skybox", "fxsky"), (20, "whatever"), ("object", "xpositionx")]:
            with self.subTest(keyword=keyword):
                vandrel.make_command((category, keyword))
        with self.assertRaises(vandrel.UnknownKeywordError) as caught:
            vandrel.make_command(("scene", "fogcolr"))
        self.assertEqual(caught.exception.suggestions, ("fogcolor",))
        # Unchecked, it is the engine's to refuse.
        self.assertEqual(vandrel.make_command(("scene", "fogcolr"), check=False).name, b"fogcolr")


class SameAsTheClientTest(unittest.TestCase):
    """The Python vocabulary is written from the C++ one; the matching and
    the suggestions are Python's own, so they are held to vandrel-cmd's."""

    def setUp(self):
        need_bin()

    def test_vocabulary_file_is_the_clients(self):
        written = subprocess.run([program("vandrel-cmd"), "--write-python-vocabulary", "-"],
                                 check=True, capture_output=True).stdout
        path = os.path.join(os.path.dirname(vandrel.__file__), "vocabulary.py")
        with open(path, "rb") as f:
            self.assertEqual(f.read(), written,
                             "python/vandrel/vocabulary.py differs from the vocabulary; rewrite it "
                             "with vandrel-cmd --write-python-vocabulary (or ninja python_vocabulary)")

    def test_checks_say_what_the_client_says(self):
        words = ["position", "positoin", "postion", "fogcolr", "colour", "cObjPZ", "cobjpz", "zz",
                 "cTextgfx", "cTexgfx", "delete", "all", "xx_active_xx", "spincam", "glws",
                 "Position", "addimpulse", "addimpuls", "rgb1", "texreset"]
        lines = []
        expected = []
        for category in vandrel.vocabulary.CATEGORIES:
            for word in words:
                lines.append(f"{category.word} {word}")
                try:
                    commands.check_keyword(category.number, word)
                    expected.append(None)
                except vandrel.UnknownKeywordError as error:
                    expected.append(str(error))
        by_line = client_check(lines)
        for number, (line, why) in enumerate(zip(lines, expected), 1):
            with self.subTest(line=line):
                self.assertEqual(by_line.get(number), why)
        self.assertGreater(sum(why is not None for why in expected), 0)
        self.assertGreater(sum(why is None for why in expected), 0)

    def test_numbers_are_read_as_the_client_reads_them(self):
        words = ["1", "-1.5", ".5", "1.", "+1e3", "1E-3", "0x10", "0X1.8p1", "-0x.8", "inf", "-Infinity",
                 "nan", "NaN(x_1)", "1e99", "1_000", "0x", "1e", ".", "0x1p", "e5", "1x", "nanx", "infin",
                 "+-1", "0x1.8e", "nan()", "1e+", "\u0661"]
        refused = client_check([f"scene fov {word}" for word in words])
        for number, word in enumerate(words, 1):
            with self.subTest(word=word):
                self.assertEqual(commands.parse_number(word) is None, number in refused, refused)
        self.assertEqual(commands.parse_number("0x1.8p1"), 3.0)
        self.assertTrue(math.isnan(commands.parse_number("NaN(x_1)")))


def client_check(lines):
    """What vandrel-cmd --check says of the lines: {line number: why}."""
    with tempfile.NamedTemporaryFile("w", suffix=".vcmd", encoding="utf-8", delete=False) as script:
        script.write("\n".join(lines) + "\n")
    try:
        said = subprocess.run([program("vandrel-cmd"), "--check", script.name],
                              capture_output=True, text=True).stderr
    finally:
        os.unlink(script.name)
    by_line = {}
    for line in said.splitlines():
        # "vandrel-cmd: FILE:N: why"
        rest = line.split(script.name + ":", 1)[1]
        number, why = rest.split(": ", 1)
        by_line[int(number)] = why
    return by_line


if __name__ == "__main__":
    unittest.main()
