// Wavefront OBJ reader: scans positions, texture coordinates and triangles
// into runs and builds one surface per run.
#include "assets/obj_reader.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "assets/mesh.h"
#include "core/object.h"
#include "platform/log.h"

namespace {

// A line is read in pieces of at most this many characters; the rest of a
// longer line is read as if it began a line of its own. The numbers of a
// "v" or "vt" line are read whole even where they cross a piece's end.
constexpr int PIECE_CHARS = 99;
// A number longer than this (leading zeros, endless digits) is taken from
// its first characters; the rest of it is read and dropped.
constexpr int MAX_NUMBER_CHARS = 255;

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
    // Face lines seen, and those that gave no face (no parse, or a vertex
    // outside their block), for the reader's one message per file.
    int64_t faceLines = 0;
    int64_t facesDropped = 0;
};

// Reads the rest of a piece whose first `length` characters are already in
// piece: characters up to and including a newline, at most PIECE_CHARS in
// all.
void ReadPiece(FILE* file, char* piece, int length) {
    while (length < PIECE_CHARS && (length == 0 || piece[length - 1] != '\n')) {
        const int c = std::fgetc(file);
        if (c == EOF) break;
        piece[length++] = static_cast<char>(c);
    }
    piece[length] = '\0';
}

// Reads and drops the rest of the piece that holds the line's character
// number `column` (counted from 1); the next character begins a line.
void SkipPiece(FILE* file, int64_t column) {
    while (column % PIECE_CHARS != 0) {
        const int c = std::fgetc(file);
        if (c == EOF || c == '\n') return;
        ++column;
    }
}

bool IsBlank(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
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

// "%f %f %f" / "%f %f" over the rest of a "v" / "vt" line, read straight
// from the file so that no number is cut; missing values stay 0. The line is
// read word by word (runs between blanks), and a word can hold several
// numbers ("1-2"), as the format allows. Scanning stops at the first thing
// that is not a number, and never reads past the end of the line. `column`
// counts the line's characters read so far and comes back updated.
void ScanLineFloats(FILE* file, int64_t* column, float* out, int count) {
    for (int i = 0; i < count; ++i) out[i] = 0.0f;
    int found = 0;
    while (found < count) {
        int c = std::fgetc(file);
        while (c != EOF && c != '\n' && IsBlank(c)) {
            ++*column;
            c = std::fgetc(file);
        }
        if (c == EOF) return;
        if (c == '\n') {
            std::ungetc(c, file);
            return;
        }
        char word[MAX_NUMBER_CHARS + 1];
        int length = 0;
        while (c != EOF && !IsBlank(c)) {
            ++*column;
            if (length < MAX_NUMBER_CHARS) word[length++] = static_cast<char>(c);
            c = std::fgetc(file);
        }
        if (c != EOF) std::ungetc(c, file);
        word[length] = '\0';
        // A zero byte ends the text the numbers are read from.
        const char* end = word + std::strlen(word);
        const char* text = word;
        while (found < count && text < end) {
            if (!ScanFloat(&text, &out[found])) return;
            ++found;
        }
        if (text < end || end < word + length) return;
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
    scan->facesDropped += static_cast<int64_t>(run.faces.size() - kept.size());
    run.faces.swap(kept);
    scan->runs.push_back(std::move(run));
    scan->current = ObjRun();
    scan->texCoordsSeen = false;
    scan->facesSeen = false;
}

// Reads one line piece whose first character c was just read.
void ScanPiece(ObjScan* scan, FILE* file, int c) {
    char piece[PIECE_CHARS + 1];
    switch (c) {
    case '\n':
        break;
    case 'f': {
        piece[0] = static_cast<char>(c);
        ReadPiece(file, piece, 1);
        ObjFace face;
        // A face with fewer numbers than its pattern asks for is dropped.
        ++scan->faceLines;
        if (ScanFace(piece + 1, scan->texCoordsSeen, &face))
            scan->current.faces.push_back(face);
        else
            ++scan->facesDropped;
        scan->facesSeen = true;
        break;
    }
    case 'v': {
        if (scan->facesSeen) CloseRun(scan);
        const int kind = std::fgetc(file);
        if (kind == EOF || kind == '\n') break;
        int64_t column = 2;
        if (kind == ' ' || kind == '\t') {
            float values[3];
            ScanLineFloats(file, &column, values, 3);
            scan->current.positions.insert(scan->current.positions.end(), values, values + 3);
        } else if (kind == 't') {
            float values[2];
            ScanLineFloats(file, &column, values, 2);
            scan->current.texCoords.insert(scan->current.texCoords.end(), values, values + 2);
            scan->texCoordsSeen = true;
        }
        SkipPiece(file, column);
        break;
    }
    default:
        SkipPiece(file, 1);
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

bool ReadScanned(cObject* object, FILE* file, ObjScan* scan) {
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) ScanPiece(scan, file, c);
    CloseRun(scan);

    FreeMesh(object);
    if (!AllocateSurfaces(object, static_cast<int32_t>(scan->runs.size()))) return false;
    for (size_t r = 0; r < scan->runs.size(); ++r) {
        if (!BuildSurface(scan->runs[r], &object->surfaces[r])) {
            FreeMesh(object);
            return false;
        }
    }
    BuildNormals(object);
    return true;
}

}  // namespace

bool ReadObjStream(cObject* object, FILE* file) {
    if (!file) return false;
    ObjScan scan;
    return ReadScanned(object, file, &scan);
}

bool ReadObj(cObject* object, const char* path) {
    FILE* file = std::fopen(path, "r");
    if (!file) return false;
    ObjScan scan;
    const bool ok = ReadScanned(object, file, &scan);
    std::fclose(file);
    // Faces this reader cannot take (polygons it cuts are not counted) are
    // lost otherwise without a word.
    if (ok && scan.facesDropped > 0) {
        const std::string key = std::string("obj faces ") + path;
        if (LogFirstTime(key.c_str()))
            LogMessage(LOG_WARNING,
                       "OBJ file %s: %lld of %lld face lines not read (only \"f a b c\" and "
                       "\"f a/t b/t c/t\" with vertices inside their block are; "
                       "vandrel-model convert imports other OBJ files)",
                       path, static_cast<long long>(scan.facesDropped),
                       static_cast<long long>(scan.faceLines));
    }
    return ok;
}
