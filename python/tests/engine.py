"""A real engine for the tests: the one in VANDREL_BIN (the build's bin
folder), drawing off screen with no display, serving a queue of its own."""

import os
import signal
import subprocess
import tempfile
import time
import unittest

import vandrel

BIN = os.environ.get("VANDREL_BIN", "")
# Under the sanitizers an engine takes a while to start.
START_SECONDS = 60


def need_bin():
    if not BIN or not os.path.exists(os.path.join(BIN, "vandrel")):
        raise unittest.SkipTest("VANDREL_BIN names no build's bin folder (ctest sets it)")


def program(name):
    return os.path.join(BIN, name)


class Engine:
    """vandrel --queue NAME, with no display; output kept in files."""

    def __init__(self, name, *options):
        need_bin()
        self.name = f"{name}{os.getpid()}"
        self.output = tempfile.TemporaryFile()
        self.errors = tempfile.TemporaryFile()
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
        self.process = subprocess.Popen(
            [program("vandrel"), "--windowed", "--size", "320x200", "--mono", "--queue", self.name, *options],
            stdout=self.output, stderr=self.errors, env=env)
        deadline = time.monotonic() + START_SECONDS
        while True:
            try:
                with vandrel.connect(self.name, timeout=2) as v:
                    v.send("status", "cObject", 0)
                return
            except vandrel.VandrelError:
                if self.process.poll() is not None or time.monotonic() > deadline:
                    said = self.said()
                    self.stop()
                    raise RuntimeError(f"the engine did not start: {said}")
                time.sleep(0.1)

    def said(self):
        """What the engine printed, standard output and error (until stop)."""
        text = ""
        for f in (self.output, self.errors):
            f.seek(0)
            text += f.read().decode("utf-8", "replace")
        return text

    def signal(self, number):
        self.process.send_signal(number)

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGCONT)
            self.process.terminate()
            try:
                self.process.wait(30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.output.close()
        self.errors.close()
