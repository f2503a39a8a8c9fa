// The texture table: lookup, 2D textures, bump pairs, sky faces, pixel
// buffers, render targets, deletion and the filter-mode command.
#include "assets/texture.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/scene.h"
#include "assets/data_folders.h"
#include "assets/texture_upload.h"
#include "gl/gl_state.h"
#include "platform/log.h"
#include "platform/platform.h"

namespace {

// Texture names belong to the context that is current when they are made, so the loaders call this
// before glGenTextures. Without both handles it answers 0 and the platform is not called.
int MakeTextureContextCurrent(cScene* scene) {
    if (!scene->glContext || !scene->deviceContext) return 0;
    return PlatformMakeCurrent(scene->deviceContext, scene->glContext);
}

// An all-zero entry is what a free slot looks like: inUse 0, no GL name and an empty name.
void ClearEntry(cTextureEntry* entry) { memset(entry, 0, sizeof(*entry)); }

void RecordEntry(cTextureEntry* entry, uint32_t glName, const char* name, int components,
                 int width, int height) {
    entry->glName = glName;
    // A name longer than the field is cut but still terminated. Going through "%s" keeps a percent
    // sign in a name from being taken as a format.
    snprintf(entry->name, sizeof(entry->name), "%s", name);
    entry->components = static_cast<uint8_t>(components);
    entry->inUse = 1;
    // Sizes are kept in 16 bits, so a width or height above 32767 would not survive;
    // TextureFromPixels refuses such sizes beforehand.
    entry->width = static_cast<int16_t>(width);
    entry->height = static_cast<int16_t>(height);
}

// Gives a texture without an image file a name made from its slot, such as BUF12 for slot 12, by
// which FindTexture can find it. Must follow RecordEntry, which overwrites the name.
void RecordBufferName(cTextureEntry* entry, int slot) {
    snprintf(entry->name, sizeof(entry->name), "BUF%d", slot);
}

int IsSlot(int id) { return id >= 0 && id < MAX_TEXTURES; }

// The first data folder holding a file the image reader would open for
// name (as written, then ".jpg", then ".png"), readable or not: tells a
// missing image from a broken one. Null when none does.
const char* FindImageFolder(const cScene* scene, const char* name) {
    const char* folders[MAX_DATA_FOLDERS];
    const int count = GetDataFolders(scene, folders);
    for (int i = 0; i < count; ++i) {
        // All three spellings are tried in one folder before the next folder is looked at. The
        // file is opened only to show that it exists and is closed at once.
        for (const char* extension : {"", ".jpg", ".png"}) {
            const std::string candidate = std::string(name) + extension;
            if (FILE* file = PlatformOpenDataFile(folders[i], candidate.c_str(), "rb")) {
                fclose(file);
                return folders[i];
            }
        }
    }
    return nullptr;
}

// what: the first texture turned away, e.g. "texture \"stone\"".
void ReportTableFull(const std::string& what) {
    if (LogFirstTime("texture table full"))
        LogMessage(LOG_WARNING, "texture table full (%d slots): %s and later ones not loaded",
                   MAX_TEXTURES, what.c_str());
}

// Slot 0 is the font's: its own name may take it, whether the font is
// loaded at start-up or by a "load" command after a cleanup freed it.
int FirstSlotFor(const char* name) { return std::strcmp(name, FONT_TEXTURE_NAME) == 0 ? 0 : 1; }

// Answers the slot, or 0 on failure. The GL texture is made only after the name, a free slot, the
// image and the context are all in hand, and the table is written last, so a failure on the way
// leaves the slot free.
int16_t LoadTexture2D(cScene* scene, const char* name, int wrap, int reportMissing) {
    const int16_t found = FindTexture(scene, name);
    // A name already in the table is not loaded again, and its texture keeps the wrap mode it was
    // first loaded with, whatever wrap says now.
    if (found >= 0) return found;
    if (!IsAssetName(name)) {
        ReportTextureNotLoaded(scene, "texture", name, reportMissing);
        return 0;
    }
    // Looked for before the image is read, so a full table costs no decoding. The slot is not
    // reserved; it is taken only when RecordEntry marks it.
    const int slot = FindFreeTextureSlot(scene, FirstSlotFor(name));
    if (slot < 0) {
        ReportTableFull(std::string("texture \"") + name + "\"");
        return 0;
    }
    cImage image;
    if (!ReadDataImage(scene, name, scene->textureSizeLimit, &image)) {
        ReportTextureNotLoaded(scene, "texture", name, reportMissing);
        return 0;
    }
    if (!MakeTextureContextCurrent(scene)) {
        // Once ReadDataImage has succeeded, every way out has to release the image.
        ReleaseImage(&image);
        return 0;
    }

    GLuint glName = 0;
    glGenTextures(1, &glName);
    BindTexture2D(glName);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    // Copies, because UploadTexture takes the size by address and may change it. The entry records
    // the size after the upload, not the image's own.
    int width = image.width;
    int height = image.height;
    if (!UploadTexture(SceneTextureOptions(scene), GL_TEXTURE_2D, GL_TEXTURE_2D, image.components,
                       SourceFormatFor(image.components), &width, &height, image.pixels)) {
        glDeleteTextures(1, &glName);
        ReleaseImage(&image);
        return 0;
    }
    RecordEntry(&scene->textures[slot], glName, name, image.components, width, height);
    ReleaseImage(&image);
    return static_cast<int16_t>(slot);
}

}  // namespace

void ReportTextureNotLoaded(const cScene* scene, const char* what, const char* name,
                            int missingToo) {
    if (!name || !name[0]) return;
    const int named = IsAssetName(name);
    // A name that is not plain is not looked for in the folders at all, so it can never count as
    // existing.
    const char* found = named ? FindImageFolder(scene, name) : nullptr;
    const int exists = found != nullptr;
    // Optional files are usually absent; a bad companion name comes from a
    // bad base name, which its own load reported.
    if (!exists && !missingToo) return;
    char folders[2 * MAX_PATH_CHARS + 8];
    DescribeDataFolders(scene, folders, sizeof folders);
    char key[128];
    // The kind is part of the key, so one name can be logged once as a texture and once as a bump
    // map. Names so long that the key is cut at 127 characters share one message if they differ
    // only after the cut.
    std::snprintf(key, sizeof key, "%s not loaded: %s", what, name);
    if (!LogFirstTime(key)) return;
    if (!named) {
        LogMessage(LOG_WARNING, "%s \"%s\" not loaded: not a plain name inside the data folder %s",
                   what, name, folders);
    } else if (!exists) {
        LogMessage(LOG_WARNING, "%s \"%s\" not loaded: no file %s, %s.jpg or %s.png in %s", what,
                   name, name, name, name, folders);
    } else {
        LogMessage(LOG_WARNING,
                   "%s \"%s\" not loaded: its file in %s is not an image the image library reads",
                   what, name, found);
    }
}

// Forgets the entries without deleting their GL textures. While any are alive DeleteAllTextures is
// the one to call, since their names would be lost here.
void ClearTextureTable(cScene* scene) {
    for (cTextureEntry& entry : scene->textures) ClearEntry(&entry);
}

void DeleteAllTextures(cScene* scene) {
    for (int i = 0; i < MAX_TEXTURES; ++i) DeleteTexture(scene, i);
}

int16_t FindTexture(const cScene* scene, const char* name) {
    // A name that does not fit the field cannot be in the table in full, so it is not searched
    // for.
    if (!name || strlen(name) >= sizeof(scene->textures[0].name)) return -1;
    for (int i = 0; i < MAX_TEXTURES; ++i) {
        const cTextureEntry& entry = scene->textures[i];
        // The lowest matching slot wins. Both halves of a bump pair carry the same name, so a
        // search finds the first half. Slot 0 is a valid answer; only -1 means not found.
        if (entry.inUse && strncmp(entry.name, name, sizeof(entry.name)) == 0)
            return static_cast<int16_t>(i);
    }
    return -1;
}

int FindFreeTextureSlot(const cScene* scene, int first) {
    // A negative start counts as 0. The search includes slot 0 unless the caller passes a higher
    // start, as FirstSlotFor does for every name but the font's.
    for (int i = first < 0 ? 0 : first; i < MAX_TEXTURES; ++i)
        if (!scene->textures[i].inUse) return i;
    return -1;
}

cTextureOptions SceneTextureOptions(cScene* scene) {
    // The derived mode is written back to the scene, so asking for the options can change
    // textureFilter.
    scene->textureFilter =
        DeriveFilterMode(scene->textureFilter, scene->anisotropic, scene->trilinear);
    return {scene->textureFilter, scene->anisotropy, scene->textureSizeLimit};
}

int16_t LoadTexture(cScene* scene, const char* name, int wrap) {
    return LoadTexture2D(scene, name, wrap, 1);
}

// Differs from LoadTexture only in its reports: an absent file passes silently, while one that
// exists but cannot be read is still logged.
int16_t LoadCompanionTexture(cScene* scene, const char* name, int wrap) {
    return LoadTexture2D(scene, name, wrap, 0);
}

// Loads one image as two textures in neighbouring slots, the picture as it is and then its
// inverse. The first slot is returned, and the inverse is found at that slot plus one.
int16_t LoadBumpPair(cScene* scene, const char* name) {
    const int16_t found = FindTexture(scene, name);
    if (found >= 0) return found;
    if (!IsAssetName(name)) {
        ReportTextureNotLoaded(scene, "bump map", name, 0);
        return 0;
    }
    int slot = -1;
    // Finds the first two free slots side by side: with 3 free, 4 in use and 5 and 6 free, the
    // answer is 5. The bound i + 1 keeps the second slot inside the table.
    for (int i = 0; i + 1 < MAX_TEXTURES; ++i) {
        if (!scene->textures[i].inUse && !scene->textures[i + 1].inUse) {
            slot = i;
            break;
        }
    }
    if (slot < 0) {
        ReportTableFull(std::string("bump map \"") + name + "\"");
        return 0;
    }
    cImage image;
    if (!ReadDataImage(scene, name, scene->textureSizeLimit, &image)) {
        ReportTextureNotLoaded(scene, "bump map", name, 0);
        return 0;
    }
    if (!MakeTextureContextCurrent(scene)) {
        ReleaseImage(&image);
        return 0;
    }
    const GLenum format = SourceFormatFor(image.components);

    // Applies to both uploads. No return may be added before the scale is put back to 1, or later
    // uploads would be scaled too.
    SetPixelScale(0.5f);

    GLuint names[2] = {0, 0};
    glGenTextures(2, names);
    BindTexture2D(names[0]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    const cTextureOptions options = SceneTextureOptions(scene);
    int width = image.width;
    int height = image.height;
    int ok = UploadTexture(options, GL_TEXTURE_2D, GL_TEXTURE_2D, image.components, format, &width,
                           &height, image.pixels);
    // The first upload may have changed width and height, so the second starts again from the
    // image's own size.
    int invertedWidth = image.width;
    int invertedHeight = image.height;
    if (ok) {
        // Inverts in place, so it has to wait until the first upload has taken the pixels. The
        // byte count is worked out in 64 bits: 30000 by 30000 with four components is 3.6 billion,
        // beyond an int.
        InvertPixelBytes(image.pixels,
                         static_cast<int64_t>(image.width) * image.height * image.components);
        BindTexture2D(names[1]);
        ok = UploadTexture(options, GL_TEXTURE_2D, GL_TEXTURE_2D, image.components, format,
                           &invertedWidth, &invertedHeight, image.pixels);
    }

    SetPixelScale(1.0f);
    ReleaseImage(&image);
    if (!ok) {
        // Both names were generated together, so both are deleted even when only the second upload
        // failed.
        glDeleteTextures(2, names);
        return 0;
    }
    // The pair is addressed as one-component textures whatever the source.
    RecordEntry(&scene->textures[slot], names[0], name, 1, width, height);
    RecordEntry(&scene->textures[slot + 1], names[1], name, 1, invertedWidth, invertedHeight);
    return static_cast<int16_t>(slot);
}

int16_t LoadSkyFaces(cScene* scene, const char* name) {
    if (!name) return 0;
    static const char* const FACES[] = {"_top", "_bottom", "_left", "_right", "_back", "_front"};
    int16_t top = 0;
    // Each face is loaded on its own, so a missing one is logged and the rest still load.
    for (const char* face : FACES) {
        const std::string faceName = std::string(name) + face;
        const int16_t id = LoadTexture(scene, faceName.c_str(), GL_CLAMP_TO_EDGE);
        // Comparing pointers is enough here, since face is copied from the array itself. If the
        // top face fails the answer is 0, even when other faces were loaded.
        if (face == FACES[0]) top = id;
    }
    return top;
}

int16_t TextureFromPixels(cScene* scene, const uint8_t* pixels, int width, int height, int wrap,
                          const cTextureOptions* options) {
    // The upper limit is the largest size that the entry's 16-bit fields can hold.
    if (!pixels || width <= 0 || height <= 0 || width > INT16_MAX || height > INT16_MAX) return 0;
    const int slot = FindFreeTextureSlot(scene);
    if (slot < 0) {
        ReportTableFull("a pixel buffer");
        return 0;
    }
    if (!MakeTextureContextCurrent(scene)) return 0;
    GLuint glName = 0;
    glGenTextures(1, &glName);
    BindTexture2D(glName);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    // The pixels are taken as three bytes each, red first. Without options from the caller the
    // scene's filter settings apply.
    if (!UploadTexture(options ? *options : SceneTextureOptions(scene), GL_TEXTURE_2D,
                       GL_TEXTURE_2D, 3, GL_RGB, &width, &height, pixels)) {
        glDeleteTextures(1, &glName);
        return 0;
    }
    cTextureEntry* entry = &scene->textures[slot];
    RecordEntry(entry, glName, "", 3, width, height);
    RecordBufferName(entry, slot);
    return static_cast<int16_t>(slot);
}

// Empties the slot and fills it with a new square texture, flat or a cube map, sized from the
// window. After a change of window size the target has to be made again to follow it.
bool RecreateRenderTarget(cScene* scene, int slot, int cube) {
    if (!IsSlot(slot)) return false;
    cTextureEntry* entry = &scene->textures[slot];
    if (entry->glName != 0 && entry->inUse) DeleteTexture(scene, slot);
    if (!MakeTextureContextCurrent(scene)) return false;

    // The square is sized from the shorter side of the window: for 1280 by 720, TextureSizeBelow
    // is given 720.
    const int smaller =
        scene->windowWidth < scene->windowHeight ? scene->windowWidth : scene->windowHeight;
    const int side = TextureSizeBelow(smaller);
    SetTexturing2D(1);
    GLuint glName = 0;
    glGenTextures(1, &glName);
    // Zeroed, so the target starts out black. One face's worth of pixels serves all six sides of a
    // cube.
    uint8_t* scratch = static_cast<uint8_t*>(calloc(static_cast<size_t>(side) * side, 3));
    if (!scratch) {
        glDeleteTextures(1, &glName);
        return false;
    }

    const cTextureOptions options = LinearTextureOptions(scene->textureSizeLimit);
    int width = side;
    int height = side;
    int ok = 1;
    if (cube) {
        BindTextureCubeMap(glName);
        // The six face targets have consecutive values from GL_TEXTURE_CUBE_MAP_POSITIVE_X, so
        // adding face reaches each in turn. The first failed upload ends the loop, and the size is
        // reset each time because the upload may change it.
        for (int face = 0; face < 6 && ok; ++face) {
            glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
            width = side;
            height = side;
            ok = UploadTexture(options, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face,
                               3, GL_RGB, &width, &height, scratch);
        }
    } else {
        BindTexture2D(glName);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
        ok = UploadTexture(options, GL_TEXTURE_2D, GL_TEXTURE_2D, 3, GL_RGB, &width, &height,
                           scratch);
    }
    free(scratch);
    if (!ok) {
        glDeleteTextures(1, &glName);
        ClearEntry(entry);
        return false;
    }
    RecordEntry(entry, glName, "", 3, width, height);
    RecordBufferName(entry, slot);
    return true;
}

// An id outside the table is ignored, and a slot already empty is just cleared again, so a
// repeated call does no harm. The GL texture is deleted from whichever context is current.
void DeleteTexture(cScene* scene, int id) {
    if (!IsSlot(id)) return;
    cTextureEntry* entry = &scene->textures[id];
    if (entry->glName != 0 && entry->inUse) {
        const GLuint glName = entry->glName;
        glDeleteTextures(1, &glName);
    }
    ClearEntry(entry);
}

bool IsLiveTexture(const cScene* scene, int id) {
    // Slot 0 never counts as live, even with the font in it, because 0 is also the loaders' answer
    // for failure.
    return id > 0 && id < MAX_TEXTURES && scene->textures[id].inUse &&
           scene->textures[id].glName != 0;
}

// Exchanges only the names and component counts; the GL textures and sizes stay in their slots. A
// later FindTexture for one name therefore leads to the other slot's picture. Nothing changes
// unless both slots are in use.
void SwapTextureNames(cScene* scene, int a, int b) {
    if (!IsSlot(a) || !IsSlot(b)) return;
    cTextureEntry* first = &scene->textures[a];
    cTextureEntry* second = &scene->textures[b];
    if (!first->inUse || !second->inUse) return;
    char name[MAX_TEXTURE_NAME];
    memcpy(name, first->name, sizeof(name));
    memcpy(first->name, second->name, sizeof(name));
    memcpy(second->name, name, sizeof(name));
    const uint8_t components = first->components;
    first->components = second->components;
    second->components = components;
}

void SetFilterMode(cScene* scene, int n) {
    const cFilterSetting setting = FilterSettingFor(n);
    // Only the settings change here; no texture in the table is touched. SceneTextureOptions
    // passes them on at the next upload that uses the scene's options.
    scene->textureFilter = setting.mode;
    scene->anisotropic = setting.anisotropic;
    scene->trilinear = setting.trilinear;
}

bool TextureSizeAbove(int n, int* size) {
    // Starts at 0 so that a query that writes nothing leaves a defined limit.
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    return TextureSizeAboveLimit(n, maxSize, size) != 0;
}
