#!/usr/bin/env python3
"""Runs the engine over damaged copies of its shipped data files: each file
emptied, cut to a few bytes, cut in half, missing its last byte, and with
bytes flipped in its header and throughout. The engine must start, draw the
demonstration (checked on its screenshot), name in its log a file it could
not read, and exit with status 0, without a sanitizer report.

Files read at start-up (the demonstration's models and texture, the font)
are damaged in place, one run each. Every other file is read through a
script that loads it: each damaged copy sits in a subfolder of its own
(with the files it goes with, such as a model's cube-map faces), so one run
of the engine loads many of them, each under its own name; a run that
fails is repeated one damaged copy at a time to name the culprit.

usage: damaged_data.py ENGINE DATA SCRATCH CHECKER [SHARD COUNT]
  A shard takes every COUNT-th file in name order, the files read at
  start-up shared out first.
"""

import os
import random
import shutil
import subprocess
import struct
import sys
import time
import zlib

WIDTH, HEIGHT = 240, 160
RUN_SECONDS = 240  # a hung engine fails the run long before CTest's limit
# Kept well below the 255 texture slots a run has.
LOADS_PER_RUN = 60
MAX_KEYWORD = 22
# Read before any command runs.
START_UP = {"floor.obj", "cube.obj", "plain.png", "font.png", "font.fnt"}
# The kinds of file the engine reads; anything else in the folder is ours.
KINDS = {".obj", ".3ds", ".gfx", ".png", ".jpg", ".fnt", ".vert", ".frag", ".vp", ".fp"}
MODELS = {".obj", ".3ds", ".gfx"}
PROGRAMS = {".vert", ".frag", ".vp", ".fp"}
# With one of the demonstration's models damaged, the rest of it still
# covers this much of each view.
MIN_DRAWN = 0.02
# Damage that the engine still takes without a word, or that still spoils
# the demonstration: (file name or extension, damages, problem). Such cases
# are printed and not counted; one that passes is printed too, so that it
# can leave this list.
NOT_YET_REFUSED = []
SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "SUMMARY: ")
DIGITS = "0123456789abcdefghijklmnopqrstuvwxyz"


def flipped(data, seed, head):
    """Bytes inverted at places chosen from the name: within the first 64
    bytes (headers, counts) or spread over the whole file."""
    out = bytearray(data)
    if not out:
        return bytes(out)
    rng = random.Random(seed)
    span = min(len(out), 64) if head else len(out)
    for _ in range(max(2, min(16, len(out) // 64))):
        out[rng.randrange(span)] ^= 0xFF
    return bytes(out)


def damages(name, data):
    seed = zlib.crc32(name.lower().encode())
    return [
        ("empty", b""),
        ("first 7 bytes", data[:7]),
        ("first half", data[: len(data) // 2]),
        ("last byte cut", data[:-1]),
        ("header bytes flipped", flipped(data, seed, True)),
        ("bytes flipped", flipped(data, seed + 1, False)),
    ]


def short_name(n):
    text = ""
    while True:
        text = DIGITS[n % 36] + text
        n //= 36
        if n == 0:
            return text


def engine_environment(engine):
    """Under AddressSanitizer the GL driver, and the EGL one that off-screen
    drawing uses, are kept loaded (they are unloaded with the last context),
    so that what they keep until exit still carries their names for the leak
    suppressions."""
    env = dict(os.environ)
    try:
        libraries = subprocess.run(["ldd", engine], capture_output=True, text=True).stdout
    except OSError:
        return env
    asan = [line.split()[2] for line in libraries.splitlines()
            if "libasan" in line and "=>" in line]
    driver = [
        os.path.join(d, "dri", "swrast_dri.so")
        for d in ("/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib64",
                  "/usr/lib")
        if os.path.exists(os.path.join(d, "dri", "swrast_dri.so"))
    ]
    if asan and driver:
        env["LD_PRELOAD"] = ":".join([asan[0], driver[0], "libEGL.so.1", "libEGL_mesa.so.0"])
    return env


class Runner:
    def __init__(self, engine, scratch, checker):
        self.checker = checker
        self.scratch = scratch
        self.folder = os.path.join(scratch, "Data")
        self.engine = os.path.join(scratch, "vandrel")
        self.env = engine_environment(engine)
        self.runs = 0
        # The engine looks for Data/ beside itself.
        shutil.rmtree(scratch, ignore_errors=True)
        os.makedirs(self.folder)
        try:
            os.link(engine, self.engine)
        except OSError:
            shutil.copy2(engine, self.engine)
        self.script = os.path.join(scratch, "loads.vcmd")

    def run(self, loads, whole_demonstration=True):
        """Runs the engine with a script of loads; answers (problems, stderr).
        The picture must show the whole demonstration, or with a model of
        its own damaged, at least something drawn in each view."""
        with open(self.script, "w") as f:
            f.writelines(f"load {name}\n" for name in loads)
        for leftover in os.listdir(self.folder):
            if leftover.lower().startswith("screen"):
                os.remove(os.path.join(self.folder, leftover))
        self.runs += 1
        command = [self.engine, "--windowed", "--size", f"{WIDTH}x{HEIGHT}", "--frames", "3",
                   "--script", self.script, "--screenshot"]
        try:
            run = subprocess.run(command, capture_output=True, text=True, errors="replace",
                                 timeout=RUN_SECONDS, env=self.env)
        except subprocess.TimeoutExpired:
            return [f"no exit within {RUN_SECONDS} s"], ""
        problems = []
        if run.returncode != 0:
            problems.append(f"exit status {run.returncode}")
        if any(mark in run.stderr for mark in SANITIZER_MARKS):
            problems.append("sanitizer report")
        if "script error" in run.stdout:
            problems.append("the script stopped: " + run.stdout.strip()[-200:])
        picture = os.path.join(self.folder, "screen1.png")
        if run.returncode == 0:
            if not os.path.exists(picture):
                problems.append("no screenshot")
            elif not whole_demonstration:
                share = drawn_share(picture)
                if share is None or share < MIN_DRAWN:
                    problems.append(f"nothing drawn in a view (share {share})")
            else:
                check = subprocess.run([self.checker, picture, str(WIDTH), str(HEIGHT)],
                                       capture_output=True, text=True)
                if check.returncode != 0:
                    problems.append("the demonstration is not in the picture: " +
                                    check.stdout.strip().replace("\n", "; "))
        return problems, run.stderr


def read_png(path):
    """Width, height and rows of RGB triples of an 8-bit RGB or RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    pos, idat, header = 8, b"", None
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos : pos + 8])
        body = data[pos + 8 : pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    if not header or header[2] != 8 or header[3] not in (2, 6) or header[6] != 0:
        return None
    width, height = header[0], header[1]
    step = 3 if header[3] == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * step
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1 : (y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - step] if i >= step else 0
            up = previous[i]
            corner = previous[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                guess = left + up - corner
                pa, pb, pc = abs(guess - left), abs(guess - up), abs(guess - corner)
                near = left if pa <= pb and pa <= pc else (up if pb <= pc else corner)
                line[i] = (line[i] + near) & 0xFF
        rows.append([tuple(line[x * step : x * step + 3]) for x in range(width)])
        previous = line
    return width, height, rows


def drawn_share(path):
    """The least share, over the two stereo views, of pixels that are not
    the demonstration's background (0, 77, 128)."""
    image = read_png(path)
    if not image:
        return None
    width, height, rows = image
    shares = []
    for x0, x1 in ((0, width // 2), (width // 2, width)):
        drawn = sum(1 for row in rows for c in row[x0:x1]
                    if abs(c[0]) > 2 or abs(c[1] - 77) > 2 or abs(c[2] - 128) > 2)
        shares.append(drawn / ((x1 - x0) * height))
    return min(shares)


def report(what, problems, err):
    print(f"FAIL {what}: " + "; ".join(problems))
    lines = err.strip().splitlines()
    if lines:
        print("  engine stderr (end):\n    " + "\n    ".join(lines[-40:]))


def named_in_log(err, name):
    return name.lower() in err.lower()


def base_of(f):
    return os.path.splitext(f)[0]


def companions(f, shipped):
    """Files a damaged copy of f needs beside it to be read the way the
    engine reads f, and the name to load: a cube-map face goes with its
    model and the other five faces; a GLSL source with its partner."""
    base, ext = os.path.splitext(f)
    if "_CUBEMAP_" in base:
        owner = base.split("_CUBEMAP_")[0]
        models = [s for s in shipped if base_of(s) == owner and os.path.splitext(s)[1] in MODELS]
        if models:
            faces = [s for s in shipped if s.startswith(owner + "_CUBEMAP_") and s != f]
            return models + faces, owner
    if ext in MODELS:
        faces = [s for s in shipped if s.startswith(base + "_CUBEMAP_")]
        return faces, base
    if ext in PROGRAMS:
        partners = [s for s in shipped
                    if base_of(s) == base and s != f and os.path.splitext(s)[1] in PROGRAMS]
        return partners, base
    return [], base


def known(f, label, problem):
    ext = os.path.splitext(f)[1].lower()
    return any((f.lower() == key or ext == key) and label in labels and problem.startswith(what)
               for key, labels, what in NOT_YET_REFUSED)


def settle(f, label, what, problems, err):
    """Prints the outcome of one damaged copy; answers 1 when it failed."""
    listed = [p for p in problems if known(f, label, p)]
    if listed and len(listed) == len(problems):
        print(f"known {what}: " + "; ".join(listed))
        return 0
    if problems:
        report(what, problems, err)
        return 1
    if any(known(f, label, w) for _, _, w in NOT_YET_REFUSED):
        print(f"passes now, leave it out of NOT_YET_REFUSED: {what}")
    return 0


def damage_in_place(runner, data, f):
    """A start-up file: the engine itself reads the damaged copy."""
    failures = 0
    path = os.path.join(runner.folder, f)
    with open(path, "rb") as source:
        original = source.read()
    for label, damaged in damages(f, original):
        if damaged == original:
            continue
        with open(path, "wb") as out:
            out.write(damaged)
        problems, err = runner.run([], os.path.splitext(f)[1].lower() not in MODELS)
        if len(damaged) < 8 and not named_in_log(err, base_of(f)):
            problems.append(f"nothing logged about \"{base_of(f)}\"")
        failures += settle(f, label, f"{f} ({label})", problems, err)
    with open(path, "wb") as out:
        out.write(original)
    return failures


def damage_in_folders(runner, data, files, shipped):
    """Every damaged copy of files in a subfolder of its own; answers the
    number of copies that failed and the number made."""
    cases = []  # (file, damage, load name, must be named in the log)
    for f in files:
        extras, load = companions(f, shipped)
        with open(os.path.join(data, f), "rb") as source:
            original = source.read()
        for label, damaged in damages(f, original):
            if damaged == original:
                continue
            sub = short_name(len(cases))
            name = f"{sub}/{load}"
            if len(name) > MAX_KEYWORD:
                print(f"skipped {f} ({label}): the name {name} does not fit a command")
                continue
            folder = os.path.join(runner.folder, sub)
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, f), "wb") as out:
                out.write(damaged)
            for extra in extras:
                shutil.copyfile(os.path.join(data, extra), os.path.join(folder, extra))
            cases.append((f, label, name, len(damaged) < 8))

    failures = 0
    for start in range(0, len(cases), LOADS_PER_RUN):
        batch = cases[start : start + LOADS_PER_RUN]
        problems, err = runner.run([name for _, _, name, _ in batch])
        if problems:
            # One at a time, to name the culprit.
            culprits = 0
            for f, label, name, _ in batch:
                alone, alone_err = runner.run([name])
                culprits += settle(f, label, f"{f} ({label}) as {name}", alone, alone_err)
            if culprits == 0:
                report("a run of several damaged files (each alone passes)", problems, err)
                culprits = 1
            failures += culprits
            continue
        for f, label, name, must_name in batch:
            silent = must_name and not named_in_log(err, name)
            missing = [f"nothing logged about \"{name}\""] if silent else []
            failures += settle(f, label, f"{f} ({label}) as {name}", missing, err)
    return failures, len(cases)


def main(argv):
    if len(argv) not in (5, 7):
        print(__doc__, file=sys.stderr)
        return 2
    engine, data, scratch, checker = argv[1:5]
    shard, count = (int(argv[5]), int(argv[6])) if len(argv) == 7 else (0, 1)
    shipped = sorted(
        f for f in os.listdir(data)
        if os.path.isfile(os.path.join(data, f)) and os.path.splitext(f)[1].lower() in KINDS
        and not f.lower().startswith("screen")
    )
    if not shipped:
        print(f"no data files in {data}")
        return 1
    # The files read at start-up cost a run each: they are shared out first.
    early = [f for f in shipped if f.lower() in START_UP]
    later = [f for f in shipped if f.lower() not in START_UP]
    mine = early[shard::count] + later[(shard + len(early)) % count :: count]

    runner = Runner(engine, scratch, checker)
    for f in shipped:
        shutil.copyfile(os.path.join(data, f), os.path.join(runner.folder, f))
    started = time.monotonic()
    # The undamaged folder first: a failure there is not about damage.
    problems, err = runner.run([base_of(f) for f in mine if f.lower() not in START_UP and
                                len(base_of(f)) <= MAX_KEYWORD])
    said = [line for line in err.splitlines() if "warning:" in line or "error:" in line]
    if problems or said:
        report("the undamaged folder", problems + ["warnings or errors"] * bool(said), err)
        return 1

    failures = 0
    for f in mine:
        if f.lower() in START_UP:
            failures += damage_in_place(runner, data, f)
    batched, copies = damage_in_folders(
        runner, data, [f for f in mine if f.lower() not in START_UP], shipped)
    failures += batched
    print(f"{len(mine)} files ({', '.join(mine)}): {copies} damaged copies loaded in folders, "
          f"{runner.runs} runs of the engine in {time.monotonic() - started:.0f} s, "
          f"{failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
