#include "assets/obj_reader.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "assets/mesh.h"
#include "core/object.h"

namespace {

// A line is read in pieces of at most this many characters; the rest of a
// longer line is read as if it began a line of its own.
constexpr int PIECE_CHARS = 99;

struct ObjFace {
    int64_t vertex[3];
};

// Vertices, texture coordinates and faces collected since the last close.
struct ObjRun {
    std::vector<float> positions;
    std::vector<float> texCoords;
    std::vector<ObjFace> faces;
};

struct ObjScan {
    std::vector<ObjRun> runs;
    ObjRun current;
    bool texCoordsSeen = false;
    bool facesSeen = false;
};

// Reads one piece: characters up to and including a newline, at most
// PIECE_CHARS of them. Answers false at end of file with nothing read.
bool ReadPiece(FILE* file, char* piece) {
    int length = 0;
    while (length < PIECE_CHARS) {
        const int c = std::fgetc(file);
        if (c == EOF) break;
        piece[length++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    piece[length] = '\0';
    return length > 0;
}

// scanf-like readers: a number skips leading white space; a literal
// character must come next.
const char* SkipBlanks(const char* text) {
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\v' ||
           *text == '\f')
        ++text;
    return text;
}

bool ScanInt(const char** text, int64_t* out) {
    const char* start = SkipBlanks(*text);
    char* end = nullptr;
    errno = 0;
    long long value = std::strtoll(start, &end, 10);
    if (end == start) return false;
    // Out-of-range numbers saturate; they end up outside every block.
    if (value > INT_MAX) value = INT_MAX;
    if (value < INT_MIN) value = INT_MIN;
    *out = value;
    *text = end;
    return true;
}

bool ScanFloat(const char** text, float* out) {
    const char* start = SkipBlanks(*text);
    char* end = nullptr;
    const float value = std::strtof(start, &end);
    if (end == start) return false;
    *out = value;
    *text = end;
    return true;
}

bool ScanLiteral(const char** text, char literal) {
    if (**text != literal) return false;
    ++*text;
    return true;
}

// "%f %f %f" / "%f %f": missing values stay 0.
void ScanFloats(const char* text, float* out, int count) {
    for (int i = 0; i < count; ++i) out[i] = 0.0f;
    for (int i = 0; i < count; ++i) {
        if (!ScanFloat(&text, &out[i])) break;
    }
}

// "%d %d %d", or "%d/%d %d/%d %d/%d" once texture coordinates were seen.
bool ScanFace(const char* text, bool withTexCoords, ObjFace* face) {
    for (int corner = 0; corner < 3; ++corner) {
        if (!ScanInt(&text, &face->vertex[corner])) return false;
        if (withTexCoords) {
            int64_t texture = 0;
            if (!ScanLiteral(&text, '/') || !ScanInt(&text, &texture)) return false;
        }
    }
    return true;
}

void CloseRun(ObjScan* scan) {
    ObjRun& run = scan->current;
    // OBJ indices count from 1 over the whole file; a block that does not
    // start at 1 is shifted by its first face's first index.
    int64_t vertexBase = 0;
    if (!run.faces.empty() && run.faces[0].vertex[0] != 1) vertexBase = run.faces[0].vertex[0] - 1;
    const int64_t vertexCount = static_cast<int64_t>(run.positions.size() / 3);
    std::vector<ObjFace> kept;
    kept.reserve(run.faces.size());
    for (const ObjFace& face : run.faces) {
        ObjFace rebased;
        bool inside = true;
        for (int corner = 0; corner < 3; ++corner) {
            rebased.vertex[corner] = face.vertex[corner] - vertexBase - 1;
            if (rebased.vertex[corner] < 0 || rebased.vertex[corner] >= vertexCount) inside = false;
        }
        if (inside) kept.push_back(rebased);
    }
    run.faces.swap(kept);
    scan->runs.push_back(std::move(run));
    scan->current = ObjRun();
    scan->texCoordsSeen = false;
    scan->facesSeen = false;
}

void ScanPiece(ObjScan* scan, const char* piece) {
    switch (piece[0]) {
    case '\n':
        break;
    case 'f': {
        ObjFace face;
        // A face with fewer numbers than its pattern asks for is dropped.
        if (ScanFace(piece + 1, scan->texCoordsSeen, &face)) scan->current.faces.push_back(face);
        scan->facesSeen = true;
        break;
    }
    case 'v':
        if (scan->facesSeen) CloseRun(scan);
        if (piece[1] == ' ' || piece[1] == '\t') {
            float values[3];
            ScanFloats(piece + 2, values, 3);
            scan->current.positions.insert(scan->current.positions.end(), values, values + 3);
        } else if (piece[1] == 't') {
            float values[2];
            ScanFloats(piece + 2, values, 2);
            scan->current.texCoords.insert(scan->current.texCoords.end(), values, values + 2);
            scan->texCoordsSeen = true;
        }
        break;
    default:
        break;
    }
}

template <typename T>
T* CopyArray(const std::vector<T>& source, size_t count, bool* ok) {
    if (count == 0) return nullptr;
    T* out = static_cast<T*>(std::calloc(count, sizeof(T)));
    if (!out) {
        *ok = false;
        return nullptr;
    }
    if (!source.empty()) std::memcpy(out, source.data(), source.size() * sizeof(T));
    return out;
}

bool BuildSurface(const ObjRun& run, cSurface* surface) {
    bool ok = true;
    const int32_t vertexCount = static_cast<int32_t>(run.positions.size() / 3);
    const int32_t givenTexCoords = static_cast<int32_t>(run.texCoords.size() / 2);
    surface->vertexCount = vertexCount;
    surface->positions = CopyArray(run.positions, run.positions.size(), &ok);
    surface->vertexNormals = CopyArray(std::vector<float>(), run.positions.size(), &ok);
    // Texture coordinates are looked up with the vertex index, so there
    // are never fewer pairs than vertices; missing pairs are 0.
    surface->texCoordCount = givenTexCoords > vertexCount ? givenTexCoords : vertexCount;
    surface->texCoords = CopyArray(run.texCoords, static_cast<size_t>(surface->texCoordCount) * 2, &ok);
    if (!AllocateFaceGroups(surface, 1)) return false;
    cFaceGroup& group = surface->faceGroups[0];
    const size_t faceCount = run.faces.size();
    group.faceCount = static_cast<int32_t>(faceCount);
    if (faceCount > 0) {
        group.indices = static_cast<uint16_t*>(std::calloc(faceCount * 3, sizeof(uint16_t)));
        group.faceNormals = static_cast<float*>(std::calloc(faceCount * 3, sizeof(float)));
        if (!group.indices || !group.faceNormals) return false;
        for (size_t f = 0; f < faceCount; ++f) {
            for (int corner = 0; corner < 3; ++corner) {
                // Blocks beyond 65536 vertices wrap to 16 bits.
                group.indices[f * 3 + corner] = static_cast<uint16_t>(run.faces[f].vertex[corner] & 0xFFFF);
            }
        }
    }
    const float ambient[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const float diffuse[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const float specular[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    std::memcpy(group.ambient, ambient, sizeof(ambient));
    std::memcpy(group.diffuse, diffuse, sizeof(diffuse));
    std::memcpy(group.specular, specular, sizeof(specular));
    return ok;
}

}  // namespace

bool ReadObjStream(cObject* object, FILE* file) {
    if (!file) return false;
    ObjScan scan;
    char piece[PIECE_CHARS + 1];
    while (ReadPiece(file, piece)) ScanPiece(&scan, piece);
    CloseRun(&scan);

    FreeMesh(object);
    if (!AllocateSurfaces(object, static_cast<int32_t>(scan.runs.size()))) return false;
    for (size_t r = 0; r < scan.runs.size(); ++r) {
        if (!BuildSurface(scan.runs[r], &object->surfaces[r])) {
            FreeMesh(object);
            return false;
        }
    }
    BuildNormals(object);
    return true;
}

bool ReadObj(cObject* object, const char* path) {
    FILE* file = std::fopen(path, "r");
    if (!file) return false;
    const bool ok = ReadObjStream(object, file);
    std::fclose(file);
    return ok;
}
