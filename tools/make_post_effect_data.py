#!/usr/bin/env python3
"""Writes the data of the post-effect and texture-graphics examples into data/:

  fxglow_lite.png      a light map with bright bands (the glow example)
  fxanim_0..3.png      four frames of a flip-book: a bar sweeping round a dial
  fxscroll.png         diagonal stripes that tile (the scrolling example)
  fxmirror.png         a dark start image for a render-to-texture target
  fxshiny.obj          a cube model whose own cube map the engine loads ...
  fxshiny_CUBEMAP_right/_left/_top/_bottom/_back/_front.png
                       ... from these six faces (overwritten at run time)

All images are RGB. Image row 0 is the top of the picture.

Usage: tools/make_post_effect_data.py [output folder]   (default: data/ of the repo)
"""

import math
import os
import sys

from png_file import from_unit, write_png


def glow_light_map(x, y):
    # Two bright bands across a dark map: only they should glow.
    v = y / 127.0
    band = 1.0 if (0.2 < v < 0.35) or (0.65 < v < 0.8) else 0.08
    return (band, band * 0.9, band * 0.6)


def anim_frame(index):
    colours = [(1.0, 0.3, 0.2), (0.3, 1.0, 0.3), (0.3, 0.5, 1.0), (1.0, 0.9, 0.2)]
    angle = index * math.pi / 2.0
    colour = colours[index]

    def pixel(x, y):
        dx = (x - 31.5) / 31.5
        dy = (31.5 - y) / 31.5
        r = math.hypot(dx, dy)
        if r > 0.95:
            return (0.1, 0.1, 0.12)
        # The bar: points close to the ray at this frame's angle.
        along = dx * math.cos(angle) + dy * math.sin(angle)
        across = abs(-dx * math.sin(angle) + dy * math.cos(angle))
        if along > 0.0 and across < 0.14:
            return colour
        return (0.85, 0.85, 0.8)

    return pixel


def scroll_stripes(x, y):
    s = ((x + y) // 16) % 2
    return (0.95, 0.75, 0.1) if s else (0.15, 0.15, 0.2)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "data")
    os.makedirs(out, exist_ok=True)
    write_png(os.path.join(out, "fxglow_lite.png"), 128, 128, from_unit(glow_light_map))
    for i in range(4):
        write_png(os.path.join(out, "fxanim_%d.png" % i), 64, 64, from_unit(anim_frame(i)))
    write_png(os.path.join(out, "fxscroll.png"), 128, 128, from_unit(scroll_stripes))
    write_png(os.path.join(out, "fxmirror.png"), 256, 256, from_unit(lambda x, y: (0.1, 0.1, 0.1)))
    for face in ("right", "left", "top", "bottom", "back", "front"):
        write_png(os.path.join(out, "fxshiny_CUBEMAP_%s.png" % face), 256, 256,
                  from_unit(lambda x, y: (0.2, 0.2, 0.25)))
    with open(os.path.join(here, "..", "data", "cube.obj")) as f:
        cube = f.read()
    with open(os.path.join(out, "fxshiny.obj"), "w") as f:
        f.write(cube.replace("o cube", "o fxshiny", 1))


if __name__ == "__main__":
    main()
