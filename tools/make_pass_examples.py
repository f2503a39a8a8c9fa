#!/usr/bin/env python3
"""Writes the data of examples/passes.vcmd into data/: a tile and two orbs
(OBJ), a tile with a normal and specular map (3DS, so its companions are
found by name), the textures of every face-group pass (base, light map,
sphere map, cube map faces, emboss pair, normal maps) and one ARB and one
GLSL program.

    python3 tools/make_pass_examples.py [data folder]

Only the standard library is used; the output is the same on every run.
"""

import math
import os
import struct
import sys

from png_file import write_png

SIZE = 128


def clamp(v):
    return max(0, min(255, int(round(v))))


# ---- height field shared by the bump and normal maps: 4 x 4 round studs


def height(x, y):
    cell = SIZE / 4.0
    cx = (x % cell) - cell / 2.0
    cy = (y % cell) - cell / 2.0
    r = math.hypot(cx, cy) / (cell * 0.38)
    return math.cos(r * math.pi / 2.0) ** 2 if r < 1.0 else 0.0


def normal_pixel(x, y, strength=3.0):
    dx = height((x + 1) % SIZE, y) - height((x - 1) % SIZE, y)
    dy = height(x, (y + 1) % SIZE) - height(x, (y - 1) % SIZE)
    n = (-dx * strength, dy * strength, 1.0)
    length = math.sqrt(sum(c * c for c in n))
    return tuple((c / length * 0.5 + 0.5) * 255.0 for c in n)


def brick(x, y):
    row = y // 16
    shift = 16 if row % 2 else 0
    mortar = y % 16 < 2 or (x + shift) % 32 < 2
    if mortar:
        return (200, 195, 185)
    shade = 0.85 + 0.15 * math.sin(x * 0.7 + y * 1.3) * math.cos(x * 0.3)
    return (178 * shade, 72 * shade, 48 * shade)


def light_map(x, y):
    # A pool of light in the middle fading to shade at the edges.
    r = math.hypot(x - SIZE / 2.0, y - SIZE / 2.0) / (SIZE / 2.0)
    v = 255.0 * max(0.12, 1.0 - r * r)
    return (v, v * 0.95, v * 0.8)


def sphere_map(x, y):
    # Sky above the horizon, ground below, a bright sun up and left.
    u = (x + 0.5) / SIZE * 2.0 - 1.0
    v = (y + 0.5) / SIZE * 2.0 - 1.0
    if u * u + v * v > 1.0:
        return (20, 20, 30)
    if v < 0.05:
        sky = 0.5 + 0.5 * (-v)
        color = [90 + 100 * sky, 140 + 90 * sky, 230]
    else:
        color = [120 - 60 * v, 85 - 40 * v, 50]
    sun = math.exp(-((u + 0.35) ** 2 + (v + 0.45) ** 2) * 30.0)
    return tuple(c + 255 * sun for c in color)


CUBE_FACES = {
    "right": (220, 60, 50),
    "left": (60, 180, 70),
    "top": (120, 170, 240),
    "bottom": (110, 80, 50),
    "back": (230, 170, 40),
    "front": (150, 70, 190),
}


def cube_face(color):
    def pixel(x, y):
        line = x % 32 < 2 or y % 32 < 2
        return (240, 240, 240) if line else color

    return pixel


# ---- models


def tile_mesh(half=80.0, steps=8):
    """A square in the z = 0 plane facing +z, counter-clockwise from +z."""
    vertices, uvs, faces = [], [], []
    for j in range(steps + 1):
        for i in range(steps + 1):
            u, v = i / steps, j / steps
            vertices.append((-half + 2 * half * u, -half + 2 * half * v, 0.0))
            uvs.append((u, v))
    for j in range(steps):
        for i in range(steps):
            a = j * (steps + 1) + i
            b, c, d = a + 1, a + steps + 2, a + steps + 1
            faces += [(a, b, c), (a, c, d)]
    return vertices, uvs, faces


def orb_mesh(radius=80.0, rings=16, segments=24):
    vertices, uvs, faces = [], [], []
    for j in range(rings + 1):
        theta = math.pi * j / rings
        for i in range(segments + 1):
            phi = 2 * math.pi * i / segments
            vertices.append((radius * math.sin(theta) * math.cos(phi), radius * math.cos(theta),
                             -radius * math.sin(theta) * math.sin(phi)))
            uvs.append((i / segments, 1.0 - j / rings))
    for j in range(rings):
        for i in range(segments):
            a = j * (segments + 1) + i
            b, c, d = a + segments + 1, a + segments + 2, a + 1
            if j != 0:
                faces.append((a, b, d))
            if j != rings - 1:
                faces.append((d, b, c))
    return vertices, uvs, faces


def write_obj(path, title, mesh):
    vertices, uvs, faces = mesh
    with open(path, "w", newline="\n") as out:
        out.write("# %s, written by tools/make_pass_examples.py\no %s\n" % (title, title))
        for v in vertices:
            out.write("v %.4f %.4f %.4f\n" % v)
        for t in uvs:
            out.write("vt %.4f %.4f\n" % t)
        for f in faces:
            out.write("f %d/%d %d/%d %d/%d\n" % (f[0] + 1, f[0] + 1, f[1] + 1, f[1] + 1,
                                                f[2] + 1, f[2] + 1))


def chunk3ds(kind, body):
    return struct.pack("<HI", kind, len(body) + 6) + body


def write_3ds(path, title, mesh, material, texture):
    vertices, uvs, faces = mesh
    name = material.encode() + b"\0"
    mat = chunk3ds(0xAFFF, chunk3ds(0xA000, name) +
                   chunk3ds(0xA200, chunk3ds(0xA300, texture.encode() + b"\0")))
    face_material = chunk3ds(0x4130, name + struct.pack("<H", len(faces)) +
                             b"".join(struct.pack("<H", i) for i in range(len(faces))))
    face_list = chunk3ds(0x4120, struct.pack("<H", len(faces)) +
                         b"".join(struct.pack("<HHHH", f[0], f[1], f[2], 7) for f in faces) +
                         face_material)
    points = chunk3ds(0x4110, struct.pack("<H", len(vertices)) +
                      b"".join(struct.pack("<fff", *v) for v in vertices))
    mapping = chunk3ds(0x4140, struct.pack("<H", len(uvs)) +
                       b"".join(struct.pack("<ff", *t) for t in uvs))
    obj = chunk3ds(0x4000, title.encode() + b"\0" + chunk3ds(0x4100, points + mapping + face_list))
    with open(path, "wb") as out:
        out.write(chunk3ds(0x4D4D, chunk3ds(0x3D3D, mat + obj)))


ARB_PROGRAM = """!!ARBfp1.0
# The lit base texture in four warm bands.
TEMP texel, grey;
TEX texel, fragment.texcoord[0], texture[0], 2D;
MUL texel, texel, fragment.color;
DP3 grey.x, texel, {0.30, 0.59, 0.11, 0};
MUL grey.x, grey.x, 4;
FLR grey.x, grey.x;
MUL grey.x, grey.x, 0.3;
MUL result.color.xyz, grey.x, {1.0, 0.8, 0.55, 0};
MOV result.color.w, 1;
END
"""

GLSL_VERTEX = """// Texture coordinates and a diffuse term from light 0.
varying vec2 uv;
varying float shade;
void main() {
    uv = gl_MultiTexCoord0.xy;
    vec3 n = normalize(gl_NormalMatrix * gl_Normal);
    vec3 p = vec3(gl_ModelViewMatrix * gl_Vertex);
    vec3 l = normalize(gl_LightSource[0].position.xyz - p);
    shade = 0.35 + 0.65 * max(dot(n, l), 0.0);
    gl_Position = ftransform();
}
"""

GLSL_FRAGMENT = """// Concentric rings in each quarter of the tile.
varying vec2 uv;
varying float shade;
void main() {
    vec2 c = fract(uv * 2.0) - 0.5;
    float ring = step(0.5, fract(length(c) * 6.0));
    vec3 a = vec3(0.95, 0.75, 0.2);
    vec3 b = vec3(0.15, 0.35, 0.8);
    gl_FragColor = vec4(mix(a, b, ring) * shade, 1.0);
}
"""


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "data")
    os.makedirs(folder, exist_ok=True)

    def png(name, pixel):
        write_png(os.path.join(folder, name + ".png"), SIZE, SIZE,
                  lambda x, y: tuple(clamp(c) for c in pixel(x, y)))

    png("pass_brick", brick)
    png("pass_light", light_map)
    png("pass_sky", sphere_map)
    for side, color in CUBE_FACES.items():
        png("pass_orb_cube_CUBEMAP_" + side, cube_face(color))
    # The emboss pair as the engine makes it from one height map: the
    # heights at half intensity, then their inverse at half intensity.
    png("pass_bump", lambda x, y: (127.5 * height(x, y),) * 3)
    png("pass_bump_inv", lambda x, y: (127.5 * (1.0 - height(x, y)),) * 3)
    png("pass_normal", normal_pixel)
    png("pass_shiny", lambda x, y: (70, 90, 130))
    # Installed by the build under the companion name "pass_shiny" + "_SPECULAR".
    png("pass_shiny_gloss", normal_pixel)

    write_obj(os.path.join(folder, "pass_tile.obj"), "pass_tile", tile_mesh())
    write_obj(os.path.join(folder, "pass_orb.obj"), "pass_orb", orb_mesh())
    write_obj(os.path.join(folder, "pass_orb_cube.obj"), "pass_orb_cube", orb_mesh())
    write_3ds(os.path.join(folder, "pass_shiny.3ds"), "pass_shiny", tile_mesh(), "shiny",
              "pass_shiny.png")

    for name, text in (("pass_arb.fp", ARB_PROGRAM), ("pass_glsl.vert", GLSL_VERTEX),
                       ("pass_glsl.frag", GLSL_FRAGMENT)):
        with open(os.path.join(folder, name), "w", newline="\n") as out:
            out.write(text)


if __name__ == "__main__":
    main()
