#!/usr/bin/env python3
"""Writes the models of the radiosity examples into the data folder.

radroom.obj: a closed room 1200 wide, 700 high and 1200 deep whose six
walls face inwards, each its own surface cut into a grid of triangles so
that the lightmap has room for gradients, and a block standing on the
floor (a seventh surface) that casts a shadow.
radpanel.obj: one square facing down, the light panel under the ceiling.
"""

import os
import sys

GRID = 6
HALF_W, HEIGHT, HALF_D = 600.0, 700.0, 600.0


def grid(origin, du, dv, n):
    """Vertices and faces of an n x n grid over origin + s*du + t*dv; faces
    wind counter-clockwise seen from the side du x dv points to."""
    verts = []
    for j in range(n + 1):
        for i in range(n + 1):
            s, t = i / n, j / n
            verts.append(tuple(origin[k] + s * du[k] + t * dv[k] for k in range(3)))
    faces = []
    for j in range(n):
        for i in range(n):
            a = j * (n + 1) + i
            b, c, d = a + 1, a + n + 2, a + n + 1
            faces += [(a, b, c), (a, c, d)]
    return verts, faces


def room_parts():
    w, h, d = HALF_W, HEIGHT, HALF_D
    # (origin, du, dv): du x dv points into the room.
    walls = [
        ((-w, 0, d), (2 * w, 0, 0), (0, 0, -2 * d)),   # floor, up
        ((-w, h, -d), (2 * w, 0, 0), (0, 0, 2 * d)),   # ceiling, down
        ((-w, 0, -d), (2 * w, 0, 0), (0, h, 0)),       # back wall, +z
        ((w, 0, d), (-2 * w, 0, 0), (0, h, 0)),        # front wall, -z
        ((-w, 0, d), (0, 0, -2 * d), (0, h, 0)),       # left wall, +x
        ((w, 0, -d), (0, 0, 2 * d), (0, h, 0)),        # right wall, -x
    ]
    parts = [grid(o, du, dv, GRID) for o, du, dv in walls]
    # A block 240 x 300 x 240 on the floor, off centre; its sides face out.
    x0, x1, z0, z1, top = 80.0, 320.0, -260.0, -20.0, 300.0
    sides = [
        ((x0, top, z1), (x1 - x0, 0, 0), (0, 0, z0 - z1)),  # top, up
        ((x0, 0, z1), (x1 - x0, 0, 0), (0, top, 0)),        # +z
        ((x1, 0, z0), (x0 - x1, 0, 0), (0, top, 0)),        # -z
        ((x1, 0, z1), (0, 0, z0 - z1), (0, top, 0)),        # +x
        ((x0, 0, z0), (0, 0, z1 - z0), (0, top, 0)),        # -x
    ]
    verts, faces = [], []
    for o, du, dv in sides:
        v, f = grid(o, du, dv, 2)
        base = len(verts)
        verts += v
        faces += [(a + base, b + base, c + base) for a, b, c in f]
    parts.append((verts, faces))
    return parts


def write_obj(path, title, parts):
    with open(path, "w") as out:
        out.write("# %s\n" % title)
        base = 1
        for k, (verts, faces) in enumerate(parts):
            out.write("o part%d\n" % k)
            for v in verts:
                out.write("v %g %g %g\n" % v)
            for a, b, c in faces:
                out.write("f %d %d %d\n" % (a + base, b + base, c + base))
            base += len(verts)
    print(path)


def main():
    data = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "data")
    write_obj(os.path.join(data, "radroom.obj"), "radiosity room: six walls and a block",
              room_parts())
    s = 300.0
    panel = ([(-s, 0, -s), (s, 0, -s), (s, 0, s), (-s, 0, s)], [(0, 1, 2), (0, 2, 3)])
    write_obj(os.path.join(data, "radpanel.obj"), "light panel facing down", [panel])


if __name__ == "__main__":
    main()
