// Model lookup in the data folder (cache file, 3DS, OBJ, in that order), a
// copy of the last OBJ read for objects that load it again, and the asset
// probe of the "load" command.
#include "assets/model.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/scene.h"
#include "assets/mesh.h"
#include "assets/model_cache.h"
#include "assets/obj_reader.h"
#include "assets/reader_3ds.h"
#include "assets/texture.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "core/object.h"
#include "core/transform.h"

namespace {

constexpr int MAX_ASSET_PATH = 1024;
constexpr int64_t SETTLED_SECONDS = 2;

// name + "." + extension; false when it does not fit.
bool AssetFileName(const char* name, const char* extension, char* out, int size) {
    const int written = std::snprintf(out, static_cast<size_t>(size), "%s.%s", name, extension);
    return written > 0 && written < size;
}

// Opens folder + name.extension; names leaving the folder find nothing.
FILE* OpenAsset(const char* folder, const char* name, const char* extension, const char* mode) {
    char file[MAX_ASSET_PATH];
    if (!AssetFileName(name, extension, file, sizeof(file))) return nullptr;
    return PlatformOpenDataFile(folder, file, mode);
}

bool AssetExists(const char* folder, const char* name, const char* extension) {
    FILE* file = OpenAsset(folder, name, extension, "r");
    if (!file) return false;
    std::fclose(file);
    return true;
}

// The on-disk path of folder + name.extension, for readers that open the
// file themselves.
bool FindAsset(const char* folder, const char* name, const char* extension, char* path, int size) {
    char file[MAX_ASSET_PATH];
    if (!AssetFileName(name, extension, file, sizeof(file))) return false;
    return PlatformFindDataFile(folder, file, path, size) != 0;
}

int ReadCached(cObject* object, const char* folder, const char* name) {
    char path[MAX_ASSET_PATH];
    if (!FindAsset(folder, name, "gfx", path, sizeof(path))) return 0;
    // An old file's upgrade is written where cache files go, which may be
    // another folder than the one it was read from.
    const char* output = GetOutputFolder(object->scene);
    if (std::strcmp(output, folder) == 0) return ReadCacheFile(object, path);
    char upgrade[MAX_ASSET_PATH] = "";
    char file[MAX_ASSET_PATH];
    if (!AssetFileName(name, "gfx", file, sizeof(file)) ||
        !PlatformDataWritePath(output, file, upgrade, sizeof(upgrade)))
        upgrade[0] = '\0';  // no place there: not upgraded
    return ReadCacheFile(object, path, upgrade);
}

int Read3dsModel(cObject* object, const char* folder, const char* name) {
    char path[MAX_ASSET_PATH];
    if (!FindAsset(folder, name, "3ds", path, sizeof(path))) return 0;
    FILE* file = OpenAsset(folder, name, "3ds", "rb");
    if (!file) return 0;
    return Read3ds(object, file, path);
}

// The last OBJ model read, kept so that objects loading the same file take a
// copy instead of reading it again. The file is the same while its device,
// inode, size, modification and change times are; the object fields the
// reader's normals and tangents depend on are part of the key.
struct LoadedModel {
    std::string path;
    PlatformFileStamp stamp = {};
    int32_t winding = 0;
    uint8_t tangentsWanted = 0;
    uint8_t normalMaps = 0;
    cObject mesh;  // only the surfaces are used
};

LoadedModel* sLastModel = nullptr;
int64_t sModelFileReads = 0;

template <typename T>
bool CopyArray(T** to, const T* from, size_t count) {
    *to = nullptr;
    if (!from || count == 0) return true;
    *to = static_cast<T*>(std::malloc(count * sizeof(T)));
    if (!*to) return false;
    std::memcpy(*to, from, count * sizeof(T));
    return true;
}

bool CopyFaceGroup(cFaceGroup* to, const cFaceGroup& from) {
    *to = from;
    to->indices = nullptr;
    to->faceNormals = nullptr;
    to->lightmapCorners = nullptr;
    to->tangents = nullptr;
    to->binormals = nullptr;
    to->shadowData = nullptr;  // built lazily for each object
    to->shadowFaceCount = 0;
    const size_t faces = from.faceCount > 0 ? static_cast<size_t>(from.faceCount) : 0;
    return CopyArray(&to->indices, from.indices, faces * 3) &&
           CopyArray(&to->faceNormals, from.faceNormals, faces * 3) &&
           CopyArray(&to->lightmapCorners, from.lightmapCorners, faces * 3) &&
           CopyArray(&to->tangents, from.tangents, faces * 9) &&
           CopyArray(&to->binormals, from.binormals, faces * 9);
}

// Gives the object its own copy of every surface and group of from; on
// failure the object is left with no mesh.
bool CopyMesh(cObject* object, const cObject& from) {
    FreeMesh(object);
    if (from.surfaceCount <= 0) return true;
    if (!AllocateSurfaces(object, from.surfaceCount)) return false;
    for (int32_t i = 0; i < from.surfaceCount; ++i) {
        const cSurface& source = from.surfaces[i];
        cSurface* surface = &object->surfaces[i];
        const int32_t groups = source.groupCount;
        *surface = source;
        surface->positions = surface->texCoords = surface->vertexNormals = nullptr;
        surface->faceGroups = nullptr;
        surface->groupCount = 0;
        const size_t vertices =
            source.vertexCount > 0 ? static_cast<size_t>(source.vertexCount) : 0;
        const size_t texCoords =
            source.texCoordCount > 0 ? static_cast<size_t>(source.texCoordCount) : 0;
        bool ok = CopyArray(&surface->positions, source.positions, vertices * 3) &&
                  CopyArray(&surface->texCoords, source.texCoords, texCoords * 2) &&
                  CopyArray(&surface->vertexNormals, source.vertexNormals, vertices * 3);
        if (ok && groups > 0) ok = AllocateFaceGroups(surface, groups) != 0;
        for (int32_t g = 0; ok && g < groups; ++g) {
            ok = CopyFaceGroup(&surface->faceGroups[g], source.faceGroups[g]);
        }
        if (!ok) {
            FreeMesh(object);
            return false;
        }
    }
    return true;
}

bool SameModelFile(const LoadedModel& model, const std::string& path,
                   const PlatformFileStamp& info, const cObject* object) {
    return model.path == path && model.stamp == info && model.winding == object->winding &&
           model.tangentsWanted == object->tangentsWanted &&
           model.normalMaps == object->scene->normalMaps;
}

// Keeps a copy of the object's fresh mesh for the next load of the file.
void RememberModel(const std::string& path, const PlatformFileStamp& info, const cObject* object) {
    ForgetLoadedModels();
    // A file written within the clock step of its time stamps could change
    // again without them moving: only settled files are remembered.
    if (PlatformCalendarSeconds() - info.modifiedSeconds < SETTLED_SECONDS) return;
    auto* model = new LoadedModel;
    model->path = path;
    model->stamp = info;
    model->winding = object->winding;
    model->tangentsWanted = object->tangentsWanted;
    model->normalMaps = object->scene->normalMaps;
    model->mesh.winding = object->winding;
    if (!CopyMesh(&model->mesh, *object)) {
        delete model;  // the copy failed: the next load reads the file
        return;
    }
    sLastModel = model;
}

int ReadObjModel(cObject* object, const char* folder, const char* name) {
    char path[MAX_ASSET_PATH];
    if (!FindAsset(folder, name, "obj", path, sizeof(path))) return 0;
    PlatformFileStamp info;
    const bool known = PlatformStampFile(path, &info) != 0;
    if (known && sLastModel && SameModelFile(*sLastModel, path, info, object) &&
        CopyMesh(object, sLastModel->mesh)) {
        return 1;
    }
    ++sModelFileReads;
    if (!ReadObj(object, path)) return 0;
    if (known) RememberModel(path, info, object);
    return 1;
}

// The formats LoadModel tries, in its order, for the failure message.
const char* const MODEL_EXTENSIONS[] = {"gfx", "3ds", "obj"};

// Said once per model name: every object that names a missing model would
// repeat it. Names are matched without regard to case, as files are.
void ReportMissingModel(const cScene* scene, const char* name) {
    char key[MAX_ASSET_PATH];
    const int keyLength = std::snprintf(key, sizeof(key), "model %s", name);
    if (keyLength <= 0) return;
    for (char* c = key; *c; ++c)
        *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    if (!LogFirstTime(key)) return;
    char tried[256] = "";
    const int count = static_cast<int>(sizeof(MODEL_EXTENSIONS) / sizeof(MODEL_EXTENSIONS[0]));
    for (int i = 0; i < count; ++i) {
        const char* joint = i == 0 ? "" : (i + 1 == count ? " or " : ", ");
        const size_t used = std::strlen(tried);
        std::snprintf(tried + used, sizeof(tried) - used, "%s.%s", joint, MODEL_EXTENSIONS[i]);
    }
    char folders[2 * MAX_PATH_CHARS + 8];
    DescribeDataFolders(scene, folders, sizeof folders);
    LogMessage(LOG_ERROR, "model \"%s\" not loaded: no readable %s file in %s", name, tried,
               folders);
}

int64_t CountModelFaces(const cObject* object) {
    int64_t faces = 0;
    for (int32_t s = 0; s < object->surfaceCount; ++s) {
        const cSurface& surface = object->surfaces[s];
        for (int32_t g = 0; g < surface.groupCount; ++g)
            faces += surface.faceGroups[g].faceCount > 0 ? surface.faceGroups[g].faceCount : 0;
    }
    return faces;
}

// A file that reads but holds no triangle (empty or cut short) still makes
// its object; said once per name so a damaged model is not a silent blank.
void ReportEmptyModel(const char* folder, const char* name) {
    char key[MAX_ASSET_PATH];
    const int keyLength = std::snprintf(key, sizeof(key), "empty model %s", name);
    if (keyLength <= 0 || !LogFirstTime(key)) return;
    LogMessage(LOG_WARNING, "model \"%s\" in %s has no faces: nothing of it will be drawn", name,
               folder);
}

// The model's own reflection cube map, "<model>_CUBEMAP"; the scene's cube
// map is left alone.
int32_t LoadModelCubeMap(cObject* object) {
    char cubeName[MAX_ASSET_PATH];
    const int written = std::snprintf(cubeName, sizeof(cubeName), "%s_CUBEMAP", object->modelName);
    if (written <= 0 || written >= static_cast<int>(sizeof(cubeName))) return 0;
    return LoadCubeMap(object->scene, cubeName, 0);
}

}  // namespace

int LoadModel(cObject* object, const char* name) {
    if (!object || !name || !object->scene) return 0;
    std::snprintf(object->modelName, sizeof(object->modelName), "%s", name);
    // Every format in one folder before the next: a model in the user's
    // folder wins over a shipped one of any format.
    const char* folders[MAX_DATA_FOLDERS];
    const int count = GetDataFolders(object->scene, folders);
    const char* folder = nullptr;
    int read = 0;
    for (int i = 0; i < count && !read; ++i) {
        folder = folders[i];
        read = ReadCached(object, folder, name);
        if (!read) read = Read3dsModel(object, folder, name);
        if (!read) read = ReadObjModel(object, folder, name);
    }
    if (!read) {
        ReportMissingModel(object->scene, name);
        return 0;
    }

    if (CountModelFaces(object) == 0) ReportEmptyModel(folder, name);
    // A model loaded again over this object replaces its own cube map.
    if (object->cubeMap > 0 && object->cubeMap != object->scene->sceneCubeMap)
        DeleteTexture(object->scene, object->cubeMap);
    object->cubeMap = LoadModelCubeMap(object);
    BuildBounds(object);
    object->position[0] = object->position[1] = object->position[2] = 0.0f;
    object->rotation[0] = object->rotation[1] = object->rotation[2] = 0.0f;
    BuildTransform(object);
    object->transformChanged = 1;
    BuildTangentFrames(object);
    return 1;
}

int64_t ModelFileReads() { return sModelFileReads; }

void ForgetLoadedModels() {
    if (!sLastModel) return;
    FreeMesh(&sLastModel->mesh);
    delete sLastModel;
    sLastModel = nullptr;
}

int ProbeDataAssetKind(const cScene* scene, const char* name) {
    const char* folders[MAX_DATA_FOLDERS];
    const int count = GetDataFolders(scene, folders);
    for (int i = 0; i < count; ++i) {
        const int kind = ProbeAssetKind(folders[i], name);
        if (kind != ASSET_NONE) return kind;
    }
    return ASSET_NONE;
}

int ProbeAssetKind(const char* dataFolder, const char* name) {
    struct Probe {
        const char* extension;
        int kind;
    };
    static const Probe PROBES[] = {
        {"gfx", ASSET_MODEL},          {"3ds", ASSET_MODEL},
        {"obj", ASSET_MODEL},          {"png", ASSET_TEXTURE},
        {"jpg", ASSET_TEXTURE},        {"vp", ASSET_VERTEX_PROGRAM},
        {"fp", ASSET_FRAGMENT_PROGRAM}, {"vert", ASSET_GLSL_VERTEX},
        {"frag", ASSET_GLSL_FRAGMENT},
    };
    if (!dataFolder || !name) return ASSET_NONE;
    for (const Probe& probe : PROBES) {
        if (AssetExists(dataFolder, name, probe.extension)) return probe.kind;
    }
    return ASSET_NONE;
}
