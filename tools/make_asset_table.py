#!/usr/bin/env python3
"""Writes docs/assets.md: every file of the shipped data folder as a script
names it, its kind, its size (images: pixels; models: bounds in world units,
read by vandrel-model as the engine reads them) and what ships it.

    python3 tools/make_asset_table.py build/bin/vandrel-model data docs/assets.md
"""

import os
import re
import struct
import subprocess
import sys

# What each group of files is there for, by the start of its name; the
# first that matches wins.
PURPOSES = (
    ("Plain", "the demonstration's texture"),
    ("cube", "the demonstration's cube"),
    ("floor", "the demonstration's floor and walls"),
    ("font", "the overlay's font"),
    ("lambert", "lightmap weights (the radiosity pass)"),
    ("fxanim", "examples/animated_texture"),
    ("fxglow", "examples/glow_object"),
    ("fxmirror", "examples/mirror"),
    ("fxscroll", "examples/scrolling_texture"),
    ("fxshiny", "examples/shiny_cube"),
    ("fxsky", "examples/sun_flare"),
    ("fx_", "particle and flare sprites (fire, fountain, sun_flare)"),
    ("grid64", "examples/pond and fluid_sources"),
    ("pass_", "examples/passes"),
    ("radroom", "examples/radiosity_calc and radiosity_load"),
    ("radpanel", "examples/radiosity_calc"),
)

CUBE_FACES = ("_right", "_left", "_top", "_bottom", "_back", "_front")
MODEL_EXTENSIONS = (".gfx", ".3ds", ".obj")
IMAGE_EXTENSIONS = (".png", ".jpg", ".bmp", ".tga")


def purpose(name):
    for prefix, said in PURPOSES:
        if name.startswith(prefix):
            return said
    return ""


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return ""
    width, height = struct.unpack(">II", head[16:24])
    return f"{width} x {height} pixels"


def model_bounds(tool, path):
    info = subprocess.run([tool, "info", path], capture_output=True, text=True, check=True).stdout
    found = re.search(r"^bounds: \(([-\d.e ]+)\) to \(([-\d.e ]+)\)", info, re.M)
    if not found:
        return ""
    low = [float(v) for v in found.group(1).split()]
    high = [float(v) for v in found.group(2).split()]
    size = " x ".join(f"{h - l:g}" for l, h in zip(low, high))
    centre = ", ".join(f"{(h + l) / 2:g}" for l, h in zip(low, high))
    return f"{size} (centre {centre})"


def kind_of(stem, extension):
    if extension in MODEL_EXTENSIONS:
        return "model"
    if extension in (".vp", ".fp"):
        return "ARB program"
    if extension in (".vert", ".frag"):
        return "GLSL source"
    if extension == ".fnt":
        return "glyph table"
    if "_CUBEMAP" in stem:
        return "cube-map face"
    if stem.endswith(CUBE_FACES):
        return "sky-box face"
    if stem.endswith("_lite"):
        return "lightmap"
    return "texture"


def rows(tool, folder):
    for file in sorted(os.listdir(folder), key=str.lower):
        path = os.path.join(folder, file)
        if not os.path.isfile(path):
            continue
        stem, extension = os.path.splitext(file)
        extension = extension.lower()
        kind = kind_of(stem, extension)
        if kind == "model":
            size = model_bounds(tool, path)
        elif extension == ".png":
            size = png_size(path)
        else:
            size = f"{os.path.getsize(path)} bytes"
        # Scripts name models and textures without the extension.
        name = stem if kind in ("model", "texture", "lightmap") else file
        yield name, file, kind, size, purpose(stem)


def write(tool, folder, out):
    lines = [
        "# Shipped assets",
        "",
        "Every file of the data folder (`data/`, copied to `build/bin/Data/`), as",
        "`tools/make_asset_table.py` lists it (a test keeps this page in step). Scripts",
        "name models and textures without folder or extension (`load cube`); a model's",
        "size is its bounds in world units as the engine reads it, before any scaling,",
        "and a model in several formats loads from the first of .gfx, .3ds, .obj.",
        "",
        "| name | file | kind | size | used by |",
        "|---|---|---|---|---|",
    ]
    for name, file, kind, size, used in rows(tool, folder):
        lines.append(f"| `{name}` | {file} | {kind} | {size} | {used} |")
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit("usage: make_asset_table.py VANDREL_MODEL DATA_FOLDER OUT.md")
    write(sys.argv[1], sys.argv[2], sys.argv[3])
