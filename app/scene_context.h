// The engine context's reset: the data defaults of the record plus the work
// that needs the layers above it (random seed, key table, physics world,
// image library).
#pragma once

#include "core/scene.h"

// Seeds rand() with the calendar time, sets every default, fills the key
// table, creates the physics world with gravity (0, -10, 0) and takes a
// reference on the image library. A scene reset before first gives back
// what that reset made (records, textures, world, library reference), so
// resetting twice leaks nothing. Answers true.
bool ResetScene(cScene* scene);
