#!/usr/bin/env python3
"""Soak test helpers.

post: drives a running engine through vandrel-cmd with random valid commands
for a given time: creates, moves, recolours and deletes objects and lights,
and switches effects (blur, glow, bloom, fog, particles, flares, water, fluid,
texture graphics, sky box, shadows, deformers, fades) on and off. Every
element it makes is kept within a fixed number, so a steady engine holds a
steady amount of memory.

judge: reads "seconds VmRSS RssAnon" samples (kB) of the engine's memory and
says whether its anonymous resident memory kept growing (see judge_samples
for the rule).
"""

import argparse
import random
import statistics
import subprocess
import sys
import time

# Kept low enough that the engine's tables never fill (8 lights, one of them
# the demonstration's).
MAX_OBJECTS = 24
MAX_LIGHTS = 5
MAX_EACH_EFFECT = 3

MODELS = ["cube", "cube", "cube", "floor", "pass_orb", "pass_tile", "fxshiny"]
SPRITES = ["fx_spark", "fx_flame", "fx_sunflare"]
SINGLES = ["cBlur", "cGlow", "cBloom"]
SINGLE_CATEGORY = {"cBlur": "blur", "cGlow": "glow", "cBloom": "bloom"}


def rnd(low, high):
    return round(random.uniform(low, high), 2)


def colour():
    return f"{rnd(0, 1)} {rnd(0, 1)} {rnd(0, 1)}"


def place(across, low, high):
    return f"{rnd(-across, across)} {rnd(low, high)} {rnd(-across, across)}"


class Engine:
    """One vandrel-cmd process reading commands on its standard input."""

    def __init__(self, cmd, queue):
        self.process = subprocess.Popen(
            [cmd, "-q", queue, "-t", "30", "-f", "-"],
            stdin=subprocess.PIPE,
            stdout=subprocess.PIPE,
            text=True,
            bufsize=1,
        )
        self.sent = 0

    def run(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        answer = self.process.stdout.readline()
        if not answer:
            code = self.process.wait()
            raise SystemExit(f"soak: vandrel-cmd ended ({code}) at: {line}")
        self.sent += 1
        return float(answer)

    def close(self):
        self.process.stdin.close()
        return self.process.wait()


class Producer:
    def __init__(self, engine):
        self.engine = engine
        self.objects = []  # object slots made here
        self.lights = []
        self.attached = {}  # object slot -> [(delete keyword, index)]
        kinds = ["cParticle", "cFlare", "cShadow", "cWater", "cFluide", "cTexgfx", "cDeform"]
        self.effects = {k: [] for k in kinds}
        self.singles = {k: False for k in SINGLES}
        self.skybox = False

    def run(self, line):
        return self.engine.run(line)

    def some_object(self, own=False):
        if own or random.random() < 0.5:
            return random.choice(self.objects) if self.objects else None
        return random.randint(3, 258)  # a cube of the demonstration

    def attach(self, slot, kind, index):
        self.attached.setdefault(slot, []).append((kind, index))
        self.effects[kind].append((index, slot))

    def forget(self, kind, index):
        self.effects[kind] = [e for e in self.effects[kind] if e[0] != index]
        for slot, items in self.attached.items():
            self.attached[slot] = [i for i in items if i != (kind, index)]

    # Objects -------------------------------------------------------------

    def load_object(self):
        if len(self.objects) >= MAX_OBJECTS:
            return self.delete_object()
        model = random.choice(MODELS)
        slot = int(self.run(f"load {model}"))
        if slot < 0:
            return
        self.objects.append(slot)
        self.run(f"object active {slot} 1")
        self.run(f"object lighted {slot} 1")
        self.run(f"object position {slot} {rnd(-600, 600)} {rnd(0, 800)} {rnd(-600, 600)}")

    def delete_object(self):
        slot = self.some_object(own=True)
        if slot is not None:
            self.remove_object(slot)

    def remove_object(self, slot):
        # What hangs on the object goes first, as a careful producer does.
        for kind, index in list(self.attached.get(slot, [])):
            self.run(f"delete {kind} {index}")
            self.forget(kind, index)
        self.attached.pop(slot, None)
        self.run(f"delete cObject {slot}")
        self.objects.remove(slot)

    def move_object(self):
        slot = self.some_object()
        if slot is None:
            return
        self.run(f"object position {slot} {rnd(-600, 600)} {rnd(0, 1500)} {rnd(-600, 600)}")
        self.run(f"object rotation {slot} {rnd(-180, 180)} {rnd(-180, 180)} {rnd(-180, 180)}")

    def recolour_object(self):
        slot = self.some_object()
        if slot is None:
            return
        self.run(f"object diffuse {slot} {colour()}")
        self.run(f"object ambient {slot} {colour()}")
        if random.random() < 0.3:
            self.run(f"object alpha {slot} {rnd(0.2, 1)}")

    def fog_object(self):
        slot = self.some_object()
        if slot is not None:
            self.run(f"object fog {slot} {random.randint(0, 1)}")

    # Lights --------------------------------------------------------------

    def light(self):
        if len(self.lights) < MAX_LIGHTS and random.random() < 0.5:
            index = int(self.run("new cLight -1"))
            if index < 0:
                return
            self.lights.append(index)
            self.run(f"light diffuse {index} {colour()}")
            self.run(f"light position {index} {place(3000, 500, 3000)}")
            self.run(f"light active {index} 1")
        elif self.lights and random.random() < 0.4:
            index = random.choice(self.lights)
            self.run(f"delete cLight {index}")
            self.lights.remove(index)
        elif self.lights:
            index = random.choice(self.lights)
            self.run(f"light diffuse {index} {colour()}")
            self.run(f"light position {index} {place(3000, 500, 3000)}")
            self.run(f"light active {index} {random.randint(0, 1)}")

    # Effects -------------------------------------------------------------

    def sprite(self):
        name = random.choice(SPRITES)
        texture = int(self.run(f"load {name}"))
        return texture if texture > 0 else None

    def particles(self):
        systems = self.effects["cParticle"]
        if systems and (len(systems) >= MAX_EACH_EFFECT or random.random() < 0.3):
            index, _ = random.choice(systems)
            self.run(f"delete cParticle {index}")
            self.forget("cParticle", index)
            return
        if systems and random.random() < 0.4:
            index, _ = random.choice(systems)
            self.run(f"particle active {index} {random.randint(0, 1)}")
            self.run(f"particle total {index} {random.randint(10, 400)}")
            return
        index = int(self.run("new cParticle -1"))
        if index < 0:
            return
        self.effects["cParticle"].append((index, None))
        texture = self.sprite()
        if texture:
            self.run(f"particle texture {index} {texture}")
        self.run(f"particle total {index} {random.randint(20, 400)}")
        self.run(f"particle position {index} {rnd(-400, 400)} {rnd(20, 300)} {rnd(-400, 400)}")
        self.run(f"particle volume {index} {rnd(0, 40)} 0 {rnd(0, 40)}")
        self.run(f"particle direct {index} 0 {rnd(1, 15)} 0")
        self.run(f"particle life {index} {random.randint(10, 80)}")
        self.run(f"particle size {index} {rnd(2, 30)}")
        self.run(f"particle rgb1 {index} {colour()}")
        self.run(f"particle speed {index} 20")
        self.run(f"particle active {index} 1")

    def flare(self):
        flares = self.effects["cFlare"]
        if flares and (len(flares) >= MAX_EACH_EFFECT or random.random() < 0.3):
            index, _ = random.choice(flares)
            self.run(f"delete cFlare {index}")
            self.forget("cFlare", index)
            return
        index = int(self.run("new cFlare -1"))
        if index < 0:
            return
        self.effects["cFlare"].append((index, None))
        texture = self.sprite()
        if texture:
            self.run(f"flare texture {index} {texture}")
        self.run(f"flare position {index} {rnd(-3000, 3000)} {rnd(500, 3000)} {rnd(-9000, 9000)}")
        self.run(f"flare size {index} {rnd(100, 800)}")
        self.run(f"flare color {index} {colour()} 1")
        self.run(f"flare lens {index} {rnd(0, 1)} {rnd(0, 1)} {random.randint(0, 30)} 1")
        self.run(f"flare active {index} 1")

    def shadow(self):
        shadows = self.effects["cShadow"]
        if shadows and (len(shadows) >= MAX_EACH_EFFECT or random.random() < 0.3):
            index, _ = random.choice(shadows)
            self.run(f"delete cShadow {index}")
            self.forget("cShadow", index)
            return
        slot = self.some_object(own=True)
        if slot is None:
            return
        index = int(self.run(f"new cShadow {slot} -1"))
        if index < 0:
            return
        self.attach(slot, "cShadow", index)
        self.run(f"shadow active {index}")

    def surface_effect(self, kind, category):
        """Water and fluid live on an object's surface: a grid of their own."""
        items = self.effects[kind]
        if items and (len(items) >= MAX_EACH_EFFECT - 1 or random.random() < 0.3):
            _, slot = random.choice(items)
            self.remove_object(slot)
            return
        slot = int(self.run("load grid64"))
        if slot < 0:
            return
        self.objects.append(slot)
        self.run(f"object active {slot} 1")
        self.run(f"object position {slot} {rnd(-500, 500)} {rnd(0, 300)} {rnd(-500, 500)}")
        index = int(self.run(f"new {kind} {slot}"))
        if index < 0:
            return
        self.attach(slot, kind, index)
        if kind == "cWater":
            self.run(f"water speed {index} 10 {random.randint(20, 200)}")
            self.run(f"water wave {index} {random.randint(0, 2)} {rnd(5, 40)} 0.02")
            self.run(f"water coord {index} -1 -1")
        else:
            cell = f"{random.randint(1, 60)} {random.randint(1, 60)}"
            self.run(f"fluid addimpulse {index} {cell} {rnd(1, 20)} {rnd(10, 80)}")
            self.run(f"fluid duration {index} {random.randint(500, 5000)}")
            self.run(f"fluid speed {index} 10")
        self.run(f"{category} active {index} 1")

    def water(self):
        self.surface_effect("cWater", "water")

    def fluid(self):
        self.surface_effect("cFluide", "fluid")

    def texgfx(self):
        items = self.effects["cTexgfx"]
        if items and (len(items) >= MAX_EACH_EFFECT or random.random() < 0.3):
            index, _ = random.choice(items)
            self.run(f"delete cTexgfx {index}")
            self.forget("cTexgfx", index)
            return
        slot = self.some_object(own=True)
        if slot is None:
            return
        index = int(self.run(f"new cTexgfx {slot}"))
        if index < 0:
            return
        self.attach(slot, "cTexgfx", index)
        if random.random() < 0.5:
            self.run(f"texgfx shift {index} {rnd(-0.05, 0.05)} {rnd(-0.05, 0.05)} 20")
        else:
            for _ in range(random.randint(1, 3)):
                texture = self.sprite()
                if texture:
                    self.run(f"texgfx addtex {index} {texture}")
            self.run(f"texgfx change {index} {random.randint(50, 300)}")
        self.run(f"texgfx active {index} 1")

    def deformer(self):
        items = self.effects["cDeform"]
        if items and (len(items) >= MAX_EACH_EFFECT or random.random() < 0.3):
            index, _ = random.choice(items)
            self.run(f"delete cDeform {index}")
            self.forget("cDeform", index)
            return
        slot = self.some_object(own=True)
        if slot is None:
            return
        index = int(self.run(f"new cDeform {slot}"))
        if index < 0:
            return
        self.attach(slot, "cDeform", index)
        self.run(f"deform speed {index} 10")
        self.run(f"deform spin {index} {rnd(-10, 10)} {rnd(-10, 10)} 0")
        self.run(f"deform active {index} 1")

    def single(self):
        kind = random.choice(SINGLES)
        category = SINGLE_CATEGORY[kind]
        if not self.singles[kind]:
            self.run(f"new {kind}")
            self.singles[kind] = True
            if kind == "cBlur":
                self.run(f"blur duration 0 {random.randint(1, 4)}")
                self.run(f"blur color 0 {colour()} 1")
            else:
                size = random.choice([128, 256, 512])
                copies = random.randint(1, 6)
                self.run(f"{category} settings 0 {size} {copies} {random.randint(1, 3)}")
                self.run(f"{category} color 0 {colour()} {rnd(0.2, 1)}")
                if kind == "cBloom":
                    self.run(f"bloom fullscreen 0 {random.randint(0, 1)}")
            self.run(f"{category} active 0 1")
        elif random.random() < 0.5:
            self.run(f"{category} active 0 {random.randint(0, 1)}")
        else:
            self.run(f"delete {kind} 0")
            self.singles[kind] = False

    def sky(self):
        if not self.skybox:
            self.run("new cSkybox")
            self.run("skybox fxsky")
            self.run(f"skybox size {random.randint(2000, 20000)}")
            self.run("skybox active 1")
            self.skybox = True
        elif random.random() < 0.5:
            self.run(f"skybox active {random.randint(0, 1)}")
        else:
            self.run("delete cSkybox 0")
            self.skybox = False

    def scene(self):
        choice = random.random()
        if choice < 0.4:
            self.run(f"scene fogrange {rnd(100, 2000)} {rnd(2500, 9000)}")
            self.run(f"scene fogcolor {colour()}")
        elif choice < 0.6:
            self.run(f"scene fade {colour()} {rnd(0.3, 1)} {rnd(0.01, 0.1)}")
        elif choice < 0.8:
            self.run(f"scene color {colour()}")
        else:
            self.run(f"status cObjPY {random.randint(0, 258)}")

    def actions(self):
        return [
            (self.load_object, 6),
            (self.delete_object, 3),
            (self.move_object, 10),
            (self.recolour_object, 8),
            (self.fog_object, 2),
            (self.light, 5),
            (self.particles, 3),
            (self.flare, 2),
            (self.shadow, 2),
            (self.water, 1),
            (self.fluid, 1),
            (self.texgfx, 2),
            (self.deformer, 2),
            (self.single, 3),
            (self.sky, 1),
            (self.scene, 3),
        ]


def post(args):
    random.seed(args.seed)
    engine = Engine(args.cmd, args.queue)
    producer = Producer(engine)
    actions = producer.actions()
    if args.only:
        wanted = args.only.split(",")
        unknown = set(wanted) - {a.__name__ for a, _ in actions}
        if unknown:
            raise SystemExit(f"soak: no action {', '.join(sorted(unknown))}")
        actions = [(a, w) for a, w in actions if a.__name__ in wanted]
    end = time.monotonic() + args.seconds
    while time.monotonic() < end:
        random.choices([a for a, _ in actions], weights=[w for _, w in actions])[0]()
    code = engine.close()
    print(f"soak: {engine.sent} commands posted, seed {args.seed}")
    return code


def judge_samples(samples, tolerance_mb):
    """The first half is warm-up: the GL driver keeps compiled shader
    variants for the state combinations it has met, a cache that takes
    minutes of random commands to fill. Over the second half, memory kept
    growing when the median of its last third lies more than tolerance_mb
    above the median of its first third and the least-squares slope over it
    is positive."""
    settled = samples[len(samples) // 2 :]
    if len(settled) < 6:
        return True, "too few samples to judge"
    third = len(settled) // 3
    first = statistics.median(kb for _, kb in settled[:third]) / 1024
    last = statistics.median(kb for _, kb in settled[-third:]) / 1024
    n = len(settled)
    mean_t = sum(t for t, _ in settled) / n
    mean_kb = sum(kb for _, kb in settled) / n
    covariance = sum((t - mean_t) * (kb - mean_kb) for t, kb in settled)
    spread = sum((t - mean_t) ** 2 for t, _ in settled)
    slope = covariance / spread * 60 / 1024 if spread else 0.0  # MB a minute
    everything = [kb / 1024 for _, kb in samples]
    summary = (
        f"{len(samples)} samples over {samples[-1][0] - samples[0][0]:.0f} s; "
        f"min {min(everything):.1f} MB, max {max(everything):.1f} MB; "
        f"second half: first-third median {first:.1f} MB, last-third median {last:.1f} MB "
        f"({last - first:+.1f} MB), slope {slope:+.3f} MB/min"
    )
    grew = last - first > tolerance_mb and slope > 0
    return not grew, summary


def judge(args):
    resident, anonymous = [], []
    with open(args.samples) as f:
        for line in f:
            parts = line.split()
            if len(parts) == 3:
                resident.append((float(parts[0]), int(parts[1])))
                anonymous.append((float(parts[0]), int(parts[2])))
    if not anonymous:
        print("soak: no memory samples")
        return 1
    ok, summary = judge_samples(anonymous, args.tolerance_mb)
    print(f"soak: VmRSS {judge_samples(resident, args.tolerance_mb)[1]}")
    print(f"soak: RssAnon {summary}")
    print(f"soak: {'flat' if ok else 'KEPT GROWING'} (limit {args.tolerance_mb} MB)")
    return 0 if ok else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    sub = parser.add_subparsers(dest="what", required=True)
    p = sub.add_parser("post", help="post random commands for a while")
    p.add_argument("--cmd", required=True, help="the vandrel-cmd executable")
    p.add_argument("--queue", required=True)
    p.add_argument("--seconds", type=float, required=True)
    p.add_argument("--seed", type=int, default=int(time.time()))
    p.add_argument("--only", help="comma-separated actions to draw from (default: all)")
    j = sub.add_parser("judge", help="judge memory samples")
    j.add_argument("samples")
    j.add_argument("--tolerance-mb", type=float, default=8.0)
    args = parser.parse_args()
    return post(args) if args.what == "post" else judge(args)


if __name__ == "__main__":
    sys.exit(main())
