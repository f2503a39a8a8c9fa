// Uploads to the bound texture object with the caller's filter settings.
#include "assets/texture_upload.h"

#include <GL/glext.h>
#include <GL/glu.h>

#include <cstdlib>
#include <cstring>

#include "assets/image_reader.h"
#include "gl/gl_extensions.h"
#include "gl/gl_state.h"
#include "platform/log.h"

namespace {

// Sends one image to the texture object the caller has bound, since filter parameters and pixels
// both go to whatever is bound. UploadTexture sets the filters, asks UploadTargetSize for the
// final size, and passes the pixels to SendLevels either directly or through a scaled scratch
// copy. Pixel alignment is shared GL state, so it is read at the start and put back at the end.
int BytesPerPixel(GLenum format) {
    switch (format) {
        case GL_RGBA: return 4;
        case GL_RGB: return 3;
        case GL_LUMINANCE_ALPHA: return 2;
        default: return 1;  // luminance, depth
    }
}

void SetFilterParameters(const cTextureOptions& options, GLenum target) {
    const cFilterParams params = FilterParamsFor(options.filterMode);
    if (params.minFilter) glTexParameteri(target, GL_TEXTURE_MIN_FILTER, params.minFilter);
    if (params.magFilter) glTexParameteri(target, GL_TEXTURE_MAG_FILTER, params.magFilter);
    // Without the extension the anisotropy parameter is an invalid enum to GL, so it is skipped.
    if (params.anisotropy != ANISOTROPY_NONE && gExt.offered.textureFilterAnisotropic) {
        float level =
            params.anisotropy == ANISOTROPY_FIXED ? 2.0f : static_cast<float>(options.anisotropy);
        if (level < 1.0f) level = 1.0f;  // below 1 is an invalid value
        glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, level);
    }
}

void SendLevels(GLenum target, int internalFormat, int width, int height, GLenum format,
                const void* pixels, int mipmaps) {
    // Rows carry no padding. An even width makes an even row length for any pixel size, so 2 fits;
    // 5 RGB pixels take 15 bytes and need 1.
    SetUnpackAlignment((width % 2 == 0) ? 2 : 1);
    if (mipmaps) {
        gluBuild2DMipmaps(target, internalFormat, width, height, format, GL_UNSIGNED_BYTE, pixels);
    } else {
        glTexImage2D(target, 0, internalFormat, width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
    }
}

}  // namespace

GLenum SourceFormatFor(int components) {
    switch (components) {
        case 1: return GL_LUMINANCE;
        case 4: return GL_RGBA;
        default: return GL_RGB;
    }
}

int UploadTexture(const cTextureOptions& options, GLenum paramTarget, GLenum imageTarget,
                  int internalFormat, GLenum format, int* width, int* height,
                  const uint8_t* pixels) {
    const int mipmaps = FilterParamsFor(options.filterMode).mipmaps;
    SetFilterParameters(options, paramTarget);
    SetTextureEnv(GL_MODULATE);
    // Depth textures need a depth internal format, so the caller's value is replaced.
    if (format == GL_DEPTH_COMPONENT) internalFormat = GL_DEPTH_COMPONENT;

    // 4 is GL's own default for both alignments.
    GLint oldUnpack = 4;
    GLint oldPack = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &oldUnpack);
    glGetIntegerv(GL_PACK_ALIGNMENT, &oldPack);

    int outWidth = *width;
    int outHeight = *height;
    const int path =
        UploadTargetSize(*width, *height, options.sizeLimit, mipmaps, &outWidth, &outHeight);
    int ok = 1;
    if (path == UPLOAD_OWN_SIZE) {
        SendLevels(imageTarget, internalFormat, *width, *height, format, pixels, mipmaps);
    } else {
        // A negative size limit sets the scaled side itself: one far above
        // any texture would only ask for gigabytes of scratch memory.
        const int allowed = ImageSizeAllowed(outWidth, outHeight, 8 * BytesPerPixel(format));
        // The cast comes first so that the whole product is computed as size_t: 1024 x 1024 RGB
        // takes 3145728 bytes.
        const size_t bytes =
            allowed ? static_cast<size_t>(outWidth) * outHeight * BytesPerPixel(format) : 0;
        uint8_t* scaled = allowed ? static_cast<uint8_t*>(malloc(bytes)) : nullptr;
        // On refusal nothing is sent and width and height keep the caller's values. Only the first
        // refusal is logged, but each one answers 0.
        if (!scaled) {
            ok = 0;
            if (LogFirstTime("texture upload refused")) {
                LogMessage(LOG_WARNING,
                           "texture upload refused: %d x %d pixels scaled to %d x %d %s", *width,
                           *height, outWidth, outHeight,
                           allowed ? "found no memory" : "is over the image limits");
            }
        } else {
            // Both buffers are tightly packed.
            SetUnpackAlignment(1);
            SetPackAlignment(1);
            gluScaleImage(format, *width, *height, GL_UNSIGNED_BYTE, pixels, outWidth, outHeight,
                          GL_UNSIGNED_BYTE, scaled);
            // SendLevels chooses the unpack alignment again for the scaled width, replacing the 1
            // set for gluScaleImage.
            SendLevels(imageTarget, internalFormat, outWidth, outHeight, format, scaled, mipmaps);
            free(scaled);
            *width = outWidth;
            *height = outHeight;
        }
    }
    // Both outcomes pass through here, so a refused upload restores the alignments as well.
    SetUnpackAlignment(oldUnpack);
    SetPackAlignment(oldPack);
    return ok;
}
