// Text drawn with the engine's one bitmap font.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/glyph.h"

struct cScene;

// Loads texture "font" and the glyph description "font.fnt" (start-up, after
// the texture table is cleared), releasing any font loaded before.
void LoadFont(cScene* scene);
// Frees the glyph and kerning tables and deletes the font texture.
void ReleaseFont(cScene* scene);
// Parses a glyph description held in memory into the scene's tables
// (replacing them). Answers 1 when at least the header was there; 0 with no
// tables (logged once) for a description with more than 65,536 glyphs or
// kerning pairs, or more than 16 glyphs for one character code.
int ParseFontDescription(cScene* scene, const uint8_t* data, size_t size);

// Text as textured quads in the current coordinate system; the pen moves
// by each glyph's advance plus kerning. Nothing without a glyph table.
void DrawText(float x, float y, float z, float scaleX, float scaleY, const char* text, float red,
              float green, float blue, float alpha);
// Pen advance of a text without drawing it (pixels before scaling).
int MeasureText(const cScene* scene, const char* text);
// The twelve edges of a box given by its eight corners in the fixed order.
void DrawBoxOutline(const float corners[8][3]);
