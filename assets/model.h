// Model lookup: a model is an asset name inside the data folder, tried as
// the engine's cache file, then 3DS, then OBJ; after a successful read the
// object gets its cube map, bounds, a reset pose and tangent frames. The
// asset probe tells the "load" command what kind of asset a name denotes.
#pragma once

#include <cstdint>

struct cObject;
struct cScene;

// Kind codes of ProbeAssetKind.
enum cAssetKind : int {
    ASSET_MODEL = 0,
    ASSET_TEXTURE = 1,
    ASSET_VERTEX_PROGRAM = 2,
    ASSET_FRAGMENT_PROGRAM = 3,
    ASSET_GLSL_FRAGMENT = 4,
    ASSET_GLSL_VERTEX = 5,
    ASSET_NONE = 6,
};

// Reads the named model into the object (its scene gives the data folders:
// every format in the first, then in the next). Answers 1, or 0 when no
// format could be read; the mesh is then empty.
int LoadModel(cObject* object, const char* name);
// Objects that load the same OBJ file as the one before take a copy of its
// mesh (each still owns its own); this drops the remembered mesh.
void ForgetLoadedModels();
// OBJ files read from disk so far (copies not counted).
int64_t ModelFileReads();
// Which kind of asset dataFolder + name + "." + extension exists first.
int ProbeAssetKind(const char* dataFolder, const char* name);
// The same over the scene's data folders: the first folder with any kind wins.
int ProbeDataAssetKind(const cScene* scene, const char* name);
