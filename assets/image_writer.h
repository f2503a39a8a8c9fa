// RGB pixel buffers saved as PNG files in the data folder through the image
// library (lightmaps).
#pragma once

#include <cstdint>

// Saves width x height RGB texels (red first, rows bottom first as GL reads
// them) as the PNG file name of folder, best compression, red first on
// disk, so the file reads back as the same texture. An existing file or
// link of the same name in any case is replaced (a link is not written
// through); a FIFO, device or folder of that name is left alone. Answers
// 1, or 0 (logged) when the image cannot be made or written.
int SaveRgbPng(const char* folder, const char* name, const uint8_t* rgb, int width, int height);
