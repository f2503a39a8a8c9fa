// The lightmap run: create, prepare (face layout and texture swap), the
// lightmap textures, finish (swap back, PNG and cache files) and texreset.
#include "lightmap/radiosity.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "assets/asset_name.h"
#include "assets/image_writer.h"
#include "assets/model_cache.h"
#include "assets/texture.h"
#include "core/object.h"
#include "core/scene.h"
#include "gl/gl_extensions.h"
#include "gl/gl_state.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "scene/camera.h"

namespace {

// Id 0 stands for no texture here, and the upper bound keeps the id inside a table of MAX_TEXTURES
// entries.
bool IsTextureId(int id) { return id > 0 && id < MAX_TEXTURES; }

// The group a prepared entry names, or null when its object, surface or
// group is no longer there.
cFaceGroup* PreparedGroup(const cRadio* radio, int n) {
    // Entry 0 and cleared entries have a null object, so they end at the next test.
    const cRadioGroup& entry = radio->prepared[n];
    if (!entry.object || entry.slot < 0 || entry.slot >= MAX_SLOTS) return nullptr;
    cObject* object = radio->scene->objects[entry.slot];
    // The stored pointer is only compared, never followed: the slot must still hold the same
    // object before its counts are read. An emptied slot fails here too, because entry.object is
    // not null at this point.
    if (object != entry.object || entry.surface >= object->surfaceCount) return nullptr;
    cSurface& surface = object->surfaces[entry.surface];
    if (entry.group >= surface.groupCount) return nullptr;
    return &surface.faceGroups[entry.group];
}

// A cleared entry never equals a real one, since a real entry has a non-null object; the loops
// over whole tables of entries rely on that.
bool SameGroup(const cRadioGroup& a, const cRadioGroup& b) {
    return a.object == b.object && a.slot == b.slot && a.surface == b.surface && a.group == b.group;
}

void WriteObjectCache(cRadio* radio, cObject* object) {
    const std::string file = std::string(object->modelName) + ".gfx";
    char path[MAX_PATH_CHARS + MAX_MODEL_NAME + 8];
    // The file the lookup reads, whatever the case of its name; a link
    // there is replaced, not written through.
    if (!IsSafeAssetName(object->modelName) ||
        !PlatformDataWritePath(GetOutputFolder(radio->scene), file.c_str(), path, sizeof path)) {
        LogMessage(LOG_ERROR,
                   "lightmaps: no cache file for a model named \"%.64s\": not a plain name",
                   object->modelName);
        return;
    }
    WriteCacheFile(object, path);
}

void StoreLightmap(cRadio* radio, int n) {
    // The name was built by PrepareRadio for the same n, so the file matches the group whose
    // pixels are written.
    const std::string file = std::string(radio->lightmapNames[n]) + ".png";
    if (!IsSafeAssetName(file.c_str())) return;
    const int side = radio->lightmapSize;
    SaveRgbPng(GetOutputFolder(radio->scene), file.c_str(), radio->lightmapPixels[n], side, side);
}

}  // namespace

bool IsLightmapped(const cObject* object) {
    return object && object->active && !object->unlit && object->surfaceCount > 0 &&
           object->surfaces;
}

void LayoutLightmapFaces(int32_t faceCount, int32_t side, cLightmapCorner* corners) {
    if (faceCount <= 0 || side <= 0 || !corners) return;
    // Two faces share a square cell, so s is about the root of the number of cells. Unless s is an
    // even whole number, 1 is added before the fraction is cut off: 7 faces give 2 and stay at 2,
    // 2 faces give 1.22, then 2.22, so 2, and 17 faces give 3, then 4.
    float s = std::sqrt(static_cast<float>(faceCount + 1) * 0.5f);
    const float half = s * 0.5f;
    if (half != std::floor(half)) s += 1.0f;
    const int32_t perRow = static_cast<int32_t>(s) < 1 ? 1 : static_cast<int32_t>(s);
    const int32_t a = side / perRow;
    int32_t x = 0, y = 1, top = a + 1;
    for (int32_t f = 0; f < faceCount; ++f) {
        // The caller provides room for faceCount * 3 records; the painting and PullCornersInward
        // index them the same way.
        cLightmapCorner* c = corners + f * 3;
        // Even faces have their right angle at (x, top), odd ones at the opposite corner (x + a,
        // y). With 2 faces and side 128, a is 64 and top 65: face 0 gets (0,65), (65,65), (0,0),
        // and face 1, with x now 1, gets (65,1), (1,1), (65,65).
        if (f % 2 == 0) {
            c[0] = {x, top, 0, side};
            c[1] = {x + a + 1, top, 0, side};
            c[2] = {x, top - a - 1, 0, side};
            x += 1;
        } else {
            c[0] = {x + a, y, 0, side};
            c[1] = {x, y, 0, side};
            c[2] = {x + a, top, 0, side};
            x += a;
            // Tested only after an odd face, so the two faces of a pair always stay in the same
            // row.
            if (x + a > side) {
                y += a;
                top += a;
                x = 0;
            }
        }
    }
}

void PullCornersInward(int32_t faceCount, cLightmapCorner* corners) {
    // Steps are column, row for each corner, and their order must follow the corner order of
    // LayoutLightmapFaces. In its example for side 128, face 0 becomes (1,64), (63,64), (1,2) and
    // face 1 becomes (64,2), (2,2), (64,64).
    static const int32_t EVEN[3][2] = {{1, -1}, {-2, -1}, {1, 2}};
    static const int32_t ODD[3][2] = {{-1, 1}, {1, 1}, {-1, -1}};
    for (int32_t f = 0; f < faceCount; ++f) {
        const int32_t(*step)[2] = f % 2 == 0 ? EVEN : ODD;
        for (int c = 0; c < 3; ++c) {
            corners[f * 3 + c].column += step[c][0];
            corners[f * 3 + c].row += step[c][1];
        }
    }
}

int LightmapName(const char* model, int surface, int group, char* out, size_t size) {
    if (!out || size == 0) return 0;
    // Model "crate", surface 1, group 0 gives "crate_10_lite". snprintf returns the length the
    // whole name needs, so a result of size or more means it was cut off.
    const int length = std::snprintf(out, size, "%s_%d%d_lite", model ? model : "", surface, group);
    if (length < 0 || static_cast<size_t>(length) >= size) {
        out[0] = '\0';
        return 0;
    }
    return 1;
}

cRadio* NewRadio(cScene* scene) {
    cRadio* radio = new cRadio();
    radio->scene = scene;
    // The order is a contract with RestoreRadioScene, which reads the switches back by the same
    // indices 0 to 5.
    const uint8_t switches[6] = {scene->bumpMaps,        scene->lightmaps,      scene->multisample,
                                 scene->environmentMaps, scene->shadowsEnabled, scene->normalMaps};
    for (int i = 0; i < 6; ++i) radio->savedSwitches[i] = switches[i];
    for (int a = 0; a < 3; ++a) {
        radio->savedCameraPosition[a] = scene->cameraPosition[a];
        radio->savedCameraRotation[a] = scene->cameraRotation[a];
    }
    radio->lock = PlatformCreateLock();
    for (int i = 0; i < scene->objectCount && i < MAX_SLOTS; ++i) {
        if (!scene->objects[i]) continue;
        scene->objects[i]->lightmapAngle = radio->viewAngle;
        scene->objects[i]->polygonDivision = radio->subdivision;
    }
    // Without a context (bare scenes) the record holds settings only.
    if (!scene->glContext) return radio;
    SetLighting(0);
    // An id of 0 leaves quadList unset as well, and SampleView then draws its views without the
    // weighting.
    radio->weightTexture = LoadTexture(scene, "lambert", GL_REPEAT);
    if (radio->weightTexture != 0) {
        radio->quadList = glGenLists(1);
        // Compiled, not drawn: counted where the list is called.
        glNewList(radio->quadList, GL_COMPILE);
        // The quad spans -1 to 1 on both axes and its corners run clockwise, which is why
        // SampleView sets the front face to GL_CW before calling the list.
        glBegin(GL_QUADS);
        glTexCoord2f(0, 1);
        glVertex2f(-1, 1);
        glTexCoord2f(1, 1);
        glVertex2f(1, 1);
        glTexCoord2f(1, 0);
        glVertex2f(1, -1);
        glTexCoord2f(0, 0);
        glVertex2f(-1, -1);
        glEnd();
        glEndList();
    }
    return radio;
}

void PrepareRadio(cRadio* radio) {
    cScene* scene = radio->scene;
    for (int i = 0; i < scene->objectCount && i < MAX_SLOTS; ++i) {
        cObject* object = scene->objects[i];
        if (!object) continue;
        object->frustumTest = 0;
        object->transformChanged = 1;
    }
    // Groups an earlier computation of this run swapped already show their
    // lightmap and keep their own texture in the lightmap id: they are not
    // swapped again, so a second "calc" never loses a group's texture.
    cRadioGroup before[MAX_LIGHTMAPS];
    // The old entries must be copied before the table is cleared: they are the only record of
    // which groups are swapped at this moment.
    std::memcpy(before, radio->prepared, sizeof before);
    std::memset(radio->prepared, 0, sizeof radio->prepared);

    const int32_t side = radio->lightmapSize;
    // The cast comes first so that the whole product is computed in size_t; side 4096 needs
    // 50331648 bytes.
    const size_t bytes = static_cast<size_t>(side) * side * 3;
    // Numbering starts at 1, and entry 0 stays empty; PaintLightmap refuses any n below 1.
    int n = 1;
    for (int i = 0; i < scene->objectCount && i < MAX_SLOTS; ++i) {
        cObject* object = scene->objects[i];
        if (!IsLightmapped(object)) continue;
        for (int32_t s = 0; s < object->surfaceCount; ++s) {
            cSurface& surface = object->surfaces[s];
            // n advances in the loop header, so a group skipped by continue still uses up its
            // number. GatherObject counts groups in the same order and the same way; if the two
            // differed, pixels would be painted into another group's lightmap.
            for (int32_t g = 0; g < surface.groupCount; ++g, ++n) {
                if (n >= MAX_LIGHTMAPS) continue;
                if (!LightmapName(object->modelName, s, g, radio->lightmapNames[n],
                                  sizeof radio->lightmapNames[n])) {
                    if (LogFirstTime("radiosity: name too long"))
                        LogMessage(LOG_ERROR,
                                   "lightmaps: the model name \"%.40s...\" is too long for a "
                                   "lightmap name; its groups get no lightmap",
                                   object->modelName);
                    continue;
                }
                // An earlier computation may have left a buffer here, possibly for another
                // lightmap size.
                std::free(radio->lightmapPixels[n]);
                radio->lightmapPixels[n] = static_cast<uint8_t*>(std::calloc(bytes, 1));
                const int32_t faces = std::max(surface.faceGroups[g].faceCount, 0);
                // The extra record keeps the request above zero bytes: for a group without faces
                // calloc could otherwise return null, which the test below would take for lack of
                // memory.
                cLightmapCorner* corners = static_cast<cLightmapCorner*>(
                    std::calloc(static_cast<size_t>(faces) * 3 + 1, sizeof(cLightmapCorner)));
                // Both buffers are checked before the group is touched. On failure it gets no
                // entry, so if an earlier computation had swapped it, the loop at the end gives it
                // its own texture back.
                if (!radio->lightmapPixels[n] || !corners) {
                    std::free(corners);
                    std::free(radio->lightmapPixels[n]);
                    radio->lightmapPixels[n] = nullptr;
                    LogMessage(LOG_ERROR, "lightmaps: out of memory for lightmap %s",
                               radio->lightmapNames[n]);
                    continue;
                }
                cRadioGroup entry = {object, i, s, g};
                cFaceGroup& group = surface.faceGroups[g];
                bool swapped = false;
                for (const cRadioGroup& old : before) swapped = swapped || SameGroup(old, entry);
                if (!swapped) {
                    // This must look at the old corners, before they are replaced below. A group
                    // with a lightmap and corners just exchanges the two ids; any other parks its
                    // own texture in the lightmap id and draws a new texture made from the zeroed
                    // pixels.
                    if (group.lightmap != 0 && group.lightmapCorners) {
                        const int16_t base = group.baseTexture;
                        group.baseTexture = group.lightmap;
                        group.lightmap = base;
                    } else {
                        group.lightmap = group.baseTexture;
                        group.baseTexture = TextureFromPixels(scene, radio->lightmapPixels[n], side,
                                                              side, GL_CLAMP);
                    }
                }
                std::free(group.lightmapCorners);
                // The group owns the corners from here on; they outlive the run until the next
                // preparation or RemoveAllLightmaps frees them.
                group.lightmapCorners = corners;
                LayoutLightmapFaces(group.faceCount, side, corners);
                // Recorded last, so an entry always means a group that is swapped and has both
                // pixels and corners.
                radio->prepared[n] = entry;
            }
        }
    }
    // Groups of the earlier computation that are not in this one go back
    // to their own texture now, since Finish only knows this one's.
    for (int k = 1; k < MAX_LIGHTMAPS; ++k) {
        if (!before[k].object) continue;
        bool kept = false;
        for (const cRadioGroup& now : radio->prepared) kept = kept || SameGroup(now, before[k]);
        if (kept) continue;
        // PreparedGroup only checks entries in the table, so the old entry borrows place k for the
        // check and the current one is put back afterwards.
        cRadioGroup saved = radio->prepared[k];
        radio->prepared[k] = before[k];
        if (cFaceGroup* group = PreparedGroup(radio, k)) {
            const int16_t base = group->baseTexture;
            group->baseTexture = group->lightmap;
            group->lightmap = base;
        }
        radio->prepared[k] = saved;
    }
    std::free(radio->readBack);
    // The result may be null; ComputeRadiosity tests it before gathering and stops the run if so.
    // A sample size of 64 takes 12288 bytes.
    radio->readBack = static_cast<uint8_t*>(
        std::malloc(static_cast<size_t>(radio->sampleSize) * radio->sampleSize * 3));
}

void MakeLightmapTextures(cRadio* radio) {
    const int32_t side = radio->lightmapSize;
    for (int n = 1; n < MAX_LIGHTMAPS; ++n) {
        cFaceGroup* group = PreparedGroup(radio, n);
        if (!group || !radio->lightmapPixels[n]) continue;
        if (IsTextureId(group->baseTexture)) DeleteTexture(radio->scene, group->baseTexture);
        group->baseTexture =
            TextureFromPixels(radio->scene, radio->lightmapPixels[n], side, side, GL_CLAMP);
    }
}

void FinishRadio(cRadio* radio) {
    // FreeRadio calls this again even after an explicit finish; a second pass would meet a deleted
    // lock and must do nothing.
    if (radio->finished) return;
    radio->finished = 1;
    cScene* scene = radio->scene;
    if (radio->lock) PlatformEnterLock(radio->lock);
    const bool gl = scene->glContext != nullptr;
    if (gl && radio->quadList != 0) glDeleteLists(radio->quadList, 1);
    radio->quadList = 0;
    if (IsTextureId(radio->weightTexture)) DeleteTexture(scene, radio->weightTexture);
    radio->weightTexture = 0;
    std::free(radio->readBack);
    radio->readBack = nullptr;
    std::free(radio->samples);
    radio->samples = nullptr;
    // Capacity goes to 0 together with the pointer, because ReserveSamples trusts it to decide
    // whether the buffer is large enough.
    radio->sampleCapacity = 0;

    // A run cut short has lightmaps that are only partly gathered, so it writes neither PNG nor
    // cache files.
    const bool store = radio->saveMode != 0 && !radio->stopped;
    cObject* pending = nullptr;  // the object whose cache file is written after its groups
    for (int n = 1; n < MAX_LIGHTMAPS; ++n) {
        cFaceGroup* group = PreparedGroup(radio, n);
        if (group) {
            cObject* object = scene->objects[radio->prepared[n].slot];
            // The groups of one object have neighbouring numbers, so meeting another object means
            // that all groups of the pending one are swapped back and their corners pulled in.
            // Only then is its cache file written.
            if (pending && pending != object && store) WriteObjectCache(radio, pending);
            pending = object;
            const int16_t base = group->baseTexture;
            group->baseTexture = group->lightmap;
            group->lightmap = base;
            // The pull moves the corners each time it is applied, so it must happen exactly once;
            // the painting used them as laid out.
            if (group->lightmapCorners) PullCornersInward(group->faceCount, group->lightmapCorners);
            if (radio->lightmapPixels[n] && store) StoreLightmap(radio, n);
        }
        // Outside the test above, so the pixels are freed even when the object or group has gone
        // since the preparation.
        std::free(radio->lightmapPixels[n]);
        radio->lightmapPixels[n] = nullptr;
    }
    // The last object has no successor to trigger its write in the loop.
    if (pending && store) WriteObjectCache(radio, pending);
    // With the entries cleared, a later RemoveAllLightmaps finds no group here to swap a second
    // time.
    std::memset(radio->prepared, 0, sizeof radio->prepared);
    if (gl) RestoreRadioScene(radio);
    if (radio->lock) {
        // The lock is left before it is deleted.
        PlatformLeaveLock(radio->lock);
        PlatformDeleteLock(radio->lock);
        radio->lock = nullptr;
    }
}

void ReleaseRadioTarget(cRadio* radio) {
    if (radio->framebuffer && gExt.glDeleteFramebuffers) {
        const GLuint framebuffer = radio->framebuffer;
        gExt.glDeleteFramebuffers(1, &framebuffer);
    }
    if (gExt.glDeleteRenderbuffers) {
        const GLuint names[2] = {radio->colorBuffer, radio->depthBuffer};
        // OpenGL ignores the name 0 in this call, so one missing buffer does no harm.
        if (names[0] || names[1]) gExt.glDeleteRenderbuffers(2, names);
    }
    radio->framebuffer = radio->colorBuffer = radio->depthBuffer = 0;
    // Side 0 and framebuffer 0 make the next MakeTarget build a new target instead of reusing this
    // one.
    radio->framebufferSide = 0;
}

void RestoreRadioScene(cRadio* radio) {
    cScene* scene = radio->scene;
    const uint8_t* saved = radio->savedSwitches;
    scene->bumpMaps = saved[0];
    scene->lightmaps = saved[1];
    scene->multisample = saved[2];
    scene->environmentMaps = saved[3];
    scene->shadowsEnabled = saved[4];
    scene->normalMaps = saved[5];
    // This follows the restored multisample switch, because the resting state depends on it.
    SetMultisampling(scene, 1);
    for (int a = 0; a < 3; ++a) {
        scene->cameraPosition[a] = radio->savedCameraPosition[a];
        scene->cameraRotation[a] = radio->savedCameraRotation[a];
    }
    ReleaseRadioTarget(radio);
    SetProjection(scene->nearClip, scene->farClip, scene->fov);
    SetViewport(0, 0, scene->windowWidth, scene->windowHeight);
}

void FreeRadio(cRadio* radio) {
    FinishRadio(radio);
    delete radio;
}

void RemoveAllLightmaps(cScene* scene) {
    // A run in progress first gives its groups their own textures back, so
    // that what is removed below is only lightmaps.
    if (cRadio* radio = scene->radio) {
        for (int n = 1; n < MAX_LIGHTMAPS; ++n) {
            if (cFaceGroup* group = PreparedGroup(radio, n)) {
                // Without this exchange the loop below would delete the group's own texture, which
                // the lightmap id holds during a run.
                const int16_t base = group->baseTexture;
                group->baseTexture = group->lightmap;
                group->lightmap = base;
            }
            std::free(radio->lightmapPixels[n]);
            radio->lightmapPixels[n] = nullptr;
        }
        // Clearing the entries keeps FinishRadio from swapping these groups again, and lets a
        // later PrepareRadio treat them as not yet swapped.
        std::memset(radio->prepared, 0, sizeof radio->prepared);
    }
    for (int i = 0; i < scene->objectCount && i < MAX_SLOTS; ++i) {
        cObject* object = scene->objects[i];
        // Unlit and inactive objects are included, unlike in the preparation, since they may still
        // carry a lightmap from before.
        if (!object || !object->surfaces) continue;
        for (int32_t s = 0; s < object->surfaceCount; ++s) {
            cSurface& surface = object->surfaces[s];
            for (int32_t g = 0; g < surface.groupCount; ++g) {
                cFaceGroup& group = surface.faceGroups[g];
                if (IsTextureId(group.lightmap)) DeleteTexture(scene, group.lightmap);
                // With id and corners both cleared, the next PrepareRadio starts this group from a
                // black texture.
                group.lightmap = 0;
                std::free(group.lightmapCorners);
                group.lightmapCorners = nullptr;
            }
        }
    }
}
