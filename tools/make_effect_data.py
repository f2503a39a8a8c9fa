#!/usr/bin/env python3
"""Writes the images of the effect examples into data/:

  fxsky_top/_bottom/_left/_right/_back/_front.png  a dusk sky box
  fx_spark.png    a soft round spot for particles
  fx_flame.png    a soft flame-shaped spot for fire particles
  fx_sunflare.png a bright sun disc with rays for lens flares

All are RGB: the engine draws particles and flares by adding, so black is
"nothing" and no alpha is needed. Image row 0 is the top of the picture.

Usage: tools/make_effect_data.py [output folder]   (default: data/ of the repo)
"""

import math
import os
import sys

from png_file import from_unit, write_png


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def smooth(t):
    t = max(0.0, min(1.0, t))
    return t * t * (3 - 2 * t)


ZENITH = (0.10, 0.16, 0.42)
HIGH = (0.25, 0.38, 0.70)
HORIZON = (0.95, 0.62, 0.35)
GROUND = (0.10, 0.09, 0.08)
FAR_GROUND = (0.22, 0.18, 0.15)
SIZE = 128


def sky_colour(elevation, azimuth):
    """elevation -1 (down) .. 1 (up); azimuth in radians around the box."""
    if elevation >= 0:
        glow = 0.5 - 0.5 * math.cos(azimuth)  # warmer towards the front face
        horizon = mix(HIGH, HORIZON, 0.55 + 0.45 * glow)
        if elevation < 0.35:
            return mix(horizon, HIGH, smooth(elevation / 0.35))
        return mix(HIGH, ZENITH, smooth((elevation - 0.35) / 0.65))
    # Ground: darker away from the horizon, with faint stripes of fields.
    stripes = 0.03 * math.sin(azimuth * 24.0)
    base = mix(FAR_GROUND, GROUND, smooth(-elevation / 0.4))
    return tuple(c + stripes for c in base)


def direction(face, u, v):
    """Direction through texel (u, v) of a face, u, v in -1..1 (v up)."""
    if face == "top":
        return (u, 1.0, v)
    if face == "bottom":
        return (u, -1.0, -v)
    if face == "left":
        return (-1.0, v, -u)
    if face == "right":
        return (1.0, v, u)
    if face == "back":
        return (-u, v, 1.0)
    return (u, v, -1.0)  # front


def sky_face(face):
    def pixel(x, y):
        u = (x + 0.5) / SIZE * 2 - 1
        v = 1 - (y + 0.5) / SIZE * 2
        d = direction(face, u, v)
        n = math.sqrt(d[0] ** 2 + d[1] ** 2 + d[2] ** 2)
        elevation = d[1] / n
        azimuth = math.atan2(d[0], d[2])
        return sky_colour(elevation, azimuth)

    return pixel


def spark(x, y, size=64):
    dx = (x + 0.5) / size * 2 - 1
    dy = (y + 0.5) / size * 2 - 1
    r = math.sqrt(dx * dx + dy * dy)
    a = (1 - smooth(r)) ** 2
    return (a, a, a)


def flame(x, y, size=64):
    dx = (x + 0.5) / size * 2 - 1
    dy = (y + 0.5) / size * 2 - 1  # -1 top
    # Narrower towards the top: a tear drop pointing up.
    width = 0.35 + 0.45 * (dy + 1) / 2
    r = math.sqrt((dx / width) ** 2 + (dy * 0.9) ** 2)
    a = (1 - smooth(r)) ** 1.5
    return (a, a, a)


def sunflare(x, y, size=128):
    dx = (x + 0.5) / size * 2 - 1
    dy = (y + 0.5) / size * 2 - 1
    r = math.sqrt(dx * dx + dy * dy)
    angle = math.atan2(dy, dx)
    core = 1.0 if r < 0.12 else max(0.0, 1 - (r - 0.12) / 0.25) ** 2
    halo = 0.35 * max(0.0, 1 - r) ** 2
    rays = 0.45 * max(0.0, math.cos(angle * 6)) ** 40 * max(0.0, 1 - r) ** 1.5
    a = min(1.0, core + halo + rays)
    return (a, a * 0.95, a * 0.85)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "data")
    os.makedirs(out, exist_ok=True)
    for face in ("top", "bottom", "left", "right", "back", "front"):
        write_png(os.path.join(out, "fxsky_%s.png" % face), SIZE, SIZE, from_unit(sky_face(face)))
    write_png(os.path.join(out, "fx_spark.png"), 64, 64, from_unit(spark))
    write_png(os.path.join(out, "fx_flame.png"), 64, 64, from_unit(flame))
    write_png(os.path.join(out, "fx_sunflare.png"), 128, 128, from_unit(sunflare))


if __name__ == "__main__":
    main()
