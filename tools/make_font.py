#!/usr/bin/env python3
"""Makes the engine's bitmap font: data/font.png (a 256 x 256 white-on-
transparent glyph atlas) and data/font.fnt (binary glyph description,
version 2 layout: 18-byte glyph entries, 6-byte kerning pairs).

Needs ImageMagick's `convert` and the DejaVu Sans Mono font; its output is
committed, so building the engine never runs it.
"""
import os
import struct
import subprocess
import sys

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
SIZE = 256
CELL_W, CELL_H = 16, 32        # grid cell; 16 columns x 6 rows = 96 glyphs
POINT = 22                     # glyph size in pixels
ADVANCE = 13                   # monospace advance at that size
FIRST, LAST = 32, 126


def render(out_png):
    args = ["convert", "-size", f"{SIZE}x{SIZE}", "xc:none", "-font", FONT,
            "-pointsize", str(POINT), "-fill", "white", "-gravity", "NorthWest"]
    for code in range(FIRST, LAST + 1):
        i = code - FIRST
        x, y = (i % 16) * CELL_W, (i // 16) * CELL_H
        ch = chr(code)
        if ch == " ":
            continue
        # -annotate takes a text that ImageMagick expands: escape it.
        text = ch.replace("\\", "\\\\").replace("%", "%%").replace("@", "\\@")
        args += ["-annotate", f"+{x + 1}+{y + 2}", text]
    args.append("PNG32:" + out_png)  # RGBA: alpha carries the glyphs
    subprocess.run(args, check=True)


def describe(out_fnt):
    def block(kind, payload):
        # The size counts its own four bytes.
        return struct.pack("<BI", kind, len(payload) + 4) + payload

    info = block(1, b"\0" * 14 + b"Vandrel\0")
    common = block(2, struct.pack("<HHHHBBBBB", CELL_H, 26, SIZE, SIZE, 1, 0, 0, 0, 0))
    pages = block(3, b"font.png\0")
    glyphs = b""
    for code in range(FIRST, LAST + 1):
        i = code - FIRST
        x, y = (i % 16) * CELL_W, (i // 16) * CELL_H
        glyphs += struct.pack("<9H", code, x, y, CELL_W, CELL_H, 0, 0, ADVANCE, 0)
    chars = block(4, glyphs)
    kerning = block(5, b"")
    with open(out_fnt, "wb") as f:
        f.write(b"BMF\x02" + info + common + pages + chars + kerning)


def main():
    data = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "data")
    render(os.path.join(data, "font.png"))
    describe(os.path.join(data, "font.fnt"))


if __name__ == "__main__":
    main()
