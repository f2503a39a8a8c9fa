// Sending pixels to the bound texture object with a filter mode, anisotropy
// and size limit. Every loader goes through here.
#pragma once

#include <GL/gl.h>

#include <cstdint>

#include "assets/texture_rules.h"

// Sets the filter parameters of options on paramTarget, the texture
// environment to GL_MODULATE and uploads to imageTarget (the same target for
// 2D, a face target for cube maps), scaling as the size limit asks. width and
// height become the uploaded size. Answers 1, or 0 when scratch memory ran
// out.
int UploadTexture(const cTextureOptions& options, GLenum paramTarget, GLenum imageTarget,
                  int internalFormat, GLenum format, int* width, int* height,
                  const uint8_t* pixels);

// Source format for a component count: 1 luminance, 3 RGB, 4 RGBA, other RGB.
GLenum SourceFormatFor(int components);
