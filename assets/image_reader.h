// Reading image files into tightly packed 8-bit pixel buffers through the
// image library, and the library's reference-counted lifetime.
#pragma once

#include <cstddef>
#include <cstdint>

// Pixels bottom row first, red-green-blue(-alpha) order, rows packed with no
// padding. components is 1 (luminance), 3 (RGB) or 4 (RGBA).
struct cImage {
    uint8_t* pixels;  // malloc'ed; ReleaseImage frees it
    int width;
    int height;
    int components;
};

// Reference-counted initialisation of the image library. Answers 1.
int InitImageLibrary();
// Drops one reference; the library is de-initialised when none are left.
void ReleaseImageLibrary();
// References taken and not yet given back.
int ImageLibraryReferences();

// Reads folder + name (matched without regard to case; tried as written,
// then with ".jpg", then with ".png"). Sides become powers of two from 64 to
// 4096; a positive limit caps each side. Images that are not 8-bit
// luminance, RGB or RGBA are converted to one of those. Answers 1 and fills
// image, or 0 with image cleared.
int ReadImage(const char* folder, const char* name, int limit, cImage* image);
// The same over a file held in memory; fileName names it in messages and
// gives the format when the bytes do not.
int ReadImageBytes(const uint8_t* data, size_t size, const char* fileName, int limit,
                   cImage* image);
void ReleaseImage(cImage* image);

// Images are measured from their header before any pixel is decoded. A side
// above MAX_IMAGE_SIDE (the largest texture side any current driver allows;
// textures are scaled to at most 4096 anyway), or more than MAX_IMAGE_BYTES
// decoded (at the larger of the stored pixel size and 4 bytes, the size of
// the 32-bit conversion), is refused and logged once with the file name.
// So is a format whose size cannot be read before decoding.
constexpr int64_t MAX_IMAGE_SIDE = 32768;
constexpr int64_t MAX_IMAGE_BYTES = int64_t{256} << 20;
// 1 when an image of this size and bits per pixel may be decoded.
int ImageSizeAllowed(int64_t width, int64_t height, int64_t bitsPerPixel);
