// vandrel-model: what a model file holds (info), and conversion of models of
// any format the Open Asset Import Library reads, or of what the engine's
// own readers make of an OBJ or 3DS file, into the engine's cache file.
#if VANDREL_IMPORTER
#include <assimp/cimport.h>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#endif
#include <strings.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "assets/asset_name.h"
#include "assets/mesh.h"
#include "assets/model_cache.h"
#include "assets/obj_reader.h"
#include "assets/reader_3ds.h"
#include "core/object.h"

namespace {

// Returned for a failed read and also when the output file cannot be written. EXIT_USAGE is kept
// for a wrong command line, so a script can tell the two apart.
constexpr int EXIT_UNREADABLE = 1;
constexpr int EXIT_USAGE = 2;
// Indices are 16 bits wide: a surface holds at most this many vertices.
constexpr size_t MAX_SURFACE_VERTICES = 65536;
// Imported mesh names are cut to this length before they are copied into a surface. PrintInfo
// prints them with %.8s, so a name that fills all eight characters needs no terminator.
constexpr size_t SURFACE_NAME_CHARS = 8;

const char USAGE[] =
    "usage: vandrel-model info FILE\n"
    "       vandrel-model convert [--engine-reader] IN OUT.gfx\n"
    "\n"
    "info     prints the surfaces, vertices, faces, groups, textures, lightmap\n"
    "         records and bounds of a .gfx, .3ds or .obj file as the engine reads it.\n"
#if VANDREL_IMPORTER
    "convert  writes the engine's cache file OUT.gfx from IN. IN may be any format\n"
    "         the Open Asset Import Library reads (OBJ with polygons and normals,\n"
    "         glTF 2, COLLADA, FBX, PLY, STL, 3DS...); polygons are triangulated\n"
    "         and meshes split so that every index fits 16 bits.\n"
    "         --engine-reader reads IN (.obj or .3ds) with the engine's own\n"
    "         readers instead: the model exactly as the engine would load it.\n";
#else
    "convert  writes the engine's cache file OUT.gfx from IN (.gfx, .3ds or .obj),\n"
    "         read by the engine's own readers: the model exactly as the engine\n"
    "         would load it. This build has no importer for other formats, so\n"
    "         --engine-reader changes nothing.\n";
#endif

// Passing null prints the usage text alone. The exit status is returned so that main can end with
// a single return statement.
int Usage(const char* why) {
    if (why) std::fprintf(stderr, "vandrel-model: %s\n", why);
    std::fputs(USAGE, stderr);
    return EXIT_USAGE;
}

// The extension is given without its dot, and case does not matter. For "a.GFX" and "gfx" the
// length is 3, so the dot is looked for at index 5 - 3 - 1 = 1. The size test comes first because
// a shorter path would make that unsigned index wrap round.
bool HasExtension(const std::string& path, const char* extension) {
    const size_t length = std::strlen(extension);
    return path.size() > length && path[path.size() - length - 1] == '.' &&
           strcasecmp(path.c_str() + path.size() - length, extension) == 0;
}

// A mesh read by any reader, with the base texture name of every group.
struct Model {
    // Owned by the Model and released in its destructor, which also covers objects left half
    // filled by a failed read. Copying is deleted because two copies would free the same mesh.
    cObject object;
    // One flat list for the whole object, running through the surfaces in order and through the
    // groups of each. An empty string means no texture. The list must stay in step with the
    // groups, as PrintInfo finds a name by position alone.
    std::vector<std::string> textureNames;
    std::string format;
    Model() = default;
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;
    ~Model() { FreeMesh(&object); }
};

// The engine's readers, chosen by extension. Damage is said by the reader.
bool ReadWithEngine(const std::string& path, Model* model) {
    if (HasExtension(path, "gfx")) {
        cCacheFileInfo info;
        if (!LoadCacheFile(&model->object, path.c_str(), &info)) return false;
        model->textureNames = info.textureNames;
        model->format = "gfx version " + std::to_string(info.version) +
                        (info.bigEndian ? " (big-endian)" : " (little-endian)");
        return true;
    }
    if (HasExtension(path, "3ds")) {
        model->format = "3ds";
        return Load3dsFile(&model->object, path.c_str(), &model->textureNames) != 0;
    }
    if (HasExtension(path, "obj")) {
        model->format = "obj (the engine's reader)";
        if (!ReadObj(&model->object, path.c_str())) {
            // The reason printed is whatever errno holds after ReadObj, so no call that may change
            // errno belongs between the two.
            std::fprintf(stderr, "vandrel-model: cannot read %s: %s\n", path.c_str(),
                         std::strerror(errno));
            return false;
        }
        // ReadObj hands back no texture names, so the list is filled with one empty name per group
        // to keep it in step. Two surfaces with 1 and 3 groups give four empty names.
        size_t groups = 0;
        for (int32_t s = 0; s < model->object.surfaceCount; ++s)
            groups += static_cast<size_t>(model->object.surfaces[s].groupCount);
        model->textureNames.assign(groups, "");
        return true;
    }
    std::fprintf(stderr, "vandrel-model: %s: the engine reads .gfx, .3ds and .obj files\n",
                 path.c_str());
    return false;
}

// ---- import through the Open Asset Import Library
#if VANDREL_IMPORTER

void MaterialColour(const aiMaterial* material, const char* key, unsigned type, unsigned index,
                    const float fallback[3], float alpha, float out[4]) {
    // The key, type and index parameters arrive together from one AI_MATKEY_ macro, which expands
    // to three arguments.
    aiColor4D colour;
    // A missing colour and one with an infinite or NaN channel are treated alike: the whole
    // fallback is used, not just the bad channel.
    if (aiGetMaterialColor(material, key, type, index, &colour) == AI_SUCCESS &&
        std::isfinite(colour.r) && std::isfinite(colour.g) && std::isfinite(colour.b)) {
        out[0] = colour.r;
        out[1] = colour.g;
        out[2] = colour.b;
    } else {
        out[0] = fallback[0];
        out[1] = fallback[1];
        out[2] = fallback[2];
    }
    // The colour's own alpha is ignored. Opacity is a separate material property, which the caller
    // passes in.
    out[3] = alpha;
}

// The file name of a material's base texture, without its folders: the
// texture is looked for in the data folder. Embedded textures have none.
std::string MaterialTexture(const aiMaterial* material) {
    aiString path;
    // The diffuse slot is tried first; base colour is what physically based materials, such as
    // those of glTF, use instead. Only the first texture of each kind is asked for.
    const aiTextureType types[] = {aiTextureType_DIFFUSE, aiTextureType_BASE_COLOR};
    for (aiTextureType type : types) {
        if (aiGetMaterialTexture(material, type, 0, &path, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr) != AI_SUCCESS)
            continue;
        std::string name = path.C_Str();
        // The library names an embedded texture with a star and a number, such as "*0", which is
        // no file. Returning here ends the search, so base colour is not tried after an embedded
        // diffuse texture.
        if (name.empty() || name[0] == '*') return "";
        // Both separators are searched for, as a model made on Windows may hold backslashes on any
        // platform: "maps\wood.tga" becomes "wood.tga".
        const size_t slash = name.find_last_of("/\\");
        if (slash != std::string::npos) name = name.substr(slash + 1);
        // The name comes from the model file, so one that is too long or refused by
        // IsSafeAssetName is dropped. The group is then converted without a texture, and the
        // conversion goes on.
        if (name.size() > 254 || !IsSafeAssetName(name.c_str())) return "";
        return name;
    }
    return "";
}

// Plain arrays for one output surface: three floats per vertex in positions, two in texCoords, and
// three indices per triangle.
struct ImportedSurface {
    std::string name;
    std::vector<float> positions;
    std::vector<float> texCoords;
    std::vector<uint16_t> indices;
    // Borrowed from the imported scene, so it is valid only until aiReleaseImport. Null when the
    // mesh names no existing material.
    const aiMaterial* material = nullptr;
};

// Splits one triangle mesh into pieces whose vertices fit 16-bit indices.
void SplitMesh(const aiMesh* mesh, const aiMaterial* material,
               std::vector<ImportedSurface>* surfaces) {
    // Maps a vertex number of the whole mesh to its number within the current piece. Its size is
    // therefore also the piece's vertex count.
    std::unordered_map<unsigned, uint16_t> local;
    ImportedSurface current;
    // The piece and the map must be reset together. Stale map entries would give the next piece
    // indices of vertices that it does not hold.
    auto start = [&]() {
        current = ImportedSurface();
        current.name = std::string(mesh->mName.C_Str()).substr(0, SURFACE_NAME_CHARS);
        current.material = material;
        local.clear();
    };
    start();
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
        const aiFace& face = mesh->mFaces[f];
        if (face.mNumIndices != 3) continue;  // points and lines
        // Counts the corners not yet in this piece before any is added, so a triangle is never
        // divided between two pieces. With 65535 vertices held, one new corner still fits (last
        // index 65535), but two would make 65537 and start a new piece. Vertices used on both
        // sides of a split are stored in both pieces.
        size_t fresh = 0;
        for (int c = 0; c < 3; ++c) fresh += local.count(face.mIndices[c]) ? 0 : 1;
        if (local.size() + fresh > MAX_SURFACE_VERTICES) {
            surfaces->push_back(std::move(current));
            start();
        }
        for (int c = 0; c < 3; ++c) {
            const unsigned v = face.mIndices[c];
            auto found = local.find(v);
            if (found == local.end()) {
                // The size before insertion is the new vertex's index. The check above keeps it at
                // 65535 or less, so the cast loses nothing.
                const uint16_t index = static_cast<uint16_t>(local.size());
                found = local.emplace(v, index).first;
                const aiVector3D& p = mesh->mVertices[v];
                current.positions.insert(current.positions.end(), {p.x, p.y, p.z});
                // A mesh without texture coordinates gets 0, 0 for each vertex, which keeps
                // texCoords as long as the surface's vertexCount says.
                float s = 0.0f, t = 0.0f;
                if (mesh->HasTextureCoords(0)) {
                    s = mesh->mTextureCoords[0][v].x;
                    t = mesh->mTextureCoords[0][v].y;
                }
                current.texCoords.insert(current.texCoords.end(), {s, t});
            }
            current.indices.push_back(found->second);
        }
    }
    // A mesh of only points or lines leaves the piece empty and adds no surface.
    if (!current.indices.empty()) surfaces->push_back(std::move(current));
}

// The copy comes from malloc and passes to the caller. Null means either an empty vector or no
// memory; ReadWithImporter can take it as a failure because its pieces each hold at least one
// triangle. T must be a type that memcpy can copy.
template <typename T>
T* CopyOut(const std::vector<T>& values) {
    if (values.empty()) return nullptr;
    T* out = static_cast<T*>(std::malloc(values.size() * sizeof(T)));
    if (out) std::memcpy(out, values.data(), values.size() * sizeof(T));
    return out;
}

bool AllFinite(const std::vector<float>& values) {
    for (float v : values) {
        if (!std::isfinite(v)) return false;
    }
    return true;
}

bool ReadWithImporter(const std::string& path, Model* model) {
    // PreTransformVertices applies the node transforms to the vertices, which is why the code
    // below can walk the mesh list and ignore the node tree. SortByPType puts points and lines in
    // meshes of their own, and JoinIdenticalVertices lets triangles share vertices.
    const unsigned steps = aiProcess_Triangulate | aiProcess_JoinIdenticalVertices |
                           aiProcess_PreTransformVertices | aiProcess_SortByPType |
                           aiProcess_ValidateDataStructure;
    const aiScene* scene = aiImportFile(path.c_str(), steps);
    if (!scene) {
        std::fprintf(stderr, "vandrel-model: cannot import %s: %s\n", path.c_str(),
                     aiGetErrorString());
        return false;
    }
    std::vector<ImportedSurface> pieces;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh* mesh = scene->mMeshes[m];
        const aiMaterial* material = mesh->mMaterialIndex < scene->mNumMaterials
                                         ? scene->mMaterials[mesh->mMaterialIndex]
                                         : nullptr;
        SplitMesh(mesh, material, &pieces);
    }
    // From here on failures set ok instead of returning, so that every path reaches
    // aiReleaseImport.
    bool ok = true;
    for (const ImportedSurface& piece : pieces) {
        if (!AllFinite(piece.positions) || !AllFinite(piece.texCoords)) {
            std::fprintf(stderr,
                         "vandrel-model: cannot import %s: a mesh holds values that are "
                         "not numbers\n",
                         path.c_str());
            ok = false;
            break;
        }
    }
    if (ok && pieces.empty()) {
        std::fprintf(stderr, "vandrel-model: cannot import %s: it holds no triangles\n",
                     path.c_str());
        ok = false;
    }
    if (ok && !AllocateSurfaces(&model->object, static_cast<int32_t>(pieces.size()))) ok = false;
    for (size_t i = 0; ok && i < pieces.size(); ++i) {
        const ImportedSurface& piece = pieces[i];
        cSurface& surface = model->object.surfaces[i];
        // Copies no terminator. SplitMesh has already limited the length to SURFACE_NAME_CHARS.
        std::memcpy(surface.name, piece.name.data(), piece.name.size());
        surface.vertexCount = static_cast<int32_t>(piece.positions.size() / 3);
        surface.positions = CopyOut(piece.positions);
        // Zeroed room for BuildNormals, three floats per vertex. Normals in the imported file are
        // not read.
        surface.vertexNormals = CopyOut(std::vector<float>(piece.positions.size(), 0.0f));
        surface.texCoordCount = surface.vertexCount;
        surface.texCoords = CopyOut(piece.texCoords);
        if (!AllocateFaceGroups(&surface, 1)) {
            ok = false;
            break;
        }
        cFaceGroup& group = surface.faceGroups[0];
        group.faceCount = static_cast<int32_t>(piece.indices.size() / 3);
        group.indices = CopyOut(piece.indices);
        // Three floats per face happen to equal three indices per face, so the index count gives
        // the right size: 12 triangles have 36 indices and 36 normal components.
        group.faceNormals = CopyOut(std::vector<float>(piece.indices.size(), 0.0f));
        const float black[3] = {0.0f, 0.0f, 0.0f};
        const float white[3] = {1.0f, 1.0f, 1.0f};
        float opacity = 1.0f;
        std::string texture;
        if (piece.material) {
            // ai_real may be float or double depending on how the library was built, hence the
            // cast below.
            ai_real value = 1;
            if (aiGetMaterialFloat(piece.material, AI_MATKEY_OPACITY, &value) == AI_SUCCESS &&
                std::isfinite(value))
                opacity = static_cast<float>(value);
            texture = MaterialTexture(piece.material);
        }
        const aiMaterial* material = piece.material;
        if (material) {
            MaterialColour(material, AI_MATKEY_COLOR_AMBIENT, black, opacity, group.ambient);
            MaterialColour(material, AI_MATKEY_COLOR_DIFFUSE, white, opacity, group.diffuse);
            MaterialColour(material, AI_MATKEY_COLOR_SPECULAR, black, opacity, group.specular);
        } else {
            for (int c = 0; c < 3; ++c) {
                group.ambient[c] = black[c];
                group.diffuse[c] = white[c];
                group.specular[c] = black[c];
            }
            group.ambient[3] = group.diffuse[3] = group.specular[3] = 1.0f;
        }
        // Pushed once per piece, and each piece has exactly one group, so names and groups stay in
        // step.
        model->textureNames.push_back(texture);
        // One check covers all five copies. Clearing ok ends the loop, and the Model's destructor
        // releases what was already allocated.
        if (!surface.positions || !surface.vertexNormals || !surface.texCoords || !group.indices ||
            !group.faceNormals)
            ok = false;
    }
    // Must come after the loop, since the pieces point at materials inside the scene.
    aiReleaseImport(scene);
    if (!ok) return false;
    BuildNormals(&model->object);
    model->format = "imported";
    return true;
}
#else
// Without the library both ways of converting lead to the engine's readers, so RunConvert needs no
// condition of its own.
bool ReadWithImporter(const std::string& path, Model* model) { return ReadWithEngine(path, model); }
#endif

// ---- info

void PrintInfo(const std::string& path, const Model& model) {
    const cObject& object = model.object;
    int64_t vertices = 0, faces = 0, groups = 0, lightmapRecords = 0;
    float low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
    // False until the first vertex, which sets both ends of the bounds. Starting from the zeros
    // instead would stretch them to the origin: a lone vertex at x = 5 must give 5 to 5, not 0 to
    // 5.
    bool any = false;
    for (int32_t s = 0; s < object.surfaceCount; ++s) {
        const cSurface& surface = object.surfaces[s];
        vertices += surface.vertexCount;
        groups += surface.groupCount;
        for (int32_t v = 0; v < surface.vertexCount; ++v) {
            for (int a = 0; a < 3; ++a) {
                const float value = surface.positions[v * 3 + a];
                if (!any || value < low[a]) low[a] = value;
                if (!any || value > high[a]) high[a] = value;
            }
            // Set only after all three axes, or y and z of the first vertex would be compared with
            // the initial zeros.
            any = true;
        }
        for (int32_t g = 0; g < surface.groupCount; ++g) {
            faces += surface.faceGroups[g].faceCount;
            // A group with lightmap data counts one record per face corner, so 10 faces add 30.
            if (surface.faceGroups[g].lightmapCorners)
                lightmapRecords += surface.faceGroups[g].faceCount * 3;
        }
    }
    std::vector<std::string> textures;
    // Lists each name once, in order of first use. The comparison is case-sensitive.
    for (const std::string& name : model.textureNames) {
        if (name.empty()) continue;
        bool seen = false;
        for (const std::string& known : textures) seen = seen || known == name;
        if (!seen) textures.push_back(name);
    }
    std::printf("file: %s\nformat: %s\n", path.c_str(), model.format.c_str());
    std::printf("surfaces: %d\nvertices: %lld\nfaces: %lld\ngroups: %lld\n", object.surfaceCount,
                static_cast<long long>(vertices), static_cast<long long>(faces),
                static_cast<long long>(groups));
    std::printf("textures: %zu", textures.size());
    for (const std::string& name : textures) std::printf(" \"%s\"", name.c_str());
    std::printf("\nlightmap records: %lld\n", static_cast<long long>(lightmapRecords));
    if (any)
        std::printf("bounds: (%g %g %g) to (%g %g %g)\n", low[0], low[1], low[2], high[0], high[1],
                    high[2]);
    else
        std::printf("bounds: none\n");
    // Runs on across surfaces and is not reset. If the first surface has 2 groups, the first group
    // of the second one takes textureNames[2].
    size_t groupIndex = 0;
    for (int32_t s = 0; s < object.surfaceCount; ++s) {
        const cSurface& surface = object.surfaces[s];
        std::printf("surface %d \"%.8s\": %d vertices, %d texture coordinates, %d groups\n", s,
                    surface.name, surface.vertexCount, surface.texCoordCount, surface.groupCount);
        for (int32_t g = 0; g < surface.groupCount; ++g, ++groupIndex) {
            const cFaceGroup& group = surface.faceGroups[g];
            // A list shorter than the number of groups shows an empty name for the rest.
            const std::string texture =
                groupIndex < model.textureNames.size() ? model.textureNames[groupIndex] : "";
            std::printf(
                "  group %d: %d faces, texture \"%s\", lightmap %s, diffuse (%g %g %g %g)\n", g,
                group.faceCount, texture.c_str(), group.lightmapCorners ? "yes" : "no",
                group.diffuse[0], group.diffuse[1], group.diffuse[2], group.diffuse[3]);
        }
    }
}

int RunInfo(const std::string& path) {
    Model model;
    if (!ReadWithEngine(path, &model)) return EXIT_UNREADABLE;
    PrintInfo(path, model);
    return 0;
}

int RunConvert(const std::string& in, const std::string& out, bool engineReader) {
    Model model;
    const bool read = engineReader ? ReadWithEngine(in, &model) : ReadWithImporter(in, &model);
    if (!read) return EXIT_UNREADABLE;
    // The texture names are passed beside the object because the mesh itself does not carry them
    // here.
    if (!WriteCacheFileNamed(&model.object, out.c_str(), &model.textureNames))
        return EXIT_UNREADABLE;
    int64_t faces = 0;
    for (int32_t s = 0; s < model.object.surfaceCount; ++s) {
        for (int32_t g = 0; g < model.object.surfaces[s].groupCount; ++g)
            faces += model.object.surfaces[s].faceGroups[g].faceCount;
    }
    std::printf("%s: %d surfaces, %lld faces\n", out.c_str(), model.object.surfaceCount,
                static_cast<long long>(faces));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return Usage(nullptr);
    // Help that was asked for goes to stdout with status 0, while Usage writes to stderr and
    // reports an error.
    if (args[0] == "--help" || args[0] == "-h") {
        std::fputs(USAGE, stdout);
        return 0;
    }
    if (args[0] == "info") {
        if (args.size() != 2) return Usage("info takes one file");
        return RunInfo(args[1]);
    }
    if (args[0] == "convert") {
        bool engineReader = false;
        std::vector<std::string> files;
        // The option may stand before, between or after the file names. A lone "-" is taken as a
        // file name, because only longer arguments are tested for a leading dash.
        for (size_t i = 1; i < args.size(); ++i) {
            if (args[i] == "--engine-reader")
                engineReader = true;
            else if (args[i].size() > 1 && args[i][0] == '-')
                return Usage(("unknown option " + args[i]).c_str());
            else
                files.push_back(args[i]);
        }
        if (files.size() != 2) return Usage("convert takes an input and an output file");
        // Checked before anything is read, so a wrong output name costs no import and creates no
        // file.
        if (!HasExtension(files[1], "gfx")) return Usage("the output file must end in .gfx");
        return RunConvert(files[0], files[1], engineReader);
    }
    return Usage(("unknown command " + args[0]).c_str());
}
