// Model cache file: reading with every count and index checked against the
// bytes that follow, writing through a new file renamed into place, and the
// in-place upgrade of files older than version 2.
#include "assets/model_cache.h"

#include <GL/gl.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "assets/asset_name.h"
#include "assets/mesh.h"
#include "assets/texture.h"
#include "core/object.h"
#include "core/scene.h"
#include "platform/log.h"
#include "platform/platform.h"

// Turns the bytes of a cache file into a mesh and a mesh back into such bytes. Reading goes from
// ReadCacheFile through LoadCacheFile and LoadCacheBytes to ParseCacheFile, which walks surfaces
// and their groups with one ByteReader; writing goes through SerializeMesh into a ByteWriter and
// then to disk. The two sides must agree field by field, since the format has no tags or offsets
// to recover by. Texture names travel beside the mesh in one flat list with an entry per group, in
// file order, and both loading and rewriting index it that way.
const char CACHE_FILE_HEADER[] = "IX86 VandrelEngine <****morlu****>";

namespace {

// Upper bound on the bytes copied into cSurface::name, so it must not exceed the size of that
// field.
constexpr int SURFACE_NAME_CHARS = 8;
// Texts are stored behind a one-byte length, which can express no more than this.
constexpr int MAX_TEXT_CHARS = 255;
// The least bytes a surface block and a group block can take, so that a
// count can be checked against what follows before anything is allocated.
constexpr size_t MIN_SURFACE_BYTES = 4 + 1 + 4 + 4 + 4;
// The smallest group is an empty texture name (1 byte), a face count of 0, a lightmap flag of 0
// and three colours of four floats: 1 + 4 + 4 + 48 = 57 bytes.
constexpr size_t MIN_GROUP_BYTES = 1 + 4 + 4 + 48;

// Files are written little-endian, so this decides on both sides whether words need their bytes
// reversed.
constexpr bool HOST_LITTLE = std::endian::native == std::endian::little;

// Reverses the four bytes: 0x11223344 becomes 0x44332211.
uint32_t Swap32(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}
uint16_t Swap16(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }

// A cursor over the file's bytes; the first failure keeps its reason.
struct ByteReader {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t pos = 0;
    // Set by ParseCacheFile once the header text is known; until then only single bytes and texts
    // may be read, as these have no byte order.
    bool swap = false;
    std::string error;

    // Cannot wrap below zero, because pos moves only after a check against what is left.
    size_t Left() const { return size - pos; }
    // Returns false so that a failed check can be reported and passed up in one return statement;
    // a later, follow-on failure does not hide the first reason.
    bool Fail(const std::string& why) {
        if (error.empty()) error = why;
        return false;
    }
    bool Byte(uint8_t* out) {
        if (Left() < 1) return Fail("the file ends early");
        *out = data[pos++];
        return true;
    }
    bool Words32(void* out, size_t count) {
        // Allocate gives null for an empty array, so a count of 0 has to leave before memcpy sees
        // the pointer.
        if (count == 0) return true;
        // Dividing what is left, instead of multiplying count by 4, keeps a huge count from
        // overflowing past the check.
        if (count > Left() / 4) return Fail("the file ends early");
        // Texts of odd length leave pos unaligned, so words are copied out and not read through a
        // cast pointer.
        std::memcpy(out, data + pos, count * 4);
        pos += count * 4;
        if (swap) {
            uint32_t* words = static_cast<uint32_t*>(out);
            for (size_t i = 0; i < count; ++i) words[i] = Swap32(words[i]);
        }
        return true;
    }
    bool Words16(uint16_t* out, size_t count) {
        if (count == 0) return true;
        if (count > Left() / 2) return Fail("the file ends early");
        std::memcpy(out, data + pos, count * 2);
        pos += count * 2;
        if (swap) {
            for (size_t i = 0; i < count; ++i) out[i] = Swap16(out[i]);
        }
        return true;
    }
    bool Int(int32_t* out) { return Words32(out, 1); }
    // A count whose elements (each at least `bytes` long) must fit in
    // what is left of the file.
    bool Count(int32_t* out, size_t bytes, const std::string& what) {
        if (!Int(out)) return false;
        if (*out < 0) return Fail(what + " is negative");
        // With 100 bytes left and 24 bytes per element, 100 / 24 = 4, so a count of 4 passes and 5
        // fails. This bounds the allocation that follows; the reads of the elements still check
        // for themselves, since other fields may share those bytes.
        if (static_cast<size_t>(*out) > Left() / bytes)
            return Fail(what + " " + std::to_string(*out) +
                        " is larger than the data that follows");
        return true;
    }
    bool Floats(float* out, size_t count, const std::string& what) {
        if (!Words32(out, count)) return false;
        // The test runs after the byte swap, on the values as the host will use them; infinities
        // are refused along with NaN.
        for (size_t i = 0; i < count; ++i) {
            if (!std::isfinite(out[i])) return Fail(what + " holds a value that is not a number");
        }
        return true;
    }
    bool Text(std::string* out) {
        uint8_t length = 0;
        if (!Byte(&length)) return false;
        if (length > Left()) return Fail("the file ends early");
        out->assign(reinterpret_cast<const char*>(data + pos), length);
        pos += length;
        return true;
    }
};

// The zero fill matters: normals that an old file lacks and texture coordinates beyond the stored
// ones stay 0. A count of 0 gives null, so callers must tell that apart from a failed allocation.
template <typename T>
T* Allocate(size_t count) {
    if (count == 0) return nullptr;
    return static_cast<T*>(std::calloc(count, sizeof(T)));
}

// Fills one group in the order SerializeMesh writes it. On failure the group may be half filled;
// its arrays already hang on the mesh, so the FreeMesh in LoadCacheBytes releases them. The
// surface's vertexCount must be set before this call, because the indices are checked against it.
bool ReadGroup(ByteReader* in, int version, const cSurface& surface, const std::string& where,
               cFaceGroup* group, std::string* textureName) {
    if (!in->Text(textureName)) return false;
    // An empty name means no texture and is allowed. IsSafeAssetName takes a C string and would
    // see only the part before an embedded zero byte, hence the separate search for one.
    if (!textureName->empty() &&
        (textureName->find('\0') != std::string::npos || !IsSafeAssetName(textureName->c_str())))
        return in->Fail(where + ": texture name \"" + textureName->c_str() +
                        "\" leaves the data folder");
    int32_t faceCount = 0;
    // A face takes three 16-bit indices (6 bytes); from version 2 on, three floats of face normal
    // follow (12 more, 18 in all).
    const size_t faceBytes = version >= 2 ? 18 : 6;
    if (!in->Count(&faceCount, faceBytes, where + ": face count")) return false;
    group->faceCount = faceCount;
    const size_t corners = static_cast<size_t>(faceCount) * 3;
    group->indices = Allocate<uint16_t>(corners);
    group->faceNormals = Allocate<float>(corners);
    if (corners > 0 && (!group->indices || !group->faceNormals)) return in->Fail("out of memory");
    if (!in->Words16(group->indices, corners)) return false;
    for (size_t i = 0; i < corners; ++i) {
        // Valid indices run from 0 to vertexCount - 1: with 5 vertices, index 4 passes and 5
        // fails. In a surface without vertices every face is refused.
        if (group->indices[i] >= surface.vertexCount)
            return in->Fail(where + ": face " + std::to_string(i / 3) + " names vertex " +
                            std::to_string(group->indices[i]) + " of " +
                            std::to_string(surface.vertexCount));
    }
    // Older files go straight from the indices to the lightmap flag; their face normals stay zero
    // until LoadCacheBytes builds them.
    if (version >= 2 && !in->Floats(group->faceNormals, corners, where + ": face normals"))
        return false;
    int32_t lightmapFlag = 0;
    if (!in->Int(&lightmapFlag)) return false;
    if (lightmapFlag != 0) {
        // The flag carries no count of its own, so the room for one record per corner is checked
        // here before allocating.
        if (corners > in->Left() / sizeof(cLightmapCorner))
            return in->Fail(where + ": lightmap corners run past the end of the file");
        group->lightmapCorners = Allocate<cLightmapCorner>(corners);
        if (corners > 0 && !group->lightmapCorners) return in->Fail("out of memory");
        // A corner is moved as four 32-bit words, here and in SerializeMesh, so cLightmapCorner
        // has to keep exactly that size and layout.
        if (!in->Words32(group->lightmapCorners, corners * 4)) return false;
    }
    if (!in->Floats(group->ambient, 4, where + ": ambient")) return false;
    if (!in->Floats(group->diffuse, 4, where + ": diffuse")) return false;
    return in->Floats(group->specular, 4, where + ": specular");
}

// Reads one surface and appends one texture name per group to textureNames. Arrays are attached to
// the surface as soon as they are allocated, so a failure midway leaves nothing that FreeMesh on
// the whole mesh would miss.
bool ReadSurface(ByteReader* in, int version, int index, cSurface* surface,
                 std::vector<std::string>* textureNames) {
    const std::string where = "surface " + std::to_string(index);
    std::snprintf(surface->name, sizeof(surface->name), "unknow");
    // SerializeMesh stores the surface's index here; reading goes by position in the file, so the
    // value is consumed only to advance the cursor.
    int32_t ignored = 0;
    if (!in->Int(&ignored)) return false;
    std::string name;
    if (!in->Text(&name)) return false;
    if (!name.empty()) {
        // Longer names are cut: "Cylinder01" is kept as "Cylinder". The memset below clears the
        // rest of the default name, which would otherwise show behind a shorter one.
        const std::string kept = name.substr(0, SURFACE_NAME_CHARS);
        std::memset(surface->name, 0, sizeof(surface->name));
        std::memcpy(surface->name, kept.data(), kept.size());
    }
    int32_t vertexCount = 0;
    // A vertex is three floats of position (12 bytes), plus three of normal (24 in all) from
    // version 2 on.
    if (!in->Count(&vertexCount, version >= 2 ? 24 : 12, where + ": vertex count")) return false;
    const size_t values = static_cast<size_t>(vertexCount) * 3;
    surface->vertexCount = vertexCount;
    surface->positions = Allocate<float>(values);
    surface->vertexNormals = Allocate<float>(values);
    if (values > 0 && (!surface->positions || !surface->vertexNormals))
        return in->Fail("out of memory");
    if (!in->Floats(surface->positions, values, where + ": positions")) return false;
    if (version >= 2 && !in->Floats(surface->vertexNormals, values, where + ": vertex normals"))
        return false;
    int32_t texCoordCount = 0;
    if (!in->Count(&texCoordCount, 8, where + ": texture coordinate count")) return false;
    // Pairs are looked up by vertex index: never fewer than the vertices.
    const int32_t kept = texCoordCount > vertexCount ? texCoordCount : vertexCount;
    // With 5 vertices and 3 stored pairs, 5 pairs are allocated, 3 are read below and the last 2
    // stay 0, 0. A rewritten file then holds all 5.
    surface->texCoordCount = kept;
    surface->texCoords = Allocate<float>(static_cast<size_t>(kept) * 2);
    if (kept > 0 && !surface->texCoords) return in->Fail("out of memory");
    if (!in->Floats(surface->texCoords, static_cast<size_t>(texCoordCount) * 2,
                    where + ": texture coordinates"))
        return false;
    int32_t groupCount = 0;
    if (!in->Count(&groupCount, MIN_GROUP_BYTES, where + ": group count")) return false;
    if (!AllocateFaceGroups(surface, groupCount)) return in->Fail("out of memory");
    for (int32_t g = 0; g < groupCount; ++g) {
        std::string textureName;
        if (!ReadGroup(in, version, *surface, where + " group " + std::to_string(g),
                       &surface->faceGroups[g], &textureName))
            return false;
        // Pushed even when empty: skipping one would shift the names of all later groups.
        textureNames->push_back(textureName);
    }
    return true;
}

// Parses the whole file into mesh (an object of its own); the caller frees
// it on failure.
bool ParseCacheFile(ByteReader* in, cObject* mesh, cCacheFileInfo* info) {
    std::string header;
    if (!in->Text(&header)) return false;
    if (header.empty()) return in->Fail("the header text is empty");
    // A header starting with 'I' marks little-endian data, anything else big-endian. On a
    // little-endian host 'I' gives false == true, so no swap, and another letter gives true ==
    // true, so a swap; on a big-endian host both results turn round.
    in->swap = (header[0] != 'I') == HOST_LITTLE;
    uint8_t version = 0, zero = 0;
    if (!in->Byte(&version) || !in->Byte(&zero)) return false;
    if (zero != 0) return in->Fail("the byte after the version is not 0");
    info->version = version;
    info->bigEndian = header[0] != 'I';
    int32_t surfaceCount = 0;
    if (!in->Count(&surfaceCount, MIN_SURFACE_BYTES, "surface count")) return false;
    if (!AllocateSurfaces(mesh, surfaceCount)) return in->Fail("out of memory");
    for (int32_t s = 0; s < surfaceCount; ++s) {
        if (!ReadSurface(in, version, s, &mesh->surfaces[s], &info->textureNames)) return false;
    }
    return true;
}

// The message appears once per file name, as many objects may name the same damaged file.
void ReportDamaged(const char* fileName, const std::string& why) {
    const std::string key = std::string("gfx ") + fileName;
    if (!LogFirstTime(key.c_str())) return;
    LogMessage(LOG_ERROR, "model cache file %s not read: %s", fileName, why.c_str());
}

bool ReadWholeFile(const char* path, std::vector<uint8_t>* bytes, std::string* why) {
    FILE* file = std::fopen(path, "rb");
    if (!file) {
        *why = std::strerror(errno);
        return false;
    }
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(file) : -1;
    ok = ok && size >= 0 && std::fseek(file, 0, SEEK_SET) == 0;
    if (!ok) {
        *why = "cannot find its size";
    } else if (size > MAX_CACHE_FILE_BYTES) {
        *why = "larger than " + std::to_string(MAX_CACHE_FILE_BYTES) + " bytes";
        ok = false;
    } else {
        bytes->resize(static_cast<size_t>(size));
        // An empty file counts as read; the parser then rejects it for ending early.
        if (size > 0 && std::fread(bytes->data(), 1, bytes->size(), file) != bytes->size()) {
            *why = "read error";
            ok = false;
        }
    }
    std::fclose(file);
    return ok;
}

// ---- writing

struct ByteWriter {
    std::vector<uint8_t> bytes;

    void Byte(uint8_t v) { bytes.push_back(v); }
    void Words32(const void* data, size_t count) {
        if (count == 0) return;
        const size_t at = bytes.size();
        bytes.resize(at + count * 4);
        // Null data leaves the zeros from resize in place: a missing array still takes its full
        // room, and the fields after it stay where the reader expects them.
        if (data) std::memcpy(bytes.data() + at, data, count * 4);
        // Swapping on big-endian hosts keeps the file little-endian, as the 'I' at the start of
        // CACHE_FILE_HEADER promises. Each word goes through memcpy because its place in the
        // buffer may be unaligned.
        if (!HOST_LITTLE) {
            for (size_t i = 0; i < count; ++i) {
                uint32_t w;
                std::memcpy(&w, bytes.data() + at + i * 4, 4);
                w = Swap32(w);
                std::memcpy(bytes.data() + at + i * 4, &w, 4);
            }
        }
    }
    void Words16(const uint16_t* data, size_t count) {
        if (count == 0) return;
        const size_t at = bytes.size();
        bytes.resize(at + count * 2);
        if (data) std::memcpy(bytes.data() + at, data, count * 2);
        if (!HOST_LITTLE) {
            for (size_t i = 0; i < count; ++i) {
                uint16_t w;
                std::memcpy(&w, bytes.data() + at + i * 2, 2);
                w = Swap16(w);
                std::memcpy(bytes.data() + at + i * 2, &w, 2);
            }
        }
    }
    void Int(int32_t v) { Words32(&v, 1); }
    // The length must be at most 255, which callers ensure: 300 would be stored as 44 and the
    // reader would take the remaining characters for the next fields.
    void Text(const char* text, size_t length) {
        Byte(static_cast<uint8_t>(length));
        bytes.insert(bytes.end(), text, text + length);
    }
};

// Looks up the name behind a texture id; 0, negative, out-of-range and unused ids give an empty
// name, which is written as no texture. The returned pointer may belong to the scene's table, so
// it should be copied before the table changes.
const char* TableTextureName(const cObject* object, int16_t id) {
    if (!object->scene || id <= 0 || id >= MAX_TEXTURES) return "";
    const cTextureEntry& entry = object->scene->textures[id];
    return entry.inUse ? entry.name : "";
}

// Writes the current version's layout whatever version the mesh was read from, so normals must
// have been built before. Group names come from names when given, else from the scene's texture
// table. On failure out holds a partial file that must not be saved.
bool SerializeMesh(const cObject* object, const std::vector<std::string>* names, ByteWriter* out,
                   std::string* why) {
    const size_t headerLength = std::strlen(CACHE_FILE_HEADER);
    out->Text(CACHE_FILE_HEADER, headerLength);
    out->Byte(CACHE_FILE_VERSION);
    out->Byte(0);
    out->Int(object->surfaceCount);
    size_t groupIndex = 0;
    for (int32_t s = 0; s < object->surfaceCount; ++s) {
        const cSurface& surface = object->surfaces[s];
        out->Int(s);
        out->Text(surface.name, strnlen(surface.name, sizeof(surface.name)));
        const size_t values = static_cast<size_t>(surface.vertexCount) * 3;
        out->Int(surface.vertexCount);
        out->Words32(surface.positions, values);
        out->Words32(surface.vertexNormals, values);
        out->Int(surface.texCoordCount);
        out->Words32(surface.texCoords, static_cast<size_t>(surface.texCoordCount) * 2);
        out->Int(surface.groupCount);
        // groupIndex runs on across surfaces: if surface 0 has 2 groups, group 0 of surface 1
        // takes names entry 2. Groups past the end of names get an empty one.
        for (int32_t g = 0; g < surface.groupCount; ++g, ++groupIndex) {
            const cFaceGroup& group = surface.faceGroups[g];
            std::string name;
            if (names) {
                if (groupIndex < names->size()) name = (*names)[groupIndex];
            } else {
                name = TableTextureName(object, group.baseTexture);
            }
            if (name.size() > MAX_TEXT_CHARS) {
                *why = "texture name \"" + name + "\" is longer than 255 characters";
                return false;
            }
            // ReadGroup applies the same test, so a name let through here would make the whole
            // file unreadable.
            if (!name.empty() && !IsSafeAssetName(name.c_str())) {
                *why = "texture name \"" + name + "\" leaves the data folder";
                return false;
            }
            out->Text(name.data(), name.size());
            const size_t corners = static_cast<size_t>(group.faceCount) * 3;
            out->Int(group.faceCount);
            out->Words16(group.indices, corners);
            out->Words32(group.faceNormals, corners);
            out->Int(group.lightmapCorners ? 1 : 0);
            if (group.lightmapCorners) out->Words32(group.lightmapCorners, corners * 4);
            out->Words32(group.ambient, 4);
            out->Words32(group.diffuse, 4);
            out->Words32(group.specular, 4);
        }
    }
    return true;
}

// Through a new file beside target renamed over it: a failure at any point
// leaves the old file as it was, and a link at target is replaced, never
// written through.
bool ReplaceFile(const std::string& target, const std::vector<uint8_t>& bytes, std::string* why) {
    PlatformFileWrite write;
    if (PlatformWriteWholeFile(target.c_str(), bytes.data(), bytes.size(), PLATFORM_WRITE_SYNC,
                               &write))
        return true;
    *why = write.why;
    return false;
}

// Writes to target as given, without touching its extension. A failure is logged here, so callers
// may drop the result; the || skips the disk step when serializing has failed.
int WriteCacheFileExactly(const cObject* object, const std::string& target,
                          const std::vector<std::string>* textureNames) {
    ByteWriter out;
    std::string why;
    if (!SerializeMesh(object, textureNames, &out, &why) || !ReplaceFile(target, out.bytes, &why)) {
        LogMessage(LOG_ERROR, "cannot write model cache file %s: %s", target.c_str(), why.c_str());
        return 0;
    }
    return 1;
}

}  // namespace

int LoadCacheBytes(cObject* object, const uint8_t* data, size_t size, const char* fileName,
                   cCacheFileInfo* info) {
    // Null data with size 0 is let through, since an empty vector may hand over a null pointer;
    // parsing then reports it like any other damaged file.
    if (!object || (!data && size > 0)) return 0;
    const char* name = fileName ? fileName : "(memory)";
    cCacheFileInfo local;
    cCacheFileInfo* found = info ? info : &local;
    *found = cCacheFileInfo();
    ByteReader in;
    in.data = data;
    in.size = size;
    // Parsing fills a separate object, so a damaged file leaves the mesh already on the caller's
    // object as it was.
    cObject mesh;
    if (!ParseCacheFile(&in, &mesh, found)) {
        FreeMesh(&mesh);
        ReportDamaged(name, in.error);
        *found = cCacheFileInfo();
        return 0;
    }
    TakeOverMesh(object, &mesh);
    // Versions before 2 store no normals and their arrays are still zero. They must be built here,
    // before ReadCacheFile writes the upgraded file from this object.
    if (found->version < 2) BuildNormals(object);
    return 1;
}

// If the file cannot be read at all, info is not touched; it is reset only once the bytes reach
// LoadCacheBytes.
int LoadCacheFile(cObject* object, const char* path, cCacheFileInfo* info) {
    if (!object || !path) return 0;
    std::vector<uint8_t> bytes;
    std::string why;
    if (!ReadWholeFile(path, &bytes, &why)) {
        ReportDamaged(path, why);
        return 0;
    }
    return LoadCacheBytes(object, bytes.data(), bytes.size(), path, info);
}

// Loads the mesh, attaches textures and lightmaps, then upgrades an old file. A null upgradePath
// means write over the file that was read, an empty one means there is no place to write, and any
// other is the file to write. The object's modelName must be set before the call, as LoadModel
// does, because lightmap names are built from it.
int ReadCacheFile(cObject* object, const char* path, const char* upgradePath) {
    cCacheFileInfo info;
    if (!LoadCacheFile(object, path, &info)) return 0;
    size_t groupIndex = 0;
    for (int32_t s = 0; s < object->surfaceCount; ++s) {
        cSurface& surface = object->surfaces[s];
        for (int32_t g = 0; g < surface.groupCount; ++g, ++groupIndex) {
            // In range because ReadSurface pushed exactly one name for each group, in the order
            // these loops visit them.
            const std::string& texture = info.textureNames[groupIndex];
            if (!texture.empty()) AssignGroupTextures(object, s, g, texture.c_str());
            cScene* scene = object->scene;
            // Needs corner data in the group and lightmaps switched on in the scene. For model
            // "house", surface 2, group 0 the texture asked for is "house_20_LITE".
            if (surface.faceGroups[g].lightmapCorners && scene && scene->lightmaps) {
                char lightmap[MAX_MODEL_NAME + 32];
                std::snprintf(lightmap, sizeof(lightmap), "%s_%d%d_LITE", object->modelName, s, g);
                surface.faceGroups[g].lightmap = LoadTexture(scene, lightmap, GL_REPEAT);
            }
        }
    }
    // The empty path has to be tested first, as the next branch would accept it too.
    if (info.version < 2 && upgradePath && !upgradePath[0]) {
        LogMessage(LOG_WARNING, "%s is an old cache file: not updated (no place in the output folder)",
                   path);
    } else if (info.version < 2 && upgradePath) {
        LogMessage(LOG_WARNING, "*** warning %s will be updated as %s ***", path, upgradePath);
        // The names read from the file are written back, not those in the texture table, so the
        // new file does not depend on which textures could be loaded.
        WriteCacheFileExactly(object, upgradePath, &info.textureNames);
    } else if (info.version < 2) {
        LogMessage(LOG_WARNING, "*** warning %s will be updated ***", path);
        // The very file that was read, whatever the case of its extension.
        WriteCacheFileExactly(object, path, &info.textureNames);
    }
    // A failed upgrade does not undo the load: the mesh is in place and the error has been logged.
    return 1;
}

int WriteCacheFileNamed(const cObject* object, const char* path,
                        const std::vector<std::string>* textureNames) {
    if (!object || !path) return 0;
    std::string target = path;
    // Keeps size() - 3 below from wrapping round.
    if (target.size() < 3) {
        LogMessage(LOG_ERROR, "cannot write model cache file \"%s\": the name is too short", path);
        return 0;
    }
    // Swaps the last three characters without looking for a dot: "house.obj" becomes "house.gfx".
    // The path is therefore expected to end in a three-letter extension.
    target.replace(target.size() - 3, 3, "gfx");
    return WriteCacheFileExactly(object, target, textureNames);
}

// Passing no names makes SerializeMesh take each group's base texture from the object's scene;
// without a scene all names are written empty.
int WriteCacheFile(cObject* object, const char* path) {
    return WriteCacheFileNamed(object, path, nullptr);
}
