#!/usr/bin/env python3
"""Drives a running engine from Python: clears the demonstration, loads a
floor and a cube, lights them and takes the camera once round the cube.

    build/bin/vandrel --windowed --queue demo &
    PYTHONPATH=python python3 examples/python/orbit.py demo
"""

import math
import sys

import vandrel


def main(queue):
    with vandrel.connect(queue) as v:
        v.send("scene", "cleanup")
        v.send("scene", "color", 0.08, 0.1, 0.16)
        floor = v.send("load", "floor")
        cube = v.send("load", "cube")
        lamp = v.send("new", "cLight", -1)
        # Answers are kept in variables and passed on: no slot is guessed.
        v.send_many([
            ("object", "active", floor, 1),
            ("object", "lighted", floor, 1),
            ("object", "diffuse", floor, 0.55, 0.55, 0.5),
            ("object", "active", cube, 1),
            ("object", "lighted", cube, 1),
            ("object", "position", cube, 0, 100, 0),
            ("object", "diffuse", cube, 0.9, 0.15, 0.1),
            ("light", "diffuse", lamp, 1, 1, 0.95),
            ("light", "position", lamp, -1500, 2500, 2000),
            ("light", "active", lamp, 1),
            ("scene", "fov", 50),
        ])
        # Once round at 900 units, a step a frame, looking down at the cube
        # (the camera turns about y by the angle it stands at).
        for step in range(120):
            angle = 360.0 * step / 120
            x = 900 * math.sin(math.radians(angle))
            z = -900 * math.cos(math.radians(angle))
            v.send_many([("scene", "position", x, 450, z), ("scene", "rotation", -20, -angle, 0)])
            v.wait(1)
        print("camera at", v.send("status", "cCamPX"), v.send("status", "cCamPZ"))


if __name__ == "__main__":
    try:
        main(sys.argv[1] if len(sys.argv) > 1 else "default")
    except vandrel.VandrelError as error:
        sys.exit(f"orbit: {error}")
