#!/usr/bin/env python3
"""Writes the demo's shipped data: data/floor.obj, data/cube.obj, data/Plain.png.

The engine's OBJ reader takes 'v', 'vt' and 'f a/a b/b c/c' triangles and
looks texture coordinates up by vertex index, so every box face gets its own
four vertices, each with its own 'vt' line in the same order. Faces run
counter-clockwise seen from outside, so the face normals point outwards and
the faces are front faces under the default object winding.

Usage: tools/make_demo_data.py [output folder]   (default: data/ of the repo)
"""

import os
import sys

from png_file import write_png


def box_faces(hx, hy, hz):
    """Six quads (corners counter-clockwise seen from outside) of a box
    centred on the origin."""
    return [
        # +y (top)
        [(-hx, hy, hz), (hx, hy, hz), (hx, hy, -hz), (-hx, hy, -hz)],
        # -y (bottom)
        [(-hx, -hy, -hz), (hx, -hy, -hz), (hx, -hy, hz), (-hx, -hy, hz)],
        # +z (front)
        [(-hx, -hy, hz), (hx, -hy, hz), (hx, hy, hz), (-hx, hy, hz)],
        # -z (back)
        [(hx, -hy, -hz), (-hx, -hy, -hz), (-hx, hy, -hz), (hx, hy, -hz)],
        # +x (right)
        [(hx, -hy, hz), (hx, -hy, -hz), (hx, hy, -hz), (hx, hy, hz)],
        # -x (left)
        [(-hx, -hy, -hz), (-hx, -hy, hz), (-hx, hy, hz), (-hx, hy, -hz)],
    ]


def check_outward(faces):
    for quad in faces:
        p0, p1, p2 = quad[0], quad[1], quad[2]
        a = [p1[i] - p0[i] for i in range(3)]
        b = [p2[i] - p0[i] for i in range(3)]
        n = (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])
        centre = [sum(c[i] for c in quad) / 4.0 for i in range(3)]
        if sum(n[i] * centre[i] for i in range(3)) <= 0:
            raise SystemExit("inward face in generated box")


def box_obj(title, hx, hy, hz, repeat):
    faces = box_faces(hx, hy, hz)
    check_outward(faces)
    lines = ["# " + title, "o " + title.split()[0]]
    for quad in faces:
        for x, y, z in quad:
            lines.append("v %g %g %g" % (x, y, z))
    uv = [(0, 0), (repeat, 0), (repeat, repeat), (0, repeat)]
    for _ in faces:
        for s, t in uv:
            lines.append("vt %g %g" % (s, t))
    for f in range(len(faces)):
        a, b, c, d = (f * 4 + k + 1 for k in range(4))
        lines.append("f %d/%d %d/%d %d/%d" % (a, a, b, b, c, c))
        lines.append("f %d/%d %d/%d %d/%d" % (a, a, c, c, d, d))
    return "\n".join(lines) + "\n"


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "data")
    os.makedirs(out, exist_ok=True)
    # Floor: 2000 x 2000, 100 thick, centred on its origin. The thickness keeps
    # the collision box sound and deeper than a falling cube moves in one step.
    with open(os.path.join(out, "floor.obj"), "w") as f:
        f.write(box_obj("floor slab 2000 x 100 x 2000", 1000, 50, 1000, 1))
    # Cube: edge 100, centred on its origin.
    with open(os.path.join(out, "cube.obj"), "w") as f:
        f.write(box_obj("cube edge 100", 50, 50, 50, 1))
    write_png(os.path.join(out, "Plain.png"), 64, 64, lambda x, y: (255, 255, 255))


if __name__ == "__main__":
    main()
