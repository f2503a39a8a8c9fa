#!/usr/bin/env python3
"""Writes a flat square grid model for the water and fluid examples:
data/grid64.obj, 64 x 64 vertices in the x-z plane with height y = 0.

Vertices are stored row by row (index = column + row * side), which is the
layout the water and fluid simulations expect; x grows with the column and
z with the row, centred on the origin. Every vertex has its own 'vt' line in
the same order, since the engine's OBJ reader looks texture coordinates up
by vertex index. Faces run counter-clockwise seen from above (+y), so they
are front faces under the default object winding.

Usage: tools/make_grid.py [output folder] [side] [spacing]
       (defaults: data/ of the repo, 64, 10)
"""

import os
import sys


def grid_obj(side, spacing):
    half = (side - 1) * spacing / 2.0
    lines = ["# flat grid %d x %d, spacing %g, made by tools/make_grid.py" % (side, side, spacing),
             "o grid%d" % side]
    for row in range(side):
        for column in range(side):
            lines.append("v %g 0 %g" % (column * spacing - half, row * spacing - half))
    for row in range(side):
        for column in range(side):
            lines.append("vt %.4f %.4f" % (column / (side - 1.0), row / (side - 1.0)))
    for row in range(side - 1):
        for column in range(side - 1):
            q = column + row * side + 1  # OBJ indices start at 1
            for a, b, c in ((q, q + side, q + 1), (q + 1, q + side, q + side + 1)):
                lines.append("f %d/%d %d/%d %d/%d" % (a, a, b, b, c, c))
    return "\n".join(lines) + "\n"


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "data")
    side = int(sys.argv[2]) if len(sys.argv) > 2 else 64
    spacing = float(sys.argv[3]) if len(sys.argv) > 3 else 10.0
    if side < 3 or side > 256:
        sys.exit("side must be 3 to 256 (16-bit indices)")
    path = os.path.join(folder, "grid%d.obj" % side)
    with open(path, "w", newline="\n") as out:
        out.write(grid_obj(side, spacing))
    print("wrote", path)


if __name__ == "__main__":
    main()
