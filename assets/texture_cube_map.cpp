// Reflection cube maps from six face images.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <string>

#include "core/scene.h"
#include "assets/data_folders.h"
#include "assets/texture.h"
#include "assets/texture_upload.h"
#include "gl/gl_extensions.h"
#include "gl/gl_state.h"
#include "platform/log.h"
#include "platform/platform.h"

namespace {

// Builds a cube map from six image files and enters it in the scene's texture table. LoadCubeMap
// finds a slot, then walks FACES once: a face is read, reordered in place, sent to its own face
// target and released before the next one is read. The table entry is written only after the sixth
// face has gone through, so a failure midway has just the GL name to undo.
struct cCubeFace {
    const char* suffix;
    int mirror;  // 1: reverse every row; 0: exchange rows top to bottom
};

// In the order of the face targets from GL_TEXTURE_CUBE_MAP_POSITIVE_X.
constexpr cCubeFace FACES[6] = {
    {"_right", 1}, {"_left", 1}, {"_top", 0}, {"_bottom", 0}, {"_back", 1}, {"_front", 1},
};

}  // namespace

int16_t LoadCubeMap(cScene* scene, const char* name, int makeSceneCubeMap) {
    if (!name || !scene->environmentMaps) return 0;
    if (!scene->glContext || !scene->deviceContext ||
        !PlatformMakeCurrent(scene->deviceContext, scene->glContext))
        return 0;
    // Start-up has said once that cube maps are off.
    if (!gExt.offered.textureCubeMap) return 0;
    // The slot is only found here, not claimed: inUse is set at the very end, so the early returns
    // leave this entry as it was.
    const int slot = FindFreeTextureSlot(scene);
    if (slot < 0) {
        if (LogFirstTime("texture table full")) {
            LogMessage(LOG_WARNING,
                       "texture table full (%d slots): cube map \"%s\" and later ones not loaded",
                       MAX_TEXTURES, name);
        }
        return 0;
    }

    // Cube maps are built without mipmaps.
    const cTextureOptions options = LinearTextureOptions(scene->textureSizeLimit);

    GLuint glName = 0;
    // Generated after the slot check, so the return for a full table has no GL name to delete.
    glGenTextures(1, &glName);
    BindTextureCubeMap(glName);

    GLenum format = GL_RGB;
    int width = 0;
    int height = 0;
    int components = 0;
    for (int face = 0; face < 6; ++face) {
        const std::string faceName = std::string(name) + FACES[face].suffix;
        cImage image;
        int ok = ReadDataImage(scene, faceName.c_str(), scene->textureSizeLimit, &image);
        if (ok) {
            // Reordering edits the pixel buffer itself and so must come before the upload. A
            // mirrored row A B C becomes C B A.
            if (FACES[face].mirror)
                MirrorPixelRows(image.pixels, image.width, image.height, image.components);
            else
                FlipPixelRows(image.pixels, image.width, image.height, image.components);
            if (image.components == 1 || image.components == 3 || image.components == 4)
                format = SourceFormatFor(image.components);
            // Wrap modes belong to the whole cube map, not to one face; later rounds set the same
            // values again.
            glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
            width = image.width;
            height = image.height;
            components = image.components;
            // The six face targets are consecutive values, so face 2, "_top", lands on
            // GL_TEXTURE_CUBE_MAP_POSITIVE_Y.
            ok = UploadTexture(options, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face,
                               image.components, format, &width, &height, image.pixels);
            ReleaseImage(&image);
        }
        // Catches a failed read and a failed upload alike; deleting the name also drops the faces
        // already sent.
        if (!ok) {
            // Without its first face the set is simply not there (models
            // ask for their own cube map whether or not they have one).
            ReportTextureNotLoaded(scene, "cube map face", faceName.c_str(), face > 0);
            glDeleteTextures(1, &glName);
            return 0;
        }
    }

    cTextureEntry* entry = &scene->textures[slot];
    entry->glName = glName;
    snprintf(entry->name, sizeof(entry->name), "CUBEMAP%d", slot);
    entry->components = static_cast<uint8_t>(components);
    entry->inUse = 1;
    entry->width = static_cast<int16_t>(width);
    entry->height = static_cast<int16_t>(height);
    // Reached only by a complete set, so a failed load keeps the previous scene cube map.
    if (makeSceneCubeMap) scene->sceneCubeMap = slot;
    return static_cast<int16_t>(slot);
}
