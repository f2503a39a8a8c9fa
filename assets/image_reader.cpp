// Image decoding through the image library: files opened by our own lookup,
// every pixel format brought to 8-bit channels, the library started and
// stopped by reference count.

#include "assets/image_reader.h"

#include <FreeImage.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "assets/texture_rules.h"
#include "platform/platform.h"

namespace {

int gImageLibraryRefs = 0;

// The library reads through our own stdio callbacks so that a file opened
// once (with the case-insensitive lookup) is the one decoded.
unsigned DLL_CALLCONV ReadProc(void* buffer, unsigned size, unsigned count, fi_handle handle) {
    return static_cast<unsigned>(fread(buffer, size, count, static_cast<FILE*>(handle)));
}
unsigned DLL_CALLCONV WriteProc(void* buffer, unsigned size, unsigned count, fi_handle handle) {
    return static_cast<unsigned>(fwrite(buffer, size, count, static_cast<FILE*>(handle)));
}
int DLL_CALLCONV SeekProc(fi_handle handle, long offset, int origin) {
    return fseek(static_cast<FILE*>(handle), offset, origin);
}
long DLL_CALLCONV TellProc(fi_handle handle) { return ftell(static_cast<FILE*>(handle)); }

FreeImageIO MakeIO() {
    FreeImageIO io;
    io.read_proc = ReadProc;
    io.write_proc = WriteProc;
    io.seek_proc = SeekProc;
    io.tell_proc = TellProc;
    return io;
}

// Swaps *current for next, unloading the bitmap it replaces. A null next
// (failed conversion) unloads current and leaves null.
void ReplaceBitmap(FIBITMAP** current, FIBITMAP* next) {
    if (next != *current) FreeImage_Unload(*current);
    *current = next;
}

// Separated CMYK (kept as stored by the TIFF and PSD readers with load flag
// 1): samples in C, M, Y, K byte order. The library's own 24-bit conversion
// would just drop the fourth byte.
FIBITMAP* ConvertCmykToRgb(FIBITMAP* dib) {
    const unsigned width = FreeImage_GetWidth(dib);
    const unsigned height = FreeImage_GetHeight(dib);
    FIBITMAP* rgb = FreeImage_Allocate(static_cast<int>(width), static_cast<int>(height), 24);
    if (!rgb) return nullptr;
    for (unsigned y = 0; y < height; ++y) {
        const BYTE* src = FreeImage_GetScanLine(dib, static_cast<int>(y));
        BYTE* dst = FreeImage_GetScanLine(rgb, static_cast<int>(y));
        for (unsigned x = 0; x < width; ++x, src += 4, dst += 3) {
            const unsigned white = 255u - src[3];
            dst[FI_RGBA_RED] = static_cast<BYTE>((255u - src[0]) * white / 255u);
            dst[FI_RGBA_GREEN] = static_cast<BYTE>((255u - src[1]) * white / 255u);
            dst[FI_RGBA_BLUE] = static_cast<BYTE>((255u - src[2]) * white / 255u);
        }
    }
    return rgb;
}

// Brings any decoded bitmap to 8-bit luminance, 24-bit RGB or 32-bit RGBA;
// palette indices and 16-bit samples would otherwise be uploaded as garbage.
FIBITMAP* ToEightBitChannels(FIBITMAP* dib) {
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(dib);
    switch (type) {
    case FIT_BITMAP: break;
    case FIT_RGB16: ReplaceBitmap(&dib, FreeImage_ConvertTo24Bits(dib)); return dib;
    case FIT_RGBA16: ReplaceBitmap(&dib, FreeImage_ConvertTo32Bits(dib)); return dib;
    case FIT_RGBF:
    case FIT_RGBAF: ReplaceBitmap(&dib, FreeImage_ToneMapping(dib, FITMO_DRAGO03)); return dib;
    default: ReplaceBitmap(&dib, FreeImage_ConvertToStandardType(dib, TRUE)); return dib;
    }
    const unsigned bpp = FreeImage_GetBPP(dib);
    const FREE_IMAGE_COLOR_TYPE color = FreeImage_GetColorType(dib);
    if (bpp == 32) {
        if (color == FIC_CMYK) ReplaceBitmap(&dib, ConvertCmykToRgb(dib));
        return dib;
    }
    if (bpp == 24) return dib;
    if (bpp == 8 && color == FIC_MINISBLACK) return dib;
    if (bpp <= 8) {
        if (FreeImage_IsTransparent(dib)) {
            ReplaceBitmap(&dib, FreeImage_ConvertTo32Bits(dib));
        } else if (color == FIC_MINISBLACK || color == FIC_MINISWHITE) {
            ReplaceBitmap(&dib, FreeImage_ConvertToGreyscale(dib));
        } else {
            ReplaceBitmap(&dib, FreeImage_ConvertTo24Bits(dib));
        }
        return dib;
    }
    ReplaceBitmap(&dib, FreeImage_ConvertTo24Bits(dib));
    return dib;
}

int IsUsableBitmap(FIBITMAP* dib) {
    if (!dib || FreeImage_GetImageType(dib) != FIT_BITMAP || !FreeImage_HasPixels(dib)) return 0;
    const unsigned bpp = FreeImage_GetBPP(dib);
    if (bpp == 8) return FreeImage_GetColorType(dib) == FIC_MINISBLACK;
    return bpp == 24 || bpp == 32;
}

// Gathers the rows one by one (decoded rows are padded to four bytes) and
// puts the colour bytes in red-green-blue(-alpha) order.
uint8_t* CopyPackedPixels(FIBITMAP* dib, int width, int height, int components) {
    const size_t rowBytes = static_cast<size_t>(width) * components;
    uint8_t* pixels = static_cast<uint8_t*>(malloc(rowBytes * height));
    if (!pixels) return nullptr;
    for (int y = 0; y < height; ++y) {
        const BYTE* src = FreeImage_GetScanLine(dib, y);
        uint8_t* dst = pixels + rowBytes * y;
        if (components == 1) {
            memcpy(dst, src, rowBytes);
            continue;
        }
        for (int x = 0; x < width; ++x) {
            const BYTE* s = src + static_cast<size_t>(x) * components;
            uint8_t* d = dst + static_cast<size_t>(x) * components;
            d[0] = s[FI_RGBA_RED];
            d[1] = s[FI_RGBA_GREEN];
            d[2] = s[FI_RGBA_BLUE];
            if (components == 4) d[3] = s[FI_RGBA_ALPHA];
        }
    }
    return pixels;
}

// Opens the name as written, then with ".jpg", then with ".png"; fileName
// receives the name that opened.
FILE* OpenImageFile(const char* folder, const char* name, std::string* fileName) {
    static const char* const EXTENSIONS[] = {nullptr, "jpg", "png"};
    for (const char* extension : EXTENSIONS) {
        std::string candidate = name;
        if (extension) {
            candidate += '.';
            candidate += extension;
        }
        FILE* file = PlatformOpenDataFile(folder, candidate.c_str(), "rb");
        if (file) {
            *fileName = candidate;
            return file;
        }
    }
    return nullptr;
}

FIBITMAP* DecodeFile(FILE* file, const std::string& fileName) {
    FreeImageIO io = MakeIO();
    FREE_IMAGE_FORMAT format = FreeImage_GetFileTypeFromHandle(&io, file, 0);
    if (format == FIF_UNKNOWN) format = FreeImage_GetFIFFromFilename(fileName.c_str());
    if (format == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(format)) return nullptr;
    if (fseek(file, 0, SEEK_SET) != 0) return nullptr;
    return FreeImage_LoadFromHandle(format, &io, file, 1);
}

}  // namespace

int InitImageLibrary() {
    if (gImageLibraryRefs++ == 0) FreeImage_Initialise(FALSE);
    return 1;
}

void ReleaseImageLibrary() {
    if (gImageLibraryRefs <= 0) return;
    if (--gImageLibraryRefs == 0) FreeImage_DeInitialise();
}

int ImageLibraryReferences() { return gImageLibraryRefs; }

int ReadImage(const char* folder, const char* name, int limit, cImage* image) {
    if (!image) return 0;
    *image = cImage{nullptr, 0, 0, 0};
    if (!folder || !IsAssetName(name)) return 0;

    std::string fileName;
    FILE* file = OpenImageFile(folder, name, &fileName);
    if (!file) return 0;
    FIBITMAP* dib = DecodeFile(file, fileName);
    fclose(file);
    if (!dib) return 0;
    if (!FreeImage_HasPixels(dib)) {
        FreeImage_Unload(dib);
        return 0;
    }

    dib = ToEightBitChannels(dib);
    if (!IsUsableBitmap(dib)) {
        if (dib) FreeImage_Unload(dib);
        return 0;
    }

    const int width = static_cast<int>(FreeImage_GetWidth(dib));
    const int height = static_cast<int>(FreeImage_GetHeight(dib));
    int targetWidth = width;
    int targetHeight = height;
    if (width <= 0 || height <= 0) {
        FreeImage_Unload(dib);
        return 0;
    }
    if (ImageTargetSize(width, height, limit, &targetWidth, &targetHeight)) {
        ReplaceBitmap(&dib, FreeImage_Rescale(dib, targetWidth, targetHeight, FILTER_BICUBIC));
        if (!IsUsableBitmap(dib) || static_cast<int>(FreeImage_GetWidth(dib)) != targetWidth ||
            static_cast<int>(FreeImage_GetHeight(dib)) != targetHeight) {
            if (dib) FreeImage_Unload(dib);
            return 0;
        }
    }

    const int components = static_cast<int>(FreeImage_GetBPP(dib) / 8);
    uint8_t* pixels = CopyPackedPixels(dib, targetWidth, targetHeight, components);
    FreeImage_Unload(dib);
    if (!pixels) return 0;
    *image = cImage{pixels, targetWidth, targetHeight, components};
    return 1;
}

void ReleaseImage(cImage* image) {
    if (!image) return;
    free(image->pixels);
    *image = cImage{nullptr, 0, 0, 0};
}
