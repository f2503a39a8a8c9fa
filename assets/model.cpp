// Model lookup in the data folder (cache file, 3DS, OBJ, in that order) and
// the asset probe of the "load" command.
#include "assets/model.h"

#include <cctype>
#include <cstdio>
#include <cstring>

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
    return ReadCacheFile(object, path);
}

int Read3dsModel(cObject* object, const char* folder, const char* name) {
    char path[MAX_ASSET_PATH];
    if (!FindAsset(folder, name, "3ds", path, sizeof(path))) return 0;
    FILE* file = OpenAsset(folder, name, "3ds", "rb");
    if (!file) return 0;
    return Read3ds(object, file, path);
}

int ReadObjModel(cObject* object, const char* folder, const char* name) {
    char path[MAX_ASSET_PATH];
    if (!FindAsset(folder, name, "obj", path, sizeof(path))) return 0;
    return ReadObj(object, path) ? 1 : 0;
}

// The formats LoadModel tries, in its order, for the failure message.
const char* const MODEL_EXTENSIONS[] = {"gfx", "3ds", "obj"};

// Said once per model name: every object that names a missing model would
// repeat it. Names are matched without regard to case, as files are.
void ReportMissingModel(const char* folder, const char* name) {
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
    LogMessage(LOG_ERROR, "model \"%s\" not loaded: no readable %s file in %s", name, tried,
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
    const char* folder = object->scene->dataFolder;

    int read = ReadCached(object, folder, name);
    if (!read) read = Read3dsModel(object, folder, name);
    if (!read) read = ReadObjModel(object, folder, name);
    if (!read) {
        ReportMissingModel(folder, name);
        return 0;
    }

    object->cubeMap = LoadModelCubeMap(object);
    BuildBounds(object);
    object->position[0] = object->position[1] = object->position[2] = 0.0f;
    object->rotation[0] = object->rotation[1] = object->rotation[2] = 0.0f;
    BuildTransform(object);
    object->transformChanged = 1;
    BuildTangentFrames(object);
    return 1;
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
