// 3DS reader: the chunk tree is walked in memory with every length checked
// against its parent, into a parsed form that is checked whole before the
// object's mesh is replaced.
#include "assets/reader_3ds.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "assets/asset_name.h"
#include "assets/mesh.h"
#include "assets/texture.h"
#include "core/object.h"
#include "platform/log.h"

namespace {

// A header is a 16-bit id and a 32-bit length, and the length counts these six bytes too, so 6 is
// the length of an empty chunk and the smallest one accepted.
constexpr size_t CHUNK_HEADER = 6;
constexpr size_t OBJECT_NAME_CHARS = 15;
// BuildSurface copies at most this many characters of the object name and writes no terminator, so
// the bytes after them stay as AllocateSurfaces left them.
constexpr size_t SURFACE_NAME_CHARS = 7;
constexpr size_t MATERIAL_NAME_CHARS = 79;
// Deeper nesting than any real file has; it bounds the recursion.
constexpr int MAX_DEPTH = 32;
// Taken when a transparency chunk holds no percentage chunk: 10 becomes 0.1. A material with no
// transparency chunk at all keeps 1.0 instead.
constexpr int DEFAULT_PERCENT = 10;

enum : uint16_t {
    CHUNK_MAIN = 0x4D4D,
    CHUNK_EDITOR = 0x3D3D,
    CHUNK_OBJECT = 0x4000,
    CHUNK_TRIANGLES = 0x4100,
    CHUNK_VERTICES = 0x4110,
    CHUNK_FACES = 0x4120,
    CHUNK_FACE_MATERIAL = 0x4130,
    CHUNK_MAPPING = 0x4140,
    CHUNK_MATERIAL = 0xAFFF,
    CHUNK_MATERIAL_NAME = 0xA000,
    CHUNK_DIFFUSE = 0xA020,
    CHUNK_SPECULAR = 0xA030,
    CHUNK_TRANSPARENCY = 0xA050,
    CHUNK_TWO_SIDED = 0xA081,
    CHUNK_TEXTURE_MAP = 0xA200,
    CHUNK_MAP_FILE = 0xA300,
    CHUNK_COLOUR_BYTES = 0x0011,
    CHUNK_COLOUR_BYTES_GAMMA = 0x0012,
    CHUNK_PERCENT = 0x0030,
};

// The defaults stand wherever the file has no matching chunk. No chunk id here fills ambient, so
// it stays black.
struct Material {
    std::string name;
    float ambient[3] = {0.0f, 0.0f, 0.0f};
    float diffuse[3] = {1.0f, 1.0f, 1.0f};
    float specular[3] = {0.0f, 0.0f, 0.0f};
    float transparency = 1.0f;
    bool twoSided = false;
    std::string texture;
};

struct FaceMaterial {
    int material = -1;  // index into the materials read so far; -1 none
    std::vector<uint16_t> faces;
};

// Flat arrays as the file stores them: three floats per vertex, four 16-bit values per face, two
// floats per mapping pair. Indices in them are not checked until CheckMeshes runs.
struct MeshRecord {
    std::string name;
    std::vector<float> positions;
    std::vector<uint16_t> faces;  // a, b, c, flags
    std::vector<float> texCoords;
    std::vector<FaceMaterial> entries;
};

// What the enclosing chunk is. An id is looked at only together with its context, so the same
// number in another place is skipped.
enum Context { IN_MAIN, IN_EDITOR, IN_OBJECT, IN_MESH, IN_MATERIAL, IN_COLOUR, IN_PERCENT, IN_MAP };

// State shared by the whole recursive walk. The bytes belong to the caller and must outlive the
// parse.
struct Parse {
    const uint8_t* data = nullptr;
    size_t size = 0;
    std::vector<Material> materials;
    // Collects the material being read; it joins materials only when its chunk has been read to
    // the end.
    Material current;
    std::vector<MeshRecord> meshes;
    std::string objectName;
    std::string longName;  // the first object name that had to be cut
    // Set by the first colour byte that is not zero, not by the mere presence of a colour chunk.
    bool coloursSeen = false;
    std::string error;
    std::string partial;  // the first damage read past: what was not read

    // Keeps the first reason and drops later ones. It answers false so that a reader can fail with
    // a single return statement.
    bool Fail(const std::string& why) {
        if (error.empty()) error = why;
        return false;
    }
};

// Low byte first: 0x10 0x41 reads as 0x4110. None of these three readers checks bounds; the caller
// must have done so.
uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Read32(const uint8_t* p) {
    // Each byte is widened before it is shifted, since a high byte moved up 24 places would not
    // fit a signed int.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
float ReadFloat(const uint8_t* p) {
    const uint32_t bits = Read32(p);
    float value;
    // Copied bit by bit, because the value may sit at any byte offset and a pointer cast would
    // break alignment and aliasing rules.
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

std::string Hex(uint16_t id) {
    char text[8];
    std::snprintf(text, sizeof(text), "0x%04X", id);
    return text;
}

// A zero-terminated text at the start of [begin, end): it must end inside.
bool ReadText(Parse* parse, size_t begin, size_t end, const char* what, std::string* out,
              size_t* after) {
    // An empty range finds no zero and fails like an unterminated text, so on success *after is at
    // most end and a further read may start there.
    const void* zero = std::memchr(parse->data + begin, 0, end - begin);
    if (!zero) return parse->Fail(std::string(what) + " is not terminated inside its chunk");
    const size_t length =
        static_cast<size_t>(static_cast<const uint8_t*>(zero) - parse->data) - begin;
    out->assign(reinterpret_cast<const char*>(parse->data + begin), length);
    if (after) *after = begin + length + 1;
    return true;
}

// A 16-bit count at begin followed by count elements of `bytes` each.
bool ReadCount(Parse* parse, size_t begin, size_t end, size_t bytes, const char* what,
               size_t* count) {
    // This test comes first: with fewer than two bytes left, the subtraction below would wrap
    // round to a huge size.
    if (end - begin < 2) return parse->Fail(std::string(what) + ": chunk too short for its count");
    *count = Read16(parse->data + begin);
    // Dividing the space avoids multiplying a count from the file. With 26 bytes and 12 per
    // element, (26 - 2) / 12 allows 2 elements and refuses 3. Bytes left over after the last
    // element are accepted.
    if (*count > (end - begin - 2) / bytes)
        return parse->Fail(std::string(what) + ": count " + std::to_string(*count) +
                           " is larger than the data that follows");
    return true;
}

// The caller must have checked count with ReadCount, as nothing here compares it with the data's
// end. An earlier list in the same vector is overwritten.
bool ReadFloats(Parse* parse, size_t at, size_t count, const char* what, std::vector<float>* out) {
    out->resize(count);
    for (size_t i = 0; i < count; ++i) {
        (*out)[i] = ReadFloat(parse->data + at + i * 4);
        // NaN and infinity are both refused, and one such value fails the whole file.
        if (!std::isfinite((*out)[i]))
            return parse->Fail(std::string(what) + " hold a value that is not a number");
    }
    return true;
}

// Where the children of a chunk write: the colour and percentage targets.
struct Target {
    // Must be set before the IN_COLOUR context is entered, as percent must be before IN_PERCENT;
    // ReadChunk writes through them without a test.
    float* colour = nullptr;
    int* percent = nullptr;
};

// Declared ahead because the walk is mutually recursive: ReadChunks hands each chunk to ReadChunk,
// which comes back here for nested ones.
bool ReadChunks(Parse* parse, size_t begin, size_t end, Context context, Target target, int depth);

bool ReadMeshChunk(Parse* parse, uint16_t id, size_t begin, size_t end, int depth) {
    // There is a last mesh because IN_MESH is entered only after one has been appended. The
    // reference survives the nested call below, since chunks read as IN_MESH never append another.
    MeshRecord& mesh = parse->meshes.back();
    size_t count = 0;
    switch (id) {
        case CHUNK_VERTICES:
            if (!ReadCount(parse, begin, end, 12, "vertex list", &count)) return false;
            return ReadFloats(parse, begin + 2, count * 3, "vertices", &mesh.positions);
        case CHUNK_FACES: {
            // Eight bytes a face: three vertex indices and the flags. With 2 faces the nested
            // chunks start at 2 + 2 * 8 = 18 bytes into the body.
            if (!ReadCount(parse, begin, end, 8, "face list", &count)) return false;
            mesh.faces.resize(count * 4);
            for (size_t i = 0; i < count * 4; ++i)
                mesh.faces[i] = Read16(parse->data + begin + 2 + i * 2);
            // The chunks after the faces inside this one belong to the mesh.
            return ReadChunks(parse, begin + 2 + count * 8, end, IN_MESH, Target(), depth + 1);
        }
        case CHUNK_FACE_MATERIAL: {
            FaceMaterial entry;
            std::string name;
            size_t after = 0;
            if (!ReadText(parse, begin, end, "face-material name", &name, &after)) return false;
            // Cut to the same length as the names in ReadMaterialChunk; otherwise an overlong name
            // would no longer match its own material.
            if (name.size() > MATERIAL_NAME_CHARS) name.resize(MATERIAL_NAME_CHARS);
            if (!ReadCount(parse, after, end, 2, "face-material list", &count)) return false;
            entry.faces.resize(count);
            for (size_t i = 0; i < count; ++i)
                entry.faces[i] = Read16(parse->data + after + 2 + i * 2);
            // Only materials already read can match, so a list that comes before its material
            // keeps -1 and makes no group. Of two materials with one name, the first wins.
            for (size_t m = 0; m < parse->materials.size(); ++m) {
                if (parse->materials[m].name == name) {
                    entry.material = static_cast<int>(m);
                    break;
                }
            }
            mesh.entries.push_back(std::move(entry));
            return true;
        }
        case CHUNK_MAPPING:
            if (!ReadCount(parse, begin, end, 8, "mapping list", &count)) return false;
            return ReadFloats(parse, begin + 2, count * 2, "mapping coordinates", &mesh.texCoords);
        default: return true;  // local axes and the rest: not used
    }
}

bool ReadMaterialChunk(Parse* parse, uint16_t id, size_t begin, size_t end, int depth) {
    Material& material = parse->current;
    switch (id) {
        case CHUNK_MATERIAL_NAME:
            if (!ReadText(parse, begin, end, "material name", &material.name, nullptr))
                return false;
            if (material.name.size() > MATERIAL_NAME_CHARS)
                material.name.resize(MATERIAL_NAME_CHARS);
            return true;
        case CHUNK_DIFFUSE:
        case CHUNK_SPECULAR: {
            // Points the nested colour chunk at the right three floats of the current material.
            Target target;
            target.colour = id == CHUNK_DIFFUSE ? material.diffuse : material.specular;
            return ReadChunks(parse, begin, end, IN_COLOUR, target, depth + 1);
        }
        case CHUNK_TRANSPARENCY: {
            // Starts at the default so that a chunk with no percentage inside still leaves a
            // defined value.
            int percent = DEFAULT_PERCENT;
            Target target;
            target.percent = &percent;
            if (!ReadChunks(parse, begin, end, IN_PERCENT, target, depth + 1)) return false;
            material.transparency = static_cast<float>(percent) / 100.0f;
            // Zero and negative percentages become fully opaque: 50 gives 0.5, 1 gives 0.01 and
            // stays, 0 gives 1.0. The result ends up as the fourth component of the group's
            // colours.
            if (material.transparency < 0.01f) material.transparency = 1.0f;
            return true;
        }
        case CHUNK_TWO_SIDED: material.twoSided = true; return true;
        case CHUNK_TEXTURE_MAP: return ReadChunks(parse, begin, end, IN_MAP, Target(), depth + 1);
        default: return true;
    }
}

// Here begin and end bound the chunk's body, without its header. Ids that mean nothing in the
// context answer true; false comes only after Fail has noted a reason.
bool ReadChunk(Parse* parse, uint16_t id, size_t begin, size_t end, Context context, Target target,
               int depth) {
    switch (context) {
        case IN_MAIN:
            if (id == CHUNK_EDITOR)
                return ReadChunks(parse, begin, end, IN_EDITOR, target, depth + 1);
            return true;
        case IN_EDITOR:
            if (id == CHUNK_OBJECT) {
                size_t after = 0;
                std::string name;
                if (!ReadText(parse, begin, end, "object name", &name, &after)) return false;
                if (name.size() > OBJECT_NAME_CHARS) {
                    // The full name is kept for the warning in Load3dsBytes, and only for the
                    // first object cut.
                    if (parse->longName.empty()) parse->longName = name;
                    name.resize(OBJECT_NAME_CHARS);
                }
                // Held here until a triangle chunk inside the object takes it as its mesh name. An
                // object with no such chunk adds no mesh.
                parse->objectName = name;
                return ReadChunks(parse, after, end, IN_OBJECT, target, depth + 1);
            }
            if (id == CHUNK_MATERIAL) {
                if (!ReadChunks(parse, begin, end, IN_MATERIAL, target, depth + 1)) return false;
                parse->materials.push_back(parse->current);
                // Without this reset, the next material would inherit colours, transparency and
                // texture from this one where it lacks the chunks.
                parse->current = Material();
            }
            return true;
        case IN_OBJECT:
            if (id == CHUNK_TRIANGLES) {
                MeshRecord mesh;
                mesh.name = parse->objectName;
                // Appended before its children are read, because ReadMeshChunk writes to the last
                // mesh in the list.
                parse->meshes.push_back(std::move(mesh));
                return ReadChunks(parse, begin, end, IN_MESH, target, depth + 1);
            }
            return true;
        case IN_MESH: return ReadMeshChunk(parse, id, begin, end, depth);
        case IN_MATERIAL: return ReadMaterialChunk(parse, id, begin, end, depth);
        case IN_COLOUR:
            // Both kinds fill the same three floats, so if a file has both, the later one counts.
            if (id == CHUNK_COLOUR_BYTES || id == CHUNK_COLOUR_BYTES_GAMMA) {
                if (end - begin < 3) return parse->Fail("colour chunk too short");
                for (int i = 0; i < 3; ++i) {
                    const uint8_t byte = parse->data[begin + static_cast<size_t>(i)];
                    // Maps 0 to 255 onto 0.0 to 1.0; 51 becomes 0.2.
                    target.colour[i] = static_cast<float>(byte) / 255.0f;
                    if (byte != 0) parse->coloursSeen = true;
                }
            }
            return true;
        case IN_PERCENT:
            if (id == CHUNK_PERCENT) {
                if (end - begin < 2) return parse->Fail("percentage chunk too short");
                *target.percent = static_cast<int16_t>(Read16(parse->data + begin));
            }
            return true;
        case IN_MAP:
            if (id == CHUNK_MAP_FILE) {
                std::string& texture = parse->current.texture;
                if (!ReadText(parse, begin, end, "texture file name", &texture, nullptr))
                    return false;
                // Cut before the check below, so the name checked is exactly the one kept.
                if (texture.size() > MATERIAL_NAME_CHARS) texture.resize(MATERIAL_NAME_CHARS);
                // An unacceptable name fails the whole file, not just this texture. An empty name
                // passes and means no texture.
                if (!texture.empty() && !IsSafeAssetName(texture.c_str()))
                    return parse->Fail("texture file name \"" + texture +
                                       "\" leaves the data folder");
            }
            return true;
    }
    return true;
}

// Whether the reader takes anything from a chunk of this id here; every
// other chunk is skipped by its length.
bool IsReadChunk(uint16_t id, Context context) {
    // Keep this in step with ReadChunk and its helpers. If an id they handle is absent here, a
    // chunk of it that overruns its parent is skipped with a warning instead of failing the file.
    switch (context) {
        case IN_MAIN: return id == CHUNK_EDITOR;
        case IN_EDITOR: return id == CHUNK_OBJECT || id == CHUNK_MATERIAL;
        case IN_OBJECT: return id == CHUNK_TRIANGLES;
        case IN_MESH:
            return id == CHUNK_VERTICES || id == CHUNK_FACES || id == CHUNK_FACE_MATERIAL ||
                   id == CHUNK_MAPPING;
        case IN_MATERIAL:
            return id == CHUNK_MATERIAL_NAME || id == CHUNK_DIFFUSE || id == CHUNK_SPECULAR ||
                   id == CHUNK_TRANSPARENCY || id == CHUNK_TWO_SIDED || id == CHUNK_TEXTURE_MAP;
        case IN_COLOUR: return id == CHUNK_COLOUR_BYTES || id == CHUNK_COLOUR_BYTES_GAMMA;
        case IN_PERCENT: return id == CHUNK_PERCENT;
        case IN_MAP: return id == CHUNK_MAP_FILE;
    }
    return false;
}

// The chunks in [begin, end). A chunk the reader takes data from must lie
// inside it; a skipped chunk that runs past it (a keyframer block cut off
// at the end of the file) ends the parent there, as skipping by its length
// would: nothing after it is inside the parent.
bool ReadChunks(Parse* parse, size_t begin, size_t end, Context context, Target target, int depth) {
    // The outermost call passes 0 and each level adds one, so depth 32 is still read and 33 is
    // refused.
    if (depth > MAX_DEPTH) return parse->Fail("chunks nested too deeply");
    size_t at = begin;
    while (at < end) {
        // One to five stray bytes at the end of a parent are an error, since no header fits in
        // them.
        if (end - at < CHUNK_HEADER)
            return parse->Fail("a chunk header at byte " + std::to_string(at) +
                               " runs past its parent");
        const uint16_t id = Read16(parse->data + at);
        const uint32_t length = Read32(parse->data + at + 2);
        // A length below 6 must be refused: with 0 the loop would never advance. The space left is
        // compared with length, rather than at + length with end, so that no sum can overflow.
        if (length < CHUNK_HEADER || (length > end - at && IsReadChunk(id, context)))
            return parse->Fail("chunk " + Hex(id) + " at byte " + std::to_string(at) +
                               " has length " + std::to_string(length) + ", beyond its parent");
        // Only chunks that would be skipped get this far. With 100 bytes left and a length of 150,
        // the note says 50 bytes beyond; just the first such note is kept, and the walk goes on
        // after the parent.
        if (length > end - at) {
            if (parse->partial.empty())
                parse->partial = "chunk " + Hex(id) + " at byte " + std::to_string(at) +
                                 " has length " + std::to_string(length) + ", " +
                                 std::to_string(length - (end - at)) +
                                 " bytes beyond its parent; it is not used and is skipped";
            return true;
        }
        if (!ReadChunk(parse, id, at + CHUNK_HEADER, at + length, context, target, depth))
            return false;
        // Steps by the stated length, whatever part of the body was read, so unused bytes inside a
        // chunk do no harm.
        at += length;
    }
    return true;
}

// The face-material entries that make face groups.
bool IsUsedEntry(const FaceMaterial& entry) { return entry.material >= 0 && !entry.faces.empty(); }

// What the groups take names only what exists. Faces that no group takes
// are left out of the mesh, so their vertices are never read.
bool CheckMeshes(Parse* parse) {
    // Done after the whole walk, because a mesh's vertex, face and material lists may come in any
    // order and a list may be replaced by a later one.
    for (size_t m = 0; m < parse->meshes.size(); ++m) {
        const MeshRecord& mesh = parse->meshes[m];
        const size_t vertexCount = mesh.positions.size() / 3;
        const size_t faceCount = mesh.faces.size() / 4;
        const std::string where = "object \"" + mesh.name + "\"";
        for (const FaceMaterial& entry : mesh.entries) {
            if (!IsUsedEntry(entry)) continue;
            for (uint16_t face : entry.faces) {
                // Must come before the vertex test, which uses this number to index the face
                // array.
                if (face >= faceCount)
                    return parse->Fail(where + ": a face-material list names face " +
                                       std::to_string(face) + " of " + std::to_string(faceCount));
                // Only the three corners are vertex indices; the fourth value is the flags word
                // and would give false errors.
                for (size_t c = 0; c < 3; ++c) {
                    const uint16_t vertex = mesh.faces[static_cast<size_t>(face) * 4 + c];
                    if (vertex >= vertexCount)
                        return parse->Fail(where + ": face " + std::to_string(face) +
                                           " names vertex " + std::to_string(vertex) + " of " +
                                           std::to_string(vertexCount));
                }
            }
        }
    }
    return true;
}

// Faces of every mesh that no face group takes.
size_t FacesInNoGroup(const Parse& parse) {
    size_t dropped = 0;
    for (const MeshRecord& mesh : parse.meshes) {
        // One mark per face, so a face listed by two groups counts once. With 12 faces and groups
        // covering 0 to 9, two are reported.
        std::vector<bool> taken(mesh.faces.size() / 4, false);
        for (const FaceMaterial& entry : mesh.entries) {
            if (!IsUsedEntry(entry)) continue;
            // Not checked here: CheckMeshes must have accepted the parse first.
            for (uint16_t face : entry.faces) taken[face] = true;
        }
        for (bool t : taken) dropped += t ? 0 : 1;
    }
    return dropped;
}

template <typename T>
T* CopyOut(const std::vector<T>& source, size_t count, bool* ok) {
    // A null result for a count of zero is not a failure, so ok is left alone. It is only ever
    // cleared, which lets several calls share one flag and be tested once at the end.
    if (count == 0) return nullptr;
    T* out = static_cast<T*>(std::calloc(count, sizeof(T)));
    if (!out) {
        *ok = false;
        return nullptr;
    }
    // The source may be shorter than count; calloc has already zeroed the remainder.
    const size_t copied = source.size() < count ? source.size() : count;
    if (copied > 0) std::memcpy(out, source.data(), copied * sizeof(T));
    return out;
}

// On false the surface may be half filled; the caller must free the whole mesh. The parse must
// have passed CheckMeshes, because the indices are used here without a test.
bool BuildSurface(const Parse& parse, const MeshRecord& mesh, cSurface* surface,
                  std::vector<std::string>* textures) {
    bool ok = true;
    const size_t vertexCount = mesh.positions.size() / 3;
    surface->vertexCount = static_cast<int32_t>(vertexCount);
    surface->positions = CopyOut(mesh.positions, vertexCount * 3, &ok);
    // An empty source gives zeroed normals of the right size.
    surface->vertexNormals = CopyOut(std::vector<float>(), vertexCount * 3, &ok);
    // Pairs are looked up by vertex index: never fewer than the vertices.
    const size_t pairs = mesh.texCoords.size() / 2;
    // With 8 vertices and 5 pairs, 8 pairs are kept and the last three are 0, 0. Surplus pairs are
    // kept as well.
    const size_t kept = pairs > vertexCount ? pairs : vertexCount;
    surface->texCoordCount = static_cast<int32_t>(kept);
    surface->texCoords = CopyOut(mesh.texCoords, kept * 2, &ok);
    const std::string name = mesh.name.substr(0, SURFACE_NAME_CHARS);
    std::memcpy(surface->name, name.data(), name.size());

    // Gathered first because the number of groups must be known before they are allocated.
    std::vector<const FaceMaterial*> used;
    for (const FaceMaterial& entry : mesh.entries) {
        if (IsUsedEntry(entry)) used.push_back(&entry);
    }
    if (!AllocateFaceGroups(surface, static_cast<int32_t>(used.size()))) return false;
    for (size_t g = 0; g < used.size(); ++g) {
        const FaceMaterial& entry = *used[g];
        const Material& material = parse.materials[static_cast<size_t>(entry.material)];
        cFaceGroup& group = surface->faceGroups[g];
        const size_t faceCount = entry.faces.size();
        group.faceCount = static_cast<int32_t>(faceCount);
        group.indices = static_cast<uint16_t*>(std::calloc(faceCount * 3, sizeof(uint16_t)));
        group.faceNormals = static_cast<float*>(std::calloc(faceCount * 3, sizeof(float)));
        // Entries without faces were left out above, so neither size is zero and a null here does
        // mean that memory ran out.
        if (!group.indices || !group.faceNormals) return false;
        // Resolves face numbers into vertex indices: an entry naming face 2 copies values 8, 9 and
        // 10 of the face array and leaves 11, its flags.
        for (size_t f = 0; f < faceCount; ++f) {
            for (size_t c = 0; c < 3; ++c)
                group.indices[f * 3 + c] = mesh.faces[static_cast<size_t>(entry.faces[f]) * 4 + c];
        }
        for (int i = 0; i < 3; ++i) {
            group.ambient[i] = material.ambient[i];
            group.diffuse[i] = material.diffuse[i];
            group.specular[i] = material.specular[i];
        }
        group.ambient[3] = group.diffuse[3] = group.specular[3] = material.transparency;
        // wall.bmp is looked up as wall (then wall.jpg, wall.png).
        textures->push_back(material.texture.substr(0, material.texture.find('.')));
    }
    // A failed copy of the vertex arrays is reported only here; nothing in between reads those
    // arrays.
    return ok;
}

void Report(const char* fileName, int level, const char* what, const std::string& why) {
    // The key joins the kind of message and the file name, so one file can give each kind of
    // message once, and loading it again does not repeat them.
    const std::string key = std::string("3ds ") + what + " " + fileName;
    if (!LogFirstTime(key.c_str())) return;
    LogMessage(level, "3DS file %s %s: %s", fileName, what, why.c_str());
}

}  // namespace

// Every failure returns 0 before TakeOverMesh, so the object keeps the mesh it had. Null data is
// accepted only with size 0 and then fails as not being a 3DS file.
int Load3dsBytes(cObject* object, const uint8_t* data, size_t size, const char* fileName,
                 std::vector<std::string>* textureNames) {
    if (!object || (!data && size > 0)) return 0;
    const char* name = fileName ? fileName : "(memory)";
    Parse parse;
    parse.data = data;
    parse.size = size;
    bool ok = true;
    // The size test must stand first, as Read16 and the length read below need the six header
    // bytes.
    if (size < CHUNK_HEADER || Read16(data) != CHUNK_MAIN) {
        ok = parse.Fail("not a 3DS file (the first chunk is not 0x4D4D)");
    } else {
        uint32_t length = Read32(data + 2);
        if (length < CHUNK_HEADER) {
            ok = parse.Fail("the main chunk has length " + std::to_string(length));
        } else {
            // A main chunk longer than the file is read to the file's end.
            if (length > size) {
                parse.partial = "the main chunk has length " + std::to_string(length) +
                                ", beyond the file's " + std::to_string(size) +
                                " bytes; it is read to the end of the file";
                // The cast loses nothing: size is smaller here than a 32-bit length.
                length = static_cast<uint32_t>(size);
            }
            ok = ReadChunks(&parse, CHUNK_HEADER, length, IN_MAIN, Target(), 0) &&
                 CheckMeshes(&parse);
        }
    }
    if (!ok) {
        Report(name, LOG_ERROR, "not read", parse.error);
        return 0;
    }
    if (!parse.partial.empty()) Report(name, LOG_WARNING, "damaged", parse.partial);
    if (!parse.longName.empty())
        Report(name, LOG_WARNING, "object name cut",
               "\"" + parse.longName + "\" is 16 characters or more; its first 15 are kept");
    // Left out as the format's rules say, but an object without faces is
    // invisible: say so, and where to get them.
    if (const size_t dropped = FacesInNoGroup(parse))
        Report(name, LOG_WARNING, "faces left out",
               std::to_string(dropped) + (dropped == 1 ? " face" : " faces") +
                   " in no material group " + (dropped == 1 ? "is" : "are") +
                   " not drawn; vandrel-model convert keeps them");

    // Without any coloured chunk every used material is plain white.
    if (!parse.coloursSeen) {
        // Colour chunks that are all zero count as none, so a file whose only diffuse colours are
        // black is drawn white too. Transparency is left as read.
        for (const MeshRecord& mesh : parse.meshes) {
            for (const FaceMaterial& entry : mesh.entries) {
                if (entry.material < 0) continue;
                Material& material = parse.materials[static_cast<size_t>(entry.material)];
                for (int i = 0; i < 3; ++i) {
                    material.ambient[i] = 0.0f;
                    material.diffuse[i] = 1.0f;
                }
            }
        }
    }

    // Built apart from the object, so running out of memory halfway costs only this temporary
    // mesh.
    cObject mesh;
    std::vector<std::string> textures;
    bool built = AllocateSurfaces(&mesh, static_cast<int32_t>(parse.meshes.size())) != 0;
    for (size_t m = 0; built && m < parse.meshes.size(); ++m)
        built = BuildSurface(parse, parse.meshes[m], &mesh.surfaces[m], &textures);
    if (!built) {
        FreeMesh(&mesh);
        Report(name, LOG_ERROR, "not read", "out of memory");
        return 0;
    }
    TakeOverMesh(object, &mesh);
    // BuildSurface added one texture name per group, empty ones included, in surface and then
    // group order. This running index relies on that order; skipping an empty name there would
    // shift every later texture to the wrong group.
    size_t groupIndex = 0;
    for (int32_t s = 0; s < object->surfaceCount; ++s) {
        for (int32_t g = 0; g < object->surfaces[s].groupCount; ++g, ++groupIndex) {
            const std::string& texture = textures[groupIndex];
            if (!texture.empty()) AssignGroupTextures(object, s, g, texture.c_str());
        }
    }
    BuildNormals(object);
    // Moved only after the loop above has finished with the names. The caller gets one entry per
    // group, without extension, and may pass null if it does not want them.
    if (textureNames) *textureNames = std::move(textures);
    return 1;
}

namespace {

// Reads the open file whole, closes it, and reads the bytes.
int ReadOpenFile(cObject* object, FILE* file, const char* name,
                 std::vector<std::string>* textureNames) {
    // Takes over the file: it is closed on success and failure alike, so callers must not close it
    // again.
    std::vector<uint8_t> bytes;
    std::string why;
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(file) : -1;
    ok = ok && size >= 0 && std::fseek(file, 0, SEEK_SET) == 0;
    if (!ok) {
        why = "cannot find its size";
    } else if (size > MAX_3DS_FILE_BYTES) {
        why = "larger than " + std::to_string(MAX_3DS_FILE_BYTES) + " bytes";
        ok = false;
    } else {
        bytes.resize(static_cast<size_t>(size));
        // An empty file skips the read and is refused later by Load3dsBytes, which finds no
        // header.
        if (size > 0 && std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
            why = "read error";
            ok = false;
        }
    }
    std::fclose(file);
    if (!ok) {
        Report(name, LOG_ERROR, "not read", why);
        return 0;
    }
    return Load3dsBytes(object, bytes.data(), bytes.size(), name, textureNames);
}

}  // namespace

int Read3ds(cObject* object, FILE* file, const char* fileName) {
    if (!file) return 0;
    if (!object) {
        // The file is closed even when there is no object, so the caller gives it up in every
        // case.
        std::fclose(file);
        return 0;
    }
    return ReadOpenFile(object, file, fileName ? fileName : "(3DS file)", nullptr);
}

int Load3dsFile(cObject* object, const char* path, std::vector<std::string>* textureNames) {
    if (!object || !path) return 0;
    FILE* file = std::fopen(path, "rb");
    if (!file) {
        // errno is read straight after the failed open, before another library call can change it.
        Report(path, LOG_ERROR, "not read", std::strerror(errno));
        return 0;
    }
    return ReadOpenFile(object, file, path, textureNames);
}
