// RGB pixel buffers saved as PNG files in the data folder through the image
// library.
#include "assets/image_writer.h"

#include <FreeImage.h>

#include <cstdio>

#include "assets/image_io.h"
#include "assets/image_reader.h"
#include "platform/log.h"
#include "platform/platform.h"

namespace {

// Beyond this the caller's buffer cannot be a texture of ours.
constexpr int MAX_SAVED_SIDE = 16384;

int SaveBitmap(const char* folder, const char* name, const uint8_t* rgb, int width, int height) {
    FIBITMAP* bitmap = FreeImage_Allocate(width, height, 24);
    if (!bitmap) {
        LogMessage(LOG_ERROR, "cannot write image %s%s: out of memory", folder, name);
        return 0;
    }
    // The library keeps 24-bit texels in its own channel order, rows
    // bottom first as GL reads them.
    for (int y = 0; y < height; ++y) {
        const uint8_t* from = rgb + static_cast<size_t>(y) * width * 3;
        BYTE* to = FreeImage_GetScanLine(bitmap, y);
        for (int x = 0; x < width; ++x, from += 3, to += 3) {
            to[FI_RGBA_RED] = from[0];
            to[FI_RGBA_GREEN] = from[1];
            to[FI_RGBA_BLUE] = from[2];
        }
    }
    PlatformFileWrite write;
    if (!PlatformBeginDataWrite(folder, name, &write)) {
        LogMessage(LOG_ERROR, "cannot write image %s%s: %s", folder, name, write.why);
        FreeImage_Unload(bitmap);
        return 0;
    }
    FreeImageIO io = MakeFileImageIO();
    const bool saved =
        FreeImage_SaveToHandle(FIF_PNG, bitmap, &io, write.file, PNG_Z_BEST_COMPRESSION);
    FreeImage_Unload(bitmap);
    if (!saved) {
        PlatformAbandonWrite(&write);
        LogMessage(LOG_ERROR, "cannot write image %s%s: the image library could not save it",
                   folder, name);
        return 0;
    }
    if (!PlatformFinishWrite(&write, 0)) {
        LogMessage(LOG_ERROR, "cannot write image %s: %s", write.target, write.why);
        return 0;
    }
    return 1;
}

}  // namespace

int SaveRgbPng(const char* folder, const char* name, const uint8_t* rgb, int width, int height) {
    if (!folder || !name || !rgb || width <= 0 || height <= 0 || width > MAX_SAVED_SIDE ||
        height > MAX_SAVED_SIDE)
        return 0;
    InitImageLibrary();
    const int saved = SaveBitmap(folder, name, rgb, width, height);
    ReleaseImageLibrary();
    return saved;
}
