// Pure texture rules: sizes, size-limit paths, filter modes, pixel edits.
#include "assets/texture_rules.h"

#include <GL/gl.h>

#include <cstdlib>
#include <cstring>

#include "core/texture_entry.h"

namespace {

// Works out upload sizes, filter settings and pixel reorderings from its arguments alone, keeping
// no state between calls. For filters, FilterSettingFor turns a requested number into a mode and
// two flags, DeriveFilterMode settles a mode against such flags, and FilterParamsFor turns the
// result into GL values. The size rules search the powers of two between these two bounds, and the
// pixel functions edit the caller's buffer in place.
constexpr int SMALLEST_SIDE = 64;
constexpr int LARGEST_SIDE = 4096;

}  // namespace

// Doubles while the next size still fits: 300 gives 256 and 5000 gives 4096. Zero and negative
// values give 64.
int TextureSizeBelow(int n) {
    int size = SMALLEST_SIDE;
    while (size * 2 <= LARGEST_SIDE && size * 2 <= n) size *= 2;
    return size;
}

int TextureSizeAboveLimit(int n, int maxSize, int* size) {
    int found = 0;
    int result = n;
    for (int s = SMALLEST_SIDE; s <= LARGEST_SIDE; s *= 2) {
        if (s >= n) {
            found = 1;
            result = s;
            break;
        }
    }
    int clamped = 0;
    // For n 300 and maxSize 256 the search finds 512, which is cut to 256, and the answer is 0. A
    // maxSize of 0 or less means no clamp.
    if (maxSize > 0 && result > maxSize) {
        result = maxSize;
        clamped = 1;
    }
    *size = result;
    return found && !clamped;
}

int ImageTargetSize(int width, int height, int limit, int* outWidth, int* outHeight) {
    const int pw = TextureSizeBelow(width);
    const int ph = TextureSizeBelow(height);
    *outWidth = width;
    *outHeight = height;
    // Each side is treated separately, so the aspect may change: 300 x 200 without a limit becomes
    // 256 x 128, and 512 x 64 with limit 256 becomes 256 x 64.
    if (width == pw && height == ph && !(limit > 0 && (limit < width || limit < height))) return 0;
    *outWidth = (limit <= 0 || limit >= pw) ? pw : limit;
    *outHeight = (limit <= 0 || limit >= ph) ? ph : limit;
    return 1;
}

int UploadTargetSize(int width, int height, int limit, int mipmaps, int* outWidth,
                     int* outHeight) {
    *outWidth = width;
    *outHeight = height;
    if (limit == 0 || (limit >= width && limit >= height)) return UPLOAD_OWN_SIZE;
    if (limit < 0) {
        // A negative limit only governs mipmap building; single-level uploads
        // keep their size.
        if (!mipmaps) return UPLOAD_OWN_SIZE;
        // 64 bits keep the negation and the products below from overflowing. With limit -256, 512
        // x 128 becomes 256 x 64.
        const int64_t side = -static_cast<int64_t>(limit);
        if (width == height) {
            *outWidth = *outHeight = static_cast<int>(side);
        } else if (width < height) {
            *outHeight = static_cast<int>(side);
            *outWidth = static_cast<int>(static_cast<int64_t>(width) * side / height);
        } else {
            *outWidth = static_cast<int>(side);
            *outHeight = static_cast<int>(static_cast<int64_t>(height) * side / width);
        }
        // Integer division can reach 0 for thin images: 1024 x 2 at limit -256 gives a height of
        // 0, raised to 1.
        if (*outWidth < 1) *outWidth = 1;
        if (*outHeight < 1) *outHeight = 1;
        return UPLOAD_PROPORTIONAL;
    }
    *outWidth = *outHeight = limit;
    return UPLOAD_SQUARE;
}

// Trilinear replaces the stored mode first; the anisotropic flag then moves it within the pairs 1
// and 3, 2 and 4, 5 and 6. Stored mode 2 with only anisotropic set gives 4.
int DeriveFilterMode(int mode, int anisotropic, int trilinear) {
    if (trilinear) mode = anisotropic ? 6 : 5;
    if (anisotropic) {
        if (mode == 1) mode = 3;
        else if (mode == 2) mode = 4;
        else if (mode == 5) mode = 6;
    } else {
        if (mode == 3) mode = 1;
        else if (mode == 4) mode = 2;
        else if (mode == 6) mode = 5;
    }
    return mode;
}

// The last value tells UploadTexture to build mipmaps, and it is 1 exactly where the minifying
// filter reads them; without its levels such a texture would be incomplete. An unknown mode sets
// nothing.
cFilterParams FilterParamsFor(int mode) {
    switch (mode) {
    case 0: return {GL_NEAREST, GL_NEAREST, ANISOTROPY_NONE, 0};
    case 1: return {GL_LINEAR, GL_LINEAR, ANISOTROPY_NONE, 0};
    case 2: return {GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, ANISOTROPY_NONE, 1};
    case 3: return {GL_LINEAR, 0, ANISOTROPY_FIXED, 0};
    case 4: return {GL_LINEAR_MIPMAP_NEAREST, 0, ANISOTROPY_LEVEL, 1};
    case 5: return {GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, ANISOTROPY_NONE, 1};
    case 6: return {GL_LINEAR_MIPMAP_LINEAR, 0, ANISOTROPY_LEVEL, 1};
    default: return {0, 0, ANISOTROPY_NONE, 0};
    }
}

cTextureOptions LinearTextureOptions(int16_t sizeLimit) { return {1, 1, sizeLimit}; }

// Mode and flags agree in each row, so DeriveFilterMode gives the same mode back. Other numbers
// fall to mode 2.
cFilterSetting FilterSettingFor(int n) {
    switch (n) {
    case 0: return {0, 0, 0};
    case 1: return {1, 0, 0};
    case 3: return {3, 1, 0};
    case 4: return {4, 1, 0};
    case 5: return {5, 0, 1};
    case 6: return {6, 1, 1};
    default: return {2, 0, 0};
    }
}

void MirrorPixelRows(uint8_t* pixels, int width, int height, int components) {
    if (!pixels || width <= 1 || height <= 0 || components <= 0) return;
    const size_t rowBytes = static_cast<size_t>(width) * components;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = pixels + rowBytes * y;
        // Whole pixels change places, so the channel order stays; the middle pixel of an odd width
        // is not touched.
        for (int left = 0, right = width - 1; left < right; ++left, --right) {
            uint8_t* a = row + static_cast<size_t>(left) * components;
            uint8_t* b = row + static_cast<size_t>(right) * components;
            for (int c = 0; c < components; ++c) {
                const uint8_t t = a[c];
                a[c] = b[c];
                b[c] = t;
            }
        }
    }
}

void FlipPixelRows(uint8_t* pixels, int width, int height, int components) {
    if (!pixels || width <= 0 || height <= 1 || components <= 0) return;
    const size_t rowBytes = static_cast<size_t>(width) * components;
    // Rows are exchanged from the outside in; with 5 rows, row 2 stays.
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        uint8_t* a = pixels + rowBytes * top;
        uint8_t* b = pixels + rowBytes * bottom;
        for (size_t i = 0; i < rowBytes; ++i) {
            const uint8_t t = a[i];
            a[i] = b[i];
            b[i] = t;
        }
    }
}

// The count is in bytes, not pixels, and an alpha byte would be inverted like any other.
void InvertPixelBytes(uint8_t* pixels, int64_t count) {
    if (!pixels) return;
    for (int64_t i = 0; i < count; ++i) pixels[i] = static_cast<uint8_t>(255 - pixels[i]);
}

int IsAssetName(const char* name) {
    if (!name || !name[0]) return 0;
    const size_t length = strlen(name);
    // Equal length is refused too, which leaves room for the terminating zero.
    if (length >= static_cast<size_t>(MAX_TEXTURE_NAME)) return 0;
    if (name[0] == '/' || name[0] == '\\') return 0;
    if (length >= 2 && name[1] == ':') return 0;  // drive letter
    // Reject ".." as a whole path component.
    const char* part = name;
    while (true) {
        const char* end = part;
        while (*end && *end != '/' && *end != '\\') ++end;
        // Only an exact ".." is refused: "a..b" passes, "x/../y" does not. Testing before the end
        // check also catches a trailing "x/..".
        if (end - part == 2 && part[0] == '.' && part[1] == '.') return 0;
        if (!*end) break;
        part = end + 1;
    }
    return 1;
}
