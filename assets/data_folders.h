// Lookups across the scene's data folders: the user's (--data) first, then
// the shipped one. Each folder keeps every rule of a single one (names that
// leave it, links out of it); a name found in neither answers nothing.
#pragma once

#include <cstdio>

#include "assets/image_reader.h"

struct cScene;

// Opens name for reading from the first data folder that has it; *folder
// (when not null) is that folder. Null when none has it.
FILE* OpenDataFile(const cScene* scene, const char* name, const char** folder);
// ReadImage from the first data folder where the image reads: a file there
// that does not read is reported by the reader and the next folder tried.
int ReadDataImage(const cScene* scene, const char* name, int limit, cImage* image);
