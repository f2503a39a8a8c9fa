// Reading image files into tightly packed 8-bit pixel buffers through the
// image library, and the library's reference-counted lifetime.
#pragma once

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
void ReleaseImage(cImage* image);
