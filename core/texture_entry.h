// One entry of the scene's texture table. A texture id is a slot number;
// slot 0 holds the font, so face groups use 0 for "no texture".
#pragma once

#include <cstdint>

constexpr int MAX_TEXTURES = 255;
constexpr int MAX_TEXTURE_NAME = 255;
// The one texture that takes slot 0.
constexpr char FONT_TEXTURE_NAME[] = "font";

struct cTextureEntry {
    uint32_t glName;               // from glGenTextures; 0 when none
    char name[MAX_TEXTURE_NAME];   // lookup key: the requested name, or "BUF%d" / "CUBEMAP%d"
    uint8_t components;            // bytes per source pixel: 1, 3 or 4
    uint8_t inUse;
    int16_t height;                // as uploaded
    int16_t width;
};
