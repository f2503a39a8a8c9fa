// The engine's model cache file (extension "gfx"): a mesh as the engine holds
// it, with base texture names and lightmap corner records. Reading checks
// every count, index and text against the bytes that are really there;
// writing goes to a temporary file beside the target, renamed over it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct cObject;

// The header text and version of the files the engine writes.
extern const char CACHE_FILE_HEADER[];
constexpr int CACHE_FILE_VERSION = 2;
// Files larger than this are refused unread.
constexpr int64_t MAX_CACHE_FILE_BYTES = int64_t{1} << 30;

// What a read found beside the mesh: the file's version and byte order and
// the base texture name of every face group, surface by surface, group by
// group ("" when the group has none).
struct cCacheFileInfo {
    int version = 0;
    int bigEndian = 0;
    std::vector<std::string> textureNames;
};

// The engine's read: replaces the object's mesh, assigns each group's
// textures and lightmap, and upgrades a file older than version 2 in place,
// or writes the upgrade to upgradePath when one is given ("": the file is
// read without an upgrade). Answers 1, or 0
// with the mesh untouched when the file cannot be opened or is damaged
// (logged once per file).
int ReadCacheFile(cObject* object, const char* path, const char* upgradePath = nullptr);
// The read alone: no textures are loaded and the file is never rewritten
// (an old file gets its normals built). info may be null.
int LoadCacheFile(cObject* object, const char* path, cCacheFileInfo* info);
// The same over bytes in memory; fileName names the source in messages.
int LoadCacheBytes(cObject* object, const uint8_t* data, size_t size, const char* fileName,
                   cCacheFileInfo* info);

// Writes the object's mesh, version 2, little-endian. The last three
// characters of path become "gfx". Texture names come from the scene's
// texture table. Answers 1, or 0 (logged) with any old file left whole.
// The file is replaced, never written through (a link at path is replaced
// by it), and takes mode 0644 less the umask.
int WriteCacheFile(cObject* object, const char* path);
// The same with the base texture names given, one per group in surface
// order as cCacheFileInfo holds them (null: from the texture table).
int WriteCacheFileNamed(const cObject* object, const char* path,
                        const std::vector<std::string>* textureNames);
