#!/usr/bin/env python3
# Makes the model files the tests use: OBJ, 3DS and cache (gfx) files, a
# glTF and a PLY model for the importer, and damaged variants of each
# binary format; and, on request, the large grid model of the benchmark.
#
#   make_model_fixtures.py fixtures FOLDER      all small fixtures
#   make_model_fixtures.py grid OUT.obj [N]     an N x N quad grid (2 N^2 triangles)
import base64
import json
import os
import struct
import sys

HEADER = b"IX86 VandrelEngine <****morlu****>"


# ---- 3DS: little-endian chunks, a 16-bit id and a 32-bit length that
# counts the six header bytes.

def chunk(cid, *parts):
    payload = b"".join(parts)
    return struct.pack("<HI", cid, 6 + len(payload)) + payload


def cstr(text):
    return text.encode("latin-1") + b"\0"


def colour(cid, rgb, kind=0x0011):
    return chunk(cid, chunk(kind, bytes(rgb)))


def material(name, diffuse=None, specular=None, percent=None, texture=None, two_sided=False):
    parts = [chunk(0xA000, cstr(name))]
    if diffuse is not None:
        parts.append(colour(0xA020, diffuse))
    if specular is not None:
        parts.append(colour(0xA030, specular, 0x0012))
    if percent is not None:
        parts.append(chunk(0xA050, chunk(0x0030, struct.pack("<h", percent))))
    if two_sided:
        parts.append(chunk(0xA081))
    if texture is not None:
        parts.append(chunk(0xA200, chunk(0xA300, cstr(texture))))
    return chunk(0xAFFF, *parts)


def vertices(points):
    return chunk(0x4110, struct.pack("<H", len(points)),
                 b"".join(struct.pack("<3f", *p) for p in points))


def mapping(pairs):
    return chunk(0x4140, struct.pack("<H", len(pairs)),
                 b"".join(struct.pack("<2f", *p) for p in pairs))


def face_material(name, faces):
    return chunk(0x4130, cstr(name), struct.pack("<H", len(faces)),
                 struct.pack("<%dH" % len(faces), *faces))


def faces(triangles, *children):
    body = b"".join(struct.pack("<4H", a, b, c, 7) for a, b, c in triangles)
    return chunk(0x4120, struct.pack("<H", len(triangles)), body, *children)


def mesh_object(name, *mesh_children, raw_name=None):
    name_bytes = raw_name if raw_name is not None else cstr(name)
    return chunk(0x4000, name_bytes, chunk(0x4100, *mesh_children))


def file_3ds(*editor_children):
    version = chunk(0x0002, struct.pack("<I", 3))
    keyframer = chunk(0xB000, chunk(0xB00A, b"\0" * 8))
    return chunk(0x4D4D, version, chunk(0x3D3D, *editor_children), keyframer)


BOX_POINTS = [(0, 0, 0), (2, 0, 0), (2, 1.5, 0), (0, 1.5, -1)]
BOX_UV = [(0, 0), (1, 0), (1, 1), (0, 1)]
LEG_POINTS = [(5, 0, 0), (6, 0, 0), (5, 3, 0)]
AXES = chunk(0x4160, struct.pack("<12f", 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0))


def two_objects_3ds(brick_texture="brick.bmp", leg_name="CHAIR_LEG", box_faces=None,
                    box_list=(0, 1), leg_vertices=None):
    brick = material("Brick", diffuse=(200, 100, 50), specular=(255, 255, 255),
                     texture=brick_texture)
    paint = material("Paint", diffuse=(255, 0, 0), specular=(0, 0, 255), percent=50,
                     two_sided=True)
    box = mesh_object("BOX_LEFT", vertices(BOX_POINTS), mapping(BOX_UV), AXES,
                      faces(box_faces or [(0, 1, 2), (0, 2, 3)],
                            face_material("Brick", list(box_list))))
    leg = mesh_object(leg_name, vertices(leg_vertices or LEG_POINTS),
                      faces([(0, 1, 2)], face_material("Paint", [0])))
    return file_3ds(brick, paint, box, leg)


def with_length(data, offset, length):
    return data[:offset + 2] + struct.pack("<I", length) + data[offset + 6:]


def find_chunk(data, cid, start=0):
    at = data.find(struct.pack("<H", cid), start)
    if at < 0:
        raise ValueError("chunk %04x not found" % cid)
    return at


def readable_3ds():
    """Damaged files that are read all the same: what is damaged is outside
    anything the reader takes."""
    good = two_objects_3ds()
    out = {}
    # The main chunk claims more than the file holds: read to the file's end.
    out["main_chunk_past_file.3ds"] = with_length(good, 0, len(good) + 1000)
    # The trailing keyframer chunk (skipped) cut off after its header; the
    # main chunk's length says where the file ends.
    at = good.rfind(struct.pack("<H", 0xB000))
    cut = good[:at + 10]
    out["keyframer_cut.3ds"] = with_length(cut, 0, len(cut))
    # A face naming a vertex that does not exist, which no face-material
    # list takes: it is left out before its vertices are read.
    out["unused_face_bad_vertex.3ds"] = two_objects_3ds(
        box_faces=[(0, 1, 2), (0, 2, 3), (0, 2, 9)])
    return out


def damaged_3ds():
    good = two_objects_3ds()
    out = {}
    # A chunk whose length runs past its parent (the first material).
    at = find_chunk(good, 0xAFFF)
    out["bad_chunk_past_parent.3ds"] = with_length(good, at, len(good))
    # A vertex count larger than the data that follows it.
    at = find_chunk(good, 0x4110)
    out["bad_vertex_count.3ds"] = good[:at + 6] + struct.pack("<H", 60000) + good[at + 8:]
    out["bad_face_index.3ds"] = two_objects_3ds(box_faces=[(0, 1, 2), (0, 2, 4)])
    out["bad_face_material_index.3ds"] = two_objects_3ds(box_list=(0, 2))
    out["bad_texture_absolute.3ds"] = two_objects_3ds(brick_texture="/etc/brick.bmp")
    out["bad_texture_parent.3ds"] = two_objects_3ds(brick_texture="maps/../../brick.bmp")
    # An object name that never ends inside its chunk.
    leg = chunk(0x4000, b"UNTERMINATED")
    out["bad_object_name.3ds"] = file_3ds(leg)
    out["bad_not_3ds.3ds"] = b"XX" + good[2:]
    out["bad_nan_vertex.3ds"] = two_objects_3ds(
        leg_vertices=[(5, 0, 0), (float("nan"), 0, 0), (5, 3, 0)])
    # Faces nested inside faces, far deeper than any real file.
    nested = b""
    for _ in range(200):
        nested = chunk(0x4120, struct.pack("<H", 0), nested)
    out["bad_nesting.3ds"] = file_3ds(mesh_object("DEEP", nested))
    return out


# ---- cache files

class Gfx:
    def __init__(self, version=2, big=False):
        self.version = version
        self.order = ">" if big else "<"
        self.header = b"PPC VandrelEngine <****morlu****>" if big else HEADER
        self.surfaces = []

    def surface(self, name, points, normals, uvs, groups):
        self.surfaces.append((name, points, normals, uvs, groups))

    def bytes(self):
        o = self.order
        out = bytes([len(self.header)]) + self.header + bytes([self.version, 0])
        out += struct.pack(o + "i", len(self.surfaces))
        for i, (name, points, normals, uvs, groups) in enumerate(self.surfaces):
            out += struct.pack(o + "i", i) + bytes([len(name)]) + name.encode()
            out += struct.pack(o + "i", len(points))
            out += b"".join(struct.pack(o + "3f", *p) for p in points)
            if self.version >= 2:
                out += b"".join(struct.pack(o + "3f", *n) for n in normals)
            out += struct.pack(o + "i", len(uvs))
            out += b"".join(struct.pack(o + "2f", *t) for t in uvs)
            out += struct.pack(o + "i", len(groups))
            for g in groups:
                out += bytes([len(g["texture"])]) + g["texture"].encode()
                tris = g["faces"]
                out += struct.pack(o + "i", len(tris))
                out += b"".join(struct.pack(o + "3H", *t) for t in tris)
                if self.version >= 2:
                    out += b"".join(struct.pack(o + "3f", *n) for n in g["normals"])
                corners = g.get("lightmap")
                out += struct.pack(o + "i", 1 if corners else 0)
                if corners:
                    out += b"".join(struct.pack(o + "4i", *c) for c in corners)
                for key in ("ambient", "diffuse", "specular"):
                    out += struct.pack(o + "4f", *g[key])
        return out


QUAD = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)]
UP = (0, 0, 1)


def quad_gfx(version=2, big=False, texture="stone", name="panel", lightmap=True,
             faces=((0, 1, 2), (0, 2, 3)), uvs=((0, 0), (1, 0), (1, 1), (0, 1)),
             points=QUAD):
    gfx = Gfx(version, big)
    group = {
        "texture": texture, "faces": list(faces), "normals": [UP] * len(faces),
        "ambient": (0.2, 0.2, 0.2, 1), "diffuse": (0.8, 0.5, 0.25, 1),
        "specular": (0, 0, 0, 1),
    }
    if lightmap:
        group["lightmap"] = [(c * 3, c * 5, 0, 64) for c in range(len(faces) * 3)]
    plain = {
        "texture": "", "faces": [(1, 2, 3)], "normals": [UP],
        "ambient": (1, 1, 1, 1), "diffuse": (0, 0, 1, 0.5), "specular": (0.5, 0.5, 0.5, 1),
    }
    gfx.surface(name, list(points), [UP] * len(points), list(uvs), [group, plain])
    gfx.surface("", [(0, 0, 2), (1, 0, 2), (0, 1, 2)], [UP] * 3, [], [])
    return gfx.bytes()


def damaged_gfx():
    good = quad_gfx()
    out = {}
    out["bad_truncated.gfx"] = good[:len(good) // 2]
    # The surface count at byte 37.
    out["bad_surface_count.gfx"] = good[:37] + struct.pack("<i", 1000000) + good[41:]
    out["bad_negative_count.gfx"] = good[:37] + struct.pack("<i", -1) + good[41:]
    out["bad_after_version.gfx"] = good[:36] + b"\1" + good[37:]
    out["bad_face_index.gfx"] = quad_gfx(faces=((0, 1, 2), (0, 2, 9)))
    out["bad_texture_absolute.gfx"] = quad_gfx(texture="/etc/stone")
    out["bad_texture_parent.gfx"] = quad_gfx(texture="../stone")
    out["bad_nan_position.gfx"] = quad_gfx(points=[(0, 0, 0), (float("nan"), 0, 0),
                                                   (1, 1, 0), (0, 1, 0)])
    # A vertex count far beyond the data that follows (surface 0 at 41:
    # index 4, name 1 + 5, then the count).
    at = 41 + 4 + 1 + 5
    out["bad_vertex_count.gfx"] = good[:at] + struct.pack("<i", 0x7FFFFFFF) + good[at + 4:]
    return out


# ---- text formats

OBJ_TWO_BLOCKS = """# two blocks, the second rebased by its first face
v 0 0 0
v 2 0 0
v 2 2 0
v 0 2 0
vt 0 0
vt 1 0
vt 1 1
vt 0 1
f 1/1 2/2 3/3
f 1/1 3/3 4/4
o second
v 0 0 1
v 1 0 1
v 0 1 1.5
f 5 6 7
"""

# Written as other tools write OBJ: normals, polygons, v/vt/vn corners.
OBJ_FROM_OTHER_TOOLS = """# exported by a modelling program
mtllib wedge.mtl
o wedge
v -1 0 -1
v 1 0 -1
v 1 0 1
v -1 0 1
v 0 1.5 0
vt 0 0
vt 1 0
vt 1 1
vt 0 1
vt 0.5 0.5
vn 0 -1 0
vn 0 0.6 -0.8
vn 0.8 0.6 0
vn 0 0.6 0.8
vn -0.8 0.6 0
usemtl stone
s off
f 1/1/1 4/4/1 3/3/1 2/2/1
f 1/1/2 2/2/2 5/5/2
f 2/2/3 3/3/3 5/5/3
f 3//4 4//4 5//4
f 4//5 1//5 5//5
"""

PLY_CUBE = """ply
format ascii 1.0
comment a unit cube with quad faces
element vertex 8
property float x
property float y
property float z
element face 6
property list uchar int vertex_indices
end_header
0 0 0
1 0 0
1 1 0
0 1 0
0 0 1
1 0 1
1 1 1
0 1 1
4 0 3 2 1
4 4 5 6 7
4 0 1 5 4
4 1 2 6 5
4 2 3 7 6
4 3 0 4 7
"""


def gltf_pyramid():
    points = [(-1, 0, -1), (1, 0, -1), (1, 0, 1), (-1, 0, 1), (0, 2, 0)]
    tris = [(0, 1, 2), (0, 2, 3), (0, 4, 1), (1, 4, 2), (2, 4, 3), (3, 4, 0)]
    position_bytes = b"".join(struct.pack("<3f", *p) for p in points)
    index_bytes = b"".join(struct.pack("<3H", *t) for t in tris)
    buffer = position_bytes + index_bytes
    doc = {
        "asset": {"version": "2.0", "generator": "make_model_fixtures.py"},
        "scene": 0,
        "scenes": [{"nodes": [0]}],
        "nodes": [{"mesh": 0, "name": "pyramid"}],
        "materials": [{"name": "sand", "pbrMetallicRoughness": {
            "baseColorFactor": [0.9, 0.7, 0.3, 1.0]}}],
        "meshes": [{"name": "pyramid", "primitives": [{
            "attributes": {"POSITION": 0}, "indices": 1, "material": 0}]}],
        "buffers": [{"byteLength": len(buffer),
                     "uri": "data:application/octet-stream;base64," +
                            base64.b64encode(buffer).decode()}],
        "bufferViews": [
            {"buffer": 0, "byteOffset": 0, "byteLength": len(position_bytes), "target": 34962},
            {"buffer": 0, "byteOffset": len(position_bytes), "byteLength": len(index_bytes),
             "target": 34963},
        ],
        "accessors": [
            {"bufferView": 0, "componentType": 5126, "count": len(points), "type": "VEC3",
             "min": [-1, 0, -1], "max": [1, 2, 1]},
            {"bufferView": 1, "componentType": 5123, "count": len(tris) * 3, "type": "SCALAR"},
        ],
    }
    return json.dumps(doc, indent=1) + "\n"


def grid_obj(n):
    lines = ["# %d x %d quad grid, %d triangles" % (n, n, 2 * n * n)]
    side = n + 1
    for row in range(side):
        for col in range(side):
            lines.append("v %g %g %g" % (col * 0.5, ((row * 7 + col * 3) % 11) * 0.05, row * 0.5))
    for row in range(side):
        for col in range(side):
            lines.append("vt %g %g" % (col / n, row / n))
    for row in range(n):
        for col in range(n):
            a = row * side + col + 1
            b, c, d = a + 1, a + side + 1, a + side
            lines.append("f %d/%d %d/%d %d/%d" % (a, a, b, b, c, c))
            lines.append("f %d/%d %d/%d %d/%d" % (a, a, c, c, d, d))
    return "\n".join(lines) + "\n"


def write(folder, name, data):
    mode = "w" if isinstance(data, str) else "wb"
    with open(os.path.join(folder, name), mode) as out:
        out.write(data)


def make_fixtures(folder):
    os.makedirs(folder, exist_ok=True)
    write(folder, "two_blocks.obj", OBJ_TWO_BLOCKS)
    write(folder, "other_tools.obj", OBJ_FROM_OTHER_TOOLS)
    write(folder, "cube.ply", PLY_CUBE)
    write(folder, "pyramid.gltf", gltf_pyramid())
    write(folder, "two_objects.3ds", two_objects_3ds())
    write(folder, "long_name.3ds", two_objects_3ds(leg_name="A_VERY_LONG_OBJECT_NAME"))
    write(folder, "panel.gfx", quad_gfx())
    write(folder, "panel_v1.gfx", quad_gfx(version=1, texture="", lightmap=False))
    write(folder, "panel_big_endian.gfx", quad_gfx(big=True))
    for name, data in sorted(list(damaged_3ds().items()) + list(readable_3ds().items()) +
                             list(damaged_gfx().items())):
        write(folder, name, data)


def main(argv):
    if len(argv) == 3 and argv[1] == "fixtures":
        make_fixtures(argv[2])
        return 0
    if len(argv) in (3, 4) and argv[1] == "grid":
        n = int(argv[3]) if len(argv) == 4 else 224
        write(os.path.dirname(os.path.abspath(argv[2])), os.path.basename(argv[2]), grid_obj(n))
        return 0
    sys.stderr.write("usage: make_model_fixtures.py fixtures FOLDER | grid OUT.obj [N]\n")
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
