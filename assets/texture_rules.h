// Pure texture rules: power-of-two sizes, the size-limit paths, filter-mode
// derivation and the pixel shuffles of the loaders. No GL calls here, so
// every rule can be checked without a context.
#pragma once

#include <cstdint>

// Largest of 64, 128, ..., 4096 not above n; 64 when n is below 64.
int TextureSizeBelow(int n);
// Smallest of 64 ... 4096 that is at least n, clamped to maxSize. Answers 1
// when such a size exists and no clamping was needed; otherwise 0, with n
// (clamped to maxSize) in size.
int TextureSizeAboveLimit(int n, int maxSize, int* size);

// Size an image read from a file is rescaled to before upload (powers of two,
// a positive limit caps each side). Answers 1 when a rescale is needed.
int ImageTargetSize(int width, int height, int limit, int* outWidth, int* outHeight);

// Upload size for a size limit: 0 own size, 1 proportional scale of the
// longer side to |limit| (mipmaps with a negative limit), 2 a square of
// side limit.
enum cUploadPath : int { UPLOAD_OWN_SIZE = 0, UPLOAD_PROPORTIONAL = 1, UPLOAD_SQUARE = 2 };
int UploadTargetSize(int width, int height, int limit, int mipmaps, int* outWidth,
                     int* outHeight);

// Effective filter mode from the stored mode and the two wanted flags.
int DeriveFilterMode(int mode, int anisotropic, int trilinear);

// What one filter mode sets on a texture target. A zero filter means "leave
// as it is"; anisotropy: 0 none, 1 fixed 2.0, 2 the scene's level.
struct cFilterParams {
    int minFilter;
    int magFilter;
    int anisotropy;
    int mipmaps;
};
constexpr int ANISOTROPY_NONE = 0;
constexpr int ANISOTROPY_FIXED = 1;
constexpr int ANISOTROPY_LEVEL = 2;
cFilterParams FilterParamsFor(int mode);

// How one upload filters and scales. Loaders take the scene's settings
// (SceneTextureOptions in assets/texture.h); work textures, render targets
// and cube maps pass their own. Mipmaps follow from the filter mode.
struct cTextureOptions {
    int filterMode;     // effective mode 0..6, as FilterParamsFor reads it
    int anisotropy;     // the level of modes 4 and 6
    int16_t sizeLimit;  // 0 none; >0 at most a square of this side; <0 the
                        // longer side when building mipmaps
};
// Linear filtering without mipmaps or anisotropy.
cTextureOptions LinearTextureOptions(int16_t sizeLimit);

// The mode and flags that the "tfilter" command sets for a requested n.
struct cFilterSetting {
    int mode;
    uint8_t anisotropic;
    uint8_t trilinear;
};
cFilterSetting FilterSettingFor(int n);

// In-place shuffles of tightly packed pixel rows.
void MirrorPixelRows(uint8_t* pixels, int width, int height, int components);
void FlipPixelRows(uint8_t* pixels, int width, int height, int components);
void InvertPixelBytes(uint8_t* pixels, int64_t count);

// A texture name is an asset name inside the data folder: not empty, not
// absolute, no ".." component, short enough for the table.
int IsAssetName(const char* name);
