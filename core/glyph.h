// The font tables of the scene: one glyph record per character image and
// kerning pairs, read from the font's glyph description file.
#pragma once

#include <cstdint>

struct cGlyph {
    uint16_t code;
    uint16_t x, y;          // top-left corner in the font image, y from the top
    uint16_t width, height;
    int16_t xOffset, yOffset;
    int16_t xAdvance;
    uint16_t unused;
};

struct cKerningPair {
    uint16_t first, second;
    int16_t amount;          // added to the advance of first before second
};
