"""8-bit RGB and RGBA PNG files from the standard library alone, for the data tools."""

import struct
import zlib


def _chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(path, width, height, pixel, alpha=False):
    """pixel(x, y) -> (r, g, b) bytes 0..255, or (r, g, b, a) with alpha; y = 0 the top row."""
    raw = bytearray()
    for y in range(height):
        raw.append(0)  # no filter
        for x in range(width):
            raw += bytes(pixel(x, y))
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6 if alpha else 2, 0, 0, 0)))
        out.write(_chunk(b"IDAT", zlib.compress(bytes(raw), 9)))
        out.write(_chunk(b"IEND", b""))


def from_unit(pixel):
    """Wraps pixel(x, y) -> (r, g, b) floats 0..1 into bytes, rounded half up."""
    return lambda x, y: tuple(max(0, min(255, int(c * 255.0 + 0.5))) for c in pixel(x, y))
