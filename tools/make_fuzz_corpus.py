#!/usr/bin/env python3
"""Seed corpora of the fuzz targets (tests/fuzz/corpus/<target>/) and the
oversized-image fixtures (tests/fixtures/images/), from the shipped data, the
model fixtures, the example scripts and a few tiny images made here.

Usage: tools/make_fuzz_corpus.py [repository root]
Output is the same byte for byte on every run."""

import os
import shutil
import struct
import sys
import zlib

# Seeds larger than this are left out: small seeds keep the corpus quick to
# run and small to commit.
MAX_SEED_BYTES = 40000
# Records per command seed; the target reads at most this many.
MAX_COMMAND_RECORDS = 64

CATEGORY_WORDS = ["scene", "object", "texgfx", "water", "particle", "flare", "light", "skybox",
                  "framer", "deform", "radio", "bloom", "blur", "shadow", "csg", "fluid", "glow"]
ENGINE_CATEGORY_WORDS = ["load", "delete", "new", "status"]


def files_with(folder, extensions):
    if not os.path.isdir(folder):
        return []
    names = sorted(n for n in os.listdir(folder) if n.lower().endswith(extensions))
    paths = [os.path.join(folder, n) for n in names]
    return [p for p in paths if os.path.getsize(p) <= MAX_SEED_BYTES]


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(data)


def copy_seeds(out_folder, paths, prefix):
    for path in paths:
        shutil.copyfile(path, os.path.join(out_folder, prefix + os.path.basename(path)))


# ---- images

def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def png(width, height, colour_type, pixel, ancillary=b""):
    """ancillary: whole chunks placed between the header and the pixels."""
    channels = {0: 1, 2: 3, 6: 4}[colour_type]
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for x in range(width):
            raw += bytes(pixel(x, y)[:channels])
    return (b"\x89PNG\r\n\x1a\n" +
            png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)) +
            ancillary + png_chunk(b"IDAT", zlib.compress(bytes(raw), 9)) +
            png_chunk(b"IEND", b""))


def text_chunk_bomb():
    """313 bytes: a valid 8 x 8 PNG whose second tEXt chunk declares
    1,911,881,765 bytes; the image library once allocated (and touched)
    that much before finding the file too short."""
    def grey(x, y):
        return ((x * 32) % 256, (y * 32) % 256, 128)

    first = png_chunk(b"tEXt", b"Title\0")
    second = struct.pack(">I", 1911881765) + b"tEXtComment\0"
    data = png(8, 8, 2, grey, first + second)
    pad = 313 - len(data)
    first = png_chunk(b"tEXt", b"Title\0" + b"x" * pad)
    data = png(8, 8, 2, grey, first + second)
    assert len(data) == 313
    return data


def ancillary_seeds():
    """Small PNGs with the chunks the library allocates by declared length:
    text, compressed text, international text and an ICC profile."""
    def gradient(x, y):
        return (x * 60 % 256, y * 60 % 256, 90)

    profile = zlib.compress(b"\0" * 128, 9)
    return {
        "text.png": png(3, 3, 2, gradient, png_chunk(b"tEXt", b"Comment\0seed")),
        "ztext.png": png(3, 3, 2, gradient,
                         png_chunk(b"zTXt", b"Comment\0\0" + zlib.compress(b"seed " * 8, 9))),
        "itext.png": png(3, 3, 2, gradient, png_chunk(b"iTXt", b"Comment\0\0\0en\0\0seed")),
        "icc.png": png(3, 3, 2, gradient, png_chunk(b"iCCP", b"icc\0\0" + profile)),
    }


def bmp24(width, height, pixel):
    row = (width * 3 + 3) & ~3
    pixels = bytearray()
    for y in range(height):
        line = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)[:3]
            line += bytes((b, g, r))
        pixels += line + b"\0" * (row - len(line))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + bytes(pixels)


def tga(width, height, pixel, run_length):
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 10 if run_length else 2, 0, 0, 0, 0, 0,
                         width, height, 24, 0)
    body = bytearray()
    for y in range(height):
        for x in range(width):
            r, g, b = pixel(x, y)[:3]
            if run_length:
                body.append(0)  # a raw packet of one pixel
            body += bytes((b, g, r))
    return header + bytes(body)


def ppm(width, height, pixel):
    text = "P3\n%d %d\n255\n" % (width, height)
    for y in range(height):
        text += " ".join("%d %d %d" % pixel(x, y)[:3] for x in range(width)) + "\n"
    return text.encode()


# The smallest well-formed GIF: one transparent pixel.
GIF_ONE_PIXEL = (b"GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00"
                 b"!\xf9\x04\x01\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00"
                 b"\x02\x02D\x01\x00;")


def gif_frame_bomb():
    """81 bytes: a 16 x 16 screen whose one frame claims 19,720 x 19,789
    pixels (390 MB of indices, 1.56 GB once converted to 32 bits)."""
    data = b"GIF89a" + struct.pack("<HHBBB", 16, 16, 0x80, 0, 0) + b"\0\0\0\xff\xff\xff"
    data += b"," + struct.pack("<HHHHB", 0, 0, 19720, 19789, 0) + b"\x02"
    payload = bytes((0x84, 0x8F, 0xA9, 0xCB, 0xED, 0x0F)) * 8
    data += bytes((len(payload),)) + payload + b"\0;"
    assert len(data) == 81
    return data


def tga_run_length_bomb():
    """A run-length 24-bit TGA header claiming 65,399 x 65,529 pixels (12.8 GB
    decoded) followed by one run packet."""
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 10, 0, 0, 0, 0, 0, 65399, 65529, 24, 0x20)
    return header + b"\xff\x10\x20\x30"


def tga_id_past_end():
    """A run-length TGA whose identification text runs past the end of the
    file (found by fuzzing: the library sized a buffer from the negative
    bytes left)."""
    header = struct.pack("<BBBHHBHHHHBB", 58, 0, 10, 0, 0, 0, 0, 0, 3, 3, 24, 0)
    return header + bytes(range(21, 57))  # the last byte picks the name "fuzz.tga"


def tga_rows_past_end():
    """A run-length TGA with fewer bytes than rows (found by fuzzing: the
    library's line cache came out empty and it read and wrote past it)."""
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 10, 0, 0, 0, 0, 0, 3, 12056, 24, 0)
    return header + b"\x81\x10\x20\x30\x00\x08"  # the last byte picks "fuzz.tga"


def image_seeds(out):
    def gradient(x, y):
        return (x * 40 % 256, y * 40 % 256, (x + y) * 20 % 256, 200)

    write(os.path.join(out, "rgb.png"), png(5, 3, 2, gradient))
    write(os.path.join(out, "rgba.png"), png(4, 4, 6, gradient))
    write(os.path.join(out, "grey.png"), png(3, 5, 0, gradient))
    write(os.path.join(out, "rgb.bmp"), bmp24(5, 3, gradient))
    write(os.path.join(out, "raw.tga"), tga(3, 3, gradient, False))
    write(os.path.join(out, "runs.tga"), tga(3, 3, gradient, True))
    write(os.path.join(out, "rgb.ppm"), ppm(3, 2, gradient))
    write(os.path.join(out, "pixel.gif"), GIF_ONE_PIXEL)
    write(os.path.join(out, "frame_bomb.gif"), gif_frame_bomb())
    write(os.path.join(out, "run_length_bomb.tga"), tga_run_length_bomb())
    write(os.path.join(out, "id_past_end.tga"), tga_id_past_end())
    write(os.path.join(out, "rows_past_end.tga"), tga_rows_past_end())
    write(os.path.join(out, "text_chunk_bomb.png"), text_chunk_bomb())
    for name, data in sorted(ancillary_seeds().items()):
        write(os.path.join(out, name), data)


# ---- command records

def parse_number(word):
    try:
        return float(word)
    except ValueError:
        return None


def script_records(path):
    """The records of a command script (comments, blanks and waits left out)."""
    records = []
    with open(path, encoding="utf-8") as script:
        for line in script:
            words = line.split("#", 1)[0].split()
            if len(words) < 2 or words[0] == "wait":
                continue
            word = words[0].lower()
            if word in CATEGORY_WORDS:
                category = CATEGORY_WORDS.index(word)
            elif word in ENGINE_CATEGORY_WORDS:
                category = 50 + ENGINE_CATEGORY_WORDS.index(word)
            elif word.isdigit() and int(word) < 256:
                category = int(word)
            else:
                continue
            numbers = [parse_number(w) for w in words[2:7]]
            if any(n is None for n in numbers):
                continue
            numbers += [0.0] * (5 - len(numbers))
            name = words[1].encode()[:22]
            records.append(struct.pack("<B23s5f", category, name, *numbers))
    return records


def command_seeds(out, examples):
    for path in files_with(examples, (".vcmd",)):
        records = script_records(path)[:MAX_COMMAND_RECORDS]
        if records:
            base = os.path.splitext(os.path.basename(path))[0]
            write(os.path.join(out, base + ".rec"), b"".join(records))


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(os.path.dirname(__file__), ".."))
    data = os.path.join(root, "data")
    models = os.path.join(root, "tests", "fixtures", "models")
    corpus = os.path.join(root, "tests", "fuzz", "corpus")
    targets = ["obj", "cache", "3ds", "font", "image", "command"]
    # Inputs kept from the fuzzers' findings sit beside the seeds made here,
    # so the folders are not emptied: seeds are written over in place.
    for target in targets:
        os.makedirs(os.path.join(corpus, target), exist_ok=True)
    copy_seeds(os.path.join(corpus, "obj"), files_with(data, (".obj",)), "data_")
    copy_seeds(os.path.join(corpus, "obj"), files_with(models, (".obj",)), "fixture_")
    copy_seeds(os.path.join(corpus, "cache"), files_with(models, (".gfx",)), "fixture_")
    copy_seeds(os.path.join(corpus, "3ds"), files_with(data, (".3ds",)), "data_")
    copy_seeds(os.path.join(corpus, "3ds"), files_with(models, (".3ds",)), "fixture_")
    copy_seeds(os.path.join(corpus, "font"), files_with(data, (".fnt",)), "data_")
    image_seeds(os.path.join(corpus, "image"))
    small_pngs = [p for p in files_with(data, (".png",)) if os.path.getsize(p) <= 600]
    copy_seeds(os.path.join(corpus, "image"), small_pngs[:6], "data_")
    command_seeds(os.path.join(corpus, "command"), os.path.join(root, "examples"))

    fixtures = os.path.join(root, "tests", "fixtures", "images")
    write(os.path.join(fixtures, "frame_bomb.gif"), gif_frame_bomb())
    write(os.path.join(fixtures, "run_length_bomb.tga"), tga_run_length_bomb())
    write(os.path.join(fixtures, "text_chunk_bomb.png"), text_chunk_bomb())


if __name__ == "__main__":
    main()
