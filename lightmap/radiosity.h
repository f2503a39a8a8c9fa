// The lightmap run: its record's create and free.
#pragma once

#include "core/radio.h"

struct cScene;

// A new run saves the scene switches and the camera it will change and
// makes its lock. Free releases everything the run holds.
cRadio* NewRadio(cScene* scene);
void FreeRadio(cRadio* radio);
