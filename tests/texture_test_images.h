// Small images written by the tests themselves into a temporary data folder.
#pragma once

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

// A fresh folder under the system temporary directory, removed at the end;
// path() carries the trailing '/' the engine expects of a data folder.
class cTempDataFolder {
public:
    cTempDataFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vandrel-tex-XXXXXX").string();
        char* made = mkdtemp(pattern.data());
        if (made) folder_ = std::string(made) + "/";
    }
    ~cTempDataFolder() {
        if (!folder_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
        }
    }
    const std::string& path() const { return folder_; }
    std::string File(const std::string& name) const { return folder_ + name; }

private:
    std::string folder_;
};

// Colour of pixel (x, y) with y counted from the bottom row.
using cPixelFunction = std::function<void(int x, int y, uint8_t rgba[4])>;

// Writes a w x h image of bpp 8 (grey), 24 or 32 in the given format.
inline bool WriteTestImage(const std::string& path, int width, int height, int bpp,
                           const cPixelFunction& colour, FREE_IMAGE_FORMAT format = FIF_PNG,
                           int flags = 0) {
    FIBITMAP* dib = FreeImage_Allocate(width, height, bpp);
    if (!dib) return false;
    const int components = bpp / 8;
    for (int y = 0; y < height; ++y) {
        BYTE* row = FreeImage_GetScanLine(dib, y);
        for (int x = 0; x < width; ++x) {
            uint8_t rgba[4] = {0, 0, 0, 255};
            colour(x, y, rgba);
            BYTE* p = row + x * components;
            if (components == 1) {
                p[0] = rgba[0];
            } else {
                p[FI_RGBA_RED] = rgba[0];
                p[FI_RGBA_GREEN] = rgba[1];
                p[FI_RGBA_BLUE] = rgba[2];
                if (components == 4) p[FI_RGBA_ALPHA] = rgba[3];
            }
        }
    }
    const bool ok = FreeImage_Save(format, dib, path.c_str(), flags) != 0;
    FreeImage_Unload(dib);
    return ok;
}

inline cPixelFunction SolidColour(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    return [=](int, int, uint8_t rgba[4]) {
        rgba[0] = r;
        rgba[1] = g;
        rgba[2] = b;
        rgba[3] = a;
    };
}

inline bool WriteBytes(const std::string& path, const void* data, size_t size) {
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool ok = fwrite(data, 1, size, file) == size;
    fclose(file);
    return ok;
}

// Keeps the first `keep` bytes of a file.
inline bool TruncateFile(const std::string& path, uintmax_t keep) {
    std::error_code error;
    std::filesystem::resize_file(path, keep, error);
    return !error;
}
