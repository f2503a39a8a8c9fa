// Image decoding through the image library: files opened by our own lookup,
// every pixel format brought to 8-bit channels, the library started and
// stopped by reference count.

#include "assets/image_reader.h"

#include <FreeImage.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "assets/image_io.h"
#include "assets/texture_rules.h"
#include "platform/log.h"
#include "platform/platform.h"

namespace {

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

}  // namespace

FreeImageIO MakeFileImageIO() {
    FreeImageIO io;
    io.read_proc = ReadProc;
    io.write_proc = WriteProc;
    io.seek_proc = SeekProc;
    io.tell_proc = TellProc;
    return io;
}

namespace {

// Starts of the image library not yet released, owned by InitImageLibrary
// and ReleaseImageLibrary: the first start initialises it, the last release
// de-initialises it.
int sImageLibraryRefs = 0;

// A file held in memory, read through the same kind of callbacks.
struct cMemoryFile {
    const uint8_t* data;
    size_t size;
    size_t at;
};

unsigned DLL_CALLCONV ReadMemory(void* buffer, unsigned size, unsigned count, fi_handle handle) {
    cMemoryFile* f = static_cast<cMemoryFile*>(handle);
    if (size == 0 || f->at >= f->size) return 0;
    const size_t whole = (f->size - f->at) / size;
    const size_t items = whole < count ? whole : count;
    if (items > 0) memcpy(buffer, f->data + f->at, items * size);
    f->at += items * size;
    return static_cast<unsigned>(items);
}
unsigned DLL_CALLCONV WriteMemory(void*, unsigned, unsigned, fi_handle) { return 0; }
int DLL_CALLCONV SeekMemory(fi_handle handle, long offset, int origin) {
    cMemoryFile* f = static_cast<cMemoryFile*>(handle);
    const int64_t base = origin == SEEK_SET   ? 0
                         : origin == SEEK_CUR ? static_cast<int64_t>(f->at)
                                              : static_cast<int64_t>(f->size);
    if (origin != SEEK_SET && origin != SEEK_CUR && origin != SEEK_END) return -1;
    // Like fseek: past the end is allowed (reads there give nothing).
    if (offset < 0 && offset < -base) return -1;
    if (offset > 0 && static_cast<uint64_t>(offset) > (uint64_t{1} << 62)) return -1;
    f->at = static_cast<size_t>(base + offset);
    return 0;
}
long DLL_CALLCONV TellMemory(fi_handle handle) {
    return static_cast<long>(static_cast<cMemoryFile*>(handle)->at);
}

FreeImageIO MakeMemoryIO() {
    FreeImageIO io;
    io.read_proc = ReadMemory;
    io.write_proc = WriteMemory;
    io.seek_proc = SeekMemory;
    io.tell_proc = TellMemory;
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

void LogImageRefusal(const std::string& fileName, const char* why) {
    const std::string key = "image refused: " + fileName;
    if (LogFirstTime(key.c_str()))
        LogMessage(LOG_WARNING, "image %s refused: %s", fileName.c_str(), why);
}

void LogImageTooLarge(const std::string& fileName, int64_t width, int64_t height) {
    char why[160];
    snprintf(why, sizeof why,
             "%lld x %lld pixels is over the limit (sides up to %lld, %lld MB decoded)",
             static_cast<long long>(width), static_cast<long long>(height),
             static_cast<long long>(MAX_IMAGE_SIDE), static_cast<long long>(MAX_IMAGE_BYTES >> 20));
    LogImageRefusal(fileName, why);
}

int ReadBytes(FreeImageIO* io, fi_handle handle, void* out, unsigned count) {
    return io->read_proc(out, 1, count, handle) == count;
}

unsigned LittleU16(const uint8_t* p) { return p[0] | (p[1] << 8u); }
unsigned BigU16(const uint8_t* p) { return (p[0] << 8u) | p[1]; }
uint32_t LittleU32(const uint8_t* p) {
    return p[0] | (p[1] << 8u) | (p[2] << 16u) | (static_cast<uint32_t>(p[3]) << 24u);
}

// Skips a chain of GIF data sub-blocks up to its empty block. 0 when the
// file ends first.
int SkipGifSubBlocks(FreeImageIO* io, fi_handle handle) {
    uint8_t length = 0;
    while (ReadBytes(io, handle, &length, 1)) {
        if (length == 0) return 1;
        if (io->seek_proc(handle, length, SEEK_CUR) != 0) return 0;
    }
    return 0;
}

enum { GIF_FITS, GIF_TOO_LARGE, GIF_CUT_SHORT };

// The image library decodes GIF files without a header-only load, so the
// logical screen and every frame's descriptor are measured here, walking
// the blocks the way the library does. Frames are decoded at one byte a
// pixel and converted to 32 bits. A descriptor cut short is refused: the
// library would take its size from bytes it never read.
int MeasureGif(FreeImageIO* io, fi_handle handle, int64_t* width, int64_t* height) {
    uint8_t screen[13];
    if (!ReadBytes(io, handle, screen, sizeof screen)) return GIF_CUT_SHORT;
    *width = LittleU16(screen + 6);
    *height = LittleU16(screen + 8);
    if (!ImageSizeAllowed(*width, *height, 32)) return GIF_TOO_LARGE;
    if ((screen[10] & 0x80) && io->seek_proc(handle, 3 * (2 << (screen[10] & 7)), SEEK_CUR) != 0)
        return GIF_CUT_SHORT;
    uint8_t block = 0;
    while (ReadBytes(io, handle, &block, 1)) {
        if (block == 0x2C) {  // image descriptor
            uint8_t frame[9];
            if (!ReadBytes(io, handle, frame, sizeof frame)) return GIF_CUT_SHORT;
            *width = LittleU16(frame + 4);
            *height = LittleU16(frame + 6);
            if (!ImageSizeAllowed(*width, *height, 32)) return GIF_TOO_LARGE;
            if ((frame[8] & 0x80) &&
                io->seek_proc(handle, 3 * (2 << (frame[8] & 7)), SEEK_CUR) != 0)
                return GIF_CUT_SHORT;
            if (io->seek_proc(handle, 1, SEEK_CUR) != 0) return GIF_CUT_SHORT;  // LZW code size
        } else if (block == 0x21) {  // extension: its label, then sub-blocks
            if (io->seek_proc(handle, 1, SEEK_CUR) != 0) return GIF_CUT_SHORT;
        } else {
            return GIF_FITS;  // the trailer, or a block the library refuses as well
        }
        // Pixel data cut short decodes as far as it goes.
        if (!SkipGifSubBlocks(io, handle)) return GIF_FITS;
    }
    return GIF_FITS;
}

// SGI and DDS keep their size at fixed places of a fixed header.
int SgiWithinLimits(FreeImageIO* io, fi_handle handle, int64_t* width, int64_t* height) {
    uint8_t header[12];
    if (!ReadBytes(io, handle, header, sizeof header)) return 1;
    *width = BigU16(header + 6);
    *height = BigU16(header + 8);
    const int64_t channels = BigU16(header + 10) > 0 ? BigU16(header + 10) : 1;
    const int64_t bytesPerChannel = header[3] > 1 ? 2 : 1;
    return ImageSizeAllowed(*width, *height, channels * bytesPerChannel * 8);
}

int DdsWithinLimits(FreeImageIO* io, fi_handle handle, int64_t* width, int64_t* height) {
    uint8_t header[20];
    if (!ReadBytes(io, handle, header, sizeof header)) return 1;
    *height = LittleU32(header + 12);
    *width = LittleU32(header + 16);
    return ImageSizeAllowed(*width, *height, 32);
}

// A TGA header whose identification text and colour map run past the end
// of the file, or a run-length TGA with less than a packet's bytes left per
// row: the library's run-length reader sizes its cache as bytes left over
// rows, and a cache smaller than a packet (or negative) makes it read and
// then write past its buffers. (Real files have at least one packet a row.)
int TgaHeaderFitsFile(FreeImageIO* io, fi_handle handle) {
    uint8_t header[18];
    if (!ReadBytes(io, handle, header, sizeof header)) return 0;
    int64_t needed = static_cast<int64_t>(sizeof header) + header[0];
    if (header[1] != 0)
        needed += static_cast<int64_t>(LittleU16(header + 5)) * ((header[7] + 7) / 8);
    // The cache must hold more than one packet: its header and a pixel.
    if (header[2] & 8) needed += int64_t{LittleU16(header + 14)} * (2 + (header[16] + 7) / 8);
    if (io->seek_proc(handle, 0, SEEK_END) != 0) return 0;
    const int64_t size = io->tell_proc(handle);
    return io->seek_proc(handle, 0, SEEK_SET) == 0 && needed <= size;
}

uint32_t BigU32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24u) | (p[1] << 16u) | (p[2] << 8u) | p[3];
}

// The file's size in bytes, or -1; the handle is left at the start.
int64_t FileSize(FreeImageIO* io, fi_handle handle) {
    if (io->seek_proc(handle, 0, SEEK_END) != 0) return -1;
    const int64_t size = io->tell_proc(handle);
    if (io->seek_proc(handle, 0, SEEK_SET) != 0) return -1;
    return size;
}

// count bytes at offset; 0 when the file ends first.
int ReadAt(FreeImageIO* io, fi_handle handle, int64_t offset, void* out, unsigned count) {
    return io->seek_proc(handle, static_cast<long>(offset), SEEK_SET) == 0 &&
           ReadBytes(io, handle, out, count);
}

// A chunk type for a message: four letters, anything else as '?'.
std::string ChunkName(const uint8_t* type) {
    std::string name(4, '?');
    for (int i = 0; i < 4; ++i) {
        const uint8_t c = type[i];
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            name[static_cast<size_t>(i)] = static_cast<char>(c);
    }
    return name;
}

// PNG, MNG and JNG: after the 8-byte signature at start, chunks of a
// 32-bit big-endian data length, a 4-letter type, the data and a CRC, up
// to the end chunk. The image library (and the PNG library under it)
// allocates a text, compressed text, palette or unknown chunk whole, by
// its declared length, before reading it: every chunk must lie inside the
// file. why receives the refusal.
int ChunksFitFile(FreeImageIO* io, fi_handle handle, int64_t start, int64_t size,
                  const char* endType, const char* format, std::string* why) {
    int64_t at = start + 8;
    while (at < size) {
        uint8_t header[8];
        if (size - at < 8 || !ReadAt(io, handle, at, header, sizeof header)) {
            *why = std::string("its ") + format + " chunk header at byte " + std::to_string(at) +
                   " is cut short";
            return 0;
        }
        const int64_t length = BigU32(header);
        if (length + 12 > size - at) {
            *why = std::string("its ") + format + " chunk \"" + ChunkName(header + 4) +
                   "\" at byte " + std::to_string(at) + " declares " + std::to_string(length) +
                   " bytes, past the end of the file (" + std::to_string(size) + " bytes)";
            return 0;
        }
        if (std::memcmp(header + 4, endType, 4) == 0) return 1;
        at += length + 12;
    }
    return 1;
}

// PSD: the colour-mode data, the image resources (each resource too) and
// the layer and mask information carry lengths that the library allocates
// by; each must lie inside the file.
int PsdSectionsFitFile(FreeImageIO* io, fi_handle handle, int64_t size, std::string* why) {
    uint8_t header[26];
    if (!ReadAt(io, handle, 0, header, sizeof header)) return 1;  // the library refuses it
    const bool large = BigU16(header + 4) == 2;
    const auto refuse = [&](const char* what, int64_t at, int64_t length) {
        *why = std::string("its PSD ") + what + " at byte " + std::to_string(at) + " declares " +
               std::to_string(length) + " bytes, past the end of the file (" +
               std::to_string(size) + " bytes)";
        return 0;
    };
    int64_t at = sizeof header;
    uint8_t field[8];
    // Colour-mode data, then the image resources.
    for (const char* section : {"colour mode data", "image resource section"}) {
        if (!ReadAt(io, handle, at, field, 4)) return 1;
        const int64_t length = BigU32(field);
        if (length > size - at - 4) return refuse(section, at, length);
        if (std::strcmp(section, "image resource section") == 0) {
            // Each resource: signature, id, a name padded to an even
            // length, the data length and the data, padded likewise.
            const int64_t end = at + 4 + length;
            int64_t r = at + 4;
            while (r < end) {
                uint8_t fixed[7];
                if (end - r < 7 || !ReadAt(io, handle, r, fixed, sizeof fixed))
                    return refuse("image resource", r, end - r);
                const int64_t name = (fixed[6] + 2) & ~int64_t{1};
                if (end - r - 6 - name < 4 || !ReadAt(io, handle, r + 6 + name, field, 4))
                    return refuse("image resource", r, end - r);
                const int64_t data = BigU32(field);
                const int64_t dataAt = r + 6 + name + 4;
                if (data > end - dataAt) return refuse("image resource", r, data);
                r = dataAt + data + (data & 1);
            }
        }
        at += 4 + length;
    }
    // The layer and mask information: 8 length bytes in a large document.
    const unsigned lengthBytes = large ? 8 : 4;
    if (!ReadAt(io, handle, at, field, lengthBytes)) return 1;
    const int64_t length =
        large ? (int64_t{BigU32(field)} << 32 | BigU32(field + 4)) : BigU32(field);
    if (length < 0 || length > size - at - lengthBytes)
        return refuse("layer and mask section", at, length);
    return 1;
}

// ICO: an icon image stored as a PNG file is read by the PNG reader.
int IconPngsFitFile(FreeImageIO* io, fi_handle handle, int64_t size, std::string* why) {
    uint8_t header[6];
    if (!ReadAt(io, handle, 0, header, sizeof header)) return 1;
    static const uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const unsigned count = LittleU16(header + 4);
    for (unsigned i = 0; i < count; ++i) {
        uint8_t entry[16];
        if (!ReadAt(io, handle, 6 + 16 * int64_t{i}, entry, sizeof entry)) return 1;
        const int64_t offset = LittleU32(entry + 12);
        uint8_t signature[8];
        if (offset >= size || !ReadAt(io, handle, offset, signature, sizeof signature)) continue;
        if (std::memcmp(signature, PNG_SIGNATURE, sizeof signature) != 0) continue;
        if (!ChunksFitFile(io, handle, offset, size, "IEND", "PNG", why)) return 0;
    }
    return 1;
}

// Formats whose chunks the library allocates by their declared length are
// walked before it reads them; a length past the end of the file is
// refused (logged once with the file name). The handle is left at the
// start of the file.
int DeclaredLengthsFitFile(FreeImageIO* io, fi_handle handle, FREE_IMAGE_FORMAT format,
                           const std::string& fileName) {
    if (format != FIF_PNG && format != FIF_MNG && format != FIF_JNG && format != FIF_PSD &&
        format != FIF_ICO)
        return 1;
    const int64_t size = FileSize(io, handle);
    if (size < 0) return 0;
    std::string why;
    int fits = 1;
    switch (format) {
        case FIF_PNG: fits = ChunksFitFile(io, handle, 0, size, "IEND", "PNG", &why); break;
        case FIF_JNG: fits = ChunksFitFile(io, handle, 0, size, "IEND", "JNG", &why); break;
        case FIF_MNG: fits = ChunksFitFile(io, handle, 0, size, "MEND", "MNG", &why); break;
        case FIF_PSD: fits = PsdSectionsFitFile(io, handle, size, &why); break;
        default: fits = IconPngsFitFile(io, handle, size, &why); break;
    }
    if (io->seek_proc(handle, 0, SEEK_SET) != 0) return 0;
    if (!fits) LogImageRefusal(fileName, why.c_str());
    return fits;
}

// Measures the image from its header alone and answers 1 when it may be
// decoded (logged once with the file name when not). The handle is left at
// the start of the file.
int ImageWithinLimits(FreeImageIO* io, fi_handle handle, FREE_IMAGE_FORMAT format,
                      const std::string& fileName) {
    // Before anything of the library reads it, the header-only load too.
    if (!DeclaredLengthsFitFile(io, handle, format, fileName)) return 0;
    int64_t width = 0, height = 0;
    int fits = 1;
    if (format == FIF_GIF) {
        const int measured = MeasureGif(io, handle, &width, &height);
        if (measured == GIF_CUT_SHORT) {
            io->seek_proc(handle, 0, SEEK_SET);
            LogImageRefusal(fileName, "its GIF header is cut short");
            return 0;
        }
        fits = measured == GIF_FITS;
    } else if (format == FIF_SGI) {
        fits = SgiWithinLimits(io, handle, &width, &height);
    } else if (format == FIF_DDS) {
        fits = DdsWithinLimits(io, handle, &width, &height);
    } else if (format == FIF_KOALA) {
        // Always 320 x 200.
    } else if (FreeImage_FIFSupportsNoPixels(format)) {
        FIBITMAP* header = FreeImage_LoadFromHandle(format, io, handle, FIF_LOAD_NOPIXELS | 1);
        if (!header) {
            // Not even the header decodes: the full load would fail too.
            io->seek_proc(handle, 0, SEEK_SET);
            return 0;
        }
        width = FreeImage_GetWidth(header);
        height = FreeImage_GetHeight(header);
        fits = ImageSizeAllowed(width, height, FreeImage_GetBPP(header));
        FreeImage_Unload(header);
    } else {
        io->seek_proc(handle, 0, SEEK_SET);
        char why[120];
        snprintf(why, sizeof why, "its format (%s) cannot be measured before decoding",
                 FreeImage_GetFormatFromFIF(format));
        LogImageRefusal(fileName, why);
        return 0;
    }
    if (io->seek_proc(handle, 0, SEEK_SET) != 0) return 0;
    if (!fits) {
        LogImageTooLarge(fileName, width, height);
        return 0;
    }
    if (format == FIF_TARGA && !TgaHeaderFitsFile(io, handle)) {
        io->seek_proc(handle, 0, SEEK_SET);
        LogImageRefusal(fileName, "its TGA header claims more bytes than the file holds");
        return 0;
    }
    return 1;
}

// Format from the contents, else from the name; measured, then decoded.
FIBITMAP* DecodeImage(FreeImageIO* io, fi_handle handle, const std::string& fileName) {
    FREE_IMAGE_FORMAT format = FreeImage_GetFileTypeFromHandle(io, handle, 0);
    if (format == FIF_UNKNOWN) format = FreeImage_GetFIFFromFilename(fileName.c_str());
    if (format == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(format)) return nullptr;
    if (io->seek_proc(handle, 0, SEEK_SET) != 0) return nullptr;
    if (!ImageWithinLimits(io, handle, format, fileName)) return nullptr;
    FIBITMAP* dib = FreeImage_LoadFromHandle(format, io, handle, 1);
    if (!dib) return nullptr;
    // Whatever the header said, nothing larger goes on to the conversions.
    const int64_t width = FreeImage_GetWidth(dib);
    const int64_t height = FreeImage_GetHeight(dib);
    if (!ImageSizeAllowed(width, height, FreeImage_GetBPP(dib))) {
        LogImageTooLarge(fileName, width, height);
        FreeImage_Unload(dib);
        return nullptr;
    }
    return dib;
}

// Decoded bitmap to packed pixels: channels, power-of-two sides, copy.
// Every failure after a successful decode is memory running out (or a
// format the conversions do not know), logged once with the file name.
int ConvertToImage(FIBITMAP* dib, const std::string& fileName, int limit, cImage* image) {
    if (!FreeImage_HasPixels(dib)) {
        FreeImage_Unload(dib);
        return 0;
    }
    dib = ToEightBitChannels(dib);
    if (!IsUsableBitmap(dib)) {
        if (dib) FreeImage_Unload(dib);
        LogImageRefusal(fileName, "it could not be converted to 8-bit channels");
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
            LogImageRefusal(fileName, "out of memory while rescaling it");
            return 0;
        }
    }

    const int components = static_cast<int>(FreeImage_GetBPP(dib) / 8);
    uint8_t* pixels = CopyPackedPixels(dib, targetWidth, targetHeight, components);
    FreeImage_Unload(dib);
    if (!pixels) {
        LogImageRefusal(fileName, "out of memory for its pixels");
        return 0;
    }
    *image = cImage{pixels, targetWidth, targetHeight, components};
    return 1;
}

}  // namespace

int InitImageLibrary() {
    if (sImageLibraryRefs++ == 0) FreeImage_Initialise(FALSE);
    return 1;
}

void ReleaseImageLibrary() {
    if (sImageLibraryRefs <= 0) return;
    if (--sImageLibraryRefs == 0) FreeImage_DeInitialise();
}

int ImageLibraryReferences() { return sImageLibraryRefs; }

int ImageSizeAllowed(int64_t width, int64_t height, int64_t bitsPerPixel) {
    if (width < 0 || height < 0 || width > MAX_IMAGE_SIDE || height > MAX_IMAGE_SIDE) return 0;
    if (bitsPerPixel < 0 || bitsPerPixel > 1024) return 0;
    const int64_t pixelBytes = bitsPerPixel > 32 ? (bitsPerPixel + 7) / 8 : 4;
    // Both sides are at most 2^15 and pixelBytes at most 128: no overflow.
    return width * height * pixelBytes <= MAX_IMAGE_BYTES;
}

int ReadImage(const char* folder, const char* name, int limit, cImage* image) {
    if (!image) return 0;
    *image = cImage{nullptr, 0, 0, 0};
    if (!folder || !IsAssetName(name)) return 0;

    std::string fileName;
    FILE* file = OpenImageFile(folder, name, &fileName);
    if (!file) return 0;
    FreeImageIO io = MakeFileImageIO();
    FIBITMAP* dib = DecodeImage(&io, file, fileName);
    fclose(file);
    return dib ? ConvertToImage(dib, fileName, limit, image) : 0;
}

int ReadImageBytes(const uint8_t* data, size_t size, const char* fileName, int limit,
                   cImage* image) {
    if (!image) return 0;
    *image = cImage{nullptr, 0, 0, 0};
    if (!data || !fileName) return 0;
    cMemoryFile file = {data, size, 0};
    FreeImageIO io = MakeMemoryIO();
    FIBITMAP* dib = DecodeImage(&io, &file, fileName);
    return dib ? ConvertToImage(dib, fileName, limit, image) : 0;
}

void ReleaseImage(cImage* image) {
    if (!image) return;
    free(image->pixels);
    *image = cImage{nullptr, 0, 0, 0};
}
