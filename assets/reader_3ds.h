// Autodesk 3DS reader: triangle meshes, their mapping coordinates and the
// materials their face-material lists name (colours, transparency, texture
// file name). Every chunk the reader takes data from, and every count and
// index it uses, is checked against its parent chunk and the data read so
// far. Damage outside what it takes (a main chunk longer than the file, a
// skipped chunk running past its parent, a face no group takes naming a
// missing vertex) is read past and said once.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct cObject;

// Files larger than this are refused unread.
constexpr int64_t MAX_3DS_FILE_BYTES = int64_t{1} << 30;

// Reads the open file (opened "rb") into the object's mesh and closes it.
// Answers 1, or 0 with the mesh untouched when the file is not a 3DS file
// or is damaged where the reader takes data (logged once per file with
// fileName). Faces that no face-material list takes are left out, and
// their number logged once per file.
int Read3ds(cObject* object, FILE* file, const char* fileName);
// The same from a path. textureNames, when not null, receives the base
// texture name of every face group, surface by surface ("" when none).
int Load3dsFile(cObject* object, const char* path, std::vector<std::string>* textureNames);
// The same over bytes in memory.
int Load3dsBytes(cObject* object, const uint8_t* data, size_t size, const char* fileName,
                 std::vector<std::string>* textureNames);
