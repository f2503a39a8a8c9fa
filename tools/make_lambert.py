#!/usr/bin/env python3
"""Writes data/lambert.png, the weighting mask of the radiosity views.

The gathering draws the scene from a point on a face into a square view of
120 degrees and lays this mask over it with alpha blending, so a view pixel
becomes alpha * mask colour + (1 - alpha) * scene colour. The mask is black
and its alpha is 1 - w, where w is the pixel's share of the light arriving
at the face: the cosine to the face's normal times the solid angle the
pixel covers (cos^3 on a flat view), so w = cos^4 of the angle off the
view's axis, 1 at the centre. The view's average is then the
cosine-weighted light; the light power of the run makes up for the
darkening.
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from png_file import write_png  # noqa: E402

SIZE = 128
VIEW_ANGLE = 120.0  # the default view angle of a run, degrees


def weight(x, y):
    """w at pixel (x, y) of the SIZE x SIZE view."""
    half = math.tan(math.radians(VIEW_ANGLE * 0.5))
    u = ((x + 0.5) / SIZE * 2.0 - 1.0) * half
    v = ((y + 0.5) / SIZE * 2.0 - 1.0) * half
    cos = 1.0 / math.sqrt(1.0 + u * u + v * v)
    return cos ** 4


def main():
    data = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "data")
    path = os.path.join(data, "lambert.png")

    def pixel(x, y):
        alpha = 1.0 - weight(x, y)
        return (0, 0, 0, max(0, min(255, int(alpha * 255.0 + 0.5))))

    write_png(path, SIZE, SIZE, pixel, alpha=True)
    print(path)


if __name__ == "__main__":
    main()
