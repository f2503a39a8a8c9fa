// Light operations: a light drives GL light LIGHT_GL_FIRST + its slot and
// can follow a scene object (core/light.h has the record).
#pragma once

#include <cstdint>

#include "core/light.h"

struct cScene;

// Stores the position and sends it to GL (transformed by the current
// modelview). A free-standing light takes z reversed, as the camera does.
// The view is dirtied only when the stored position actually changes.
void SetLightPosition(cLight* light, float x, float y, float z);
// The position a light stores for (x, y, z): z negated when free-standing.
void StoredLightPosition(const cLight* light, float x, float y, float z, float out[3]);

// Enables or disables the GL light and dirties the view.
void SetLightEnabled(cLight* light, int on);
// Colours are stored with alpha 1 and sent to GL.
void SetLightDiffuse(cLight* light, float r, float g, float b);
void SetLightAmbient(cLight* light, float r, float g, float b);
void SetLightSpecular(cLight* light, float r, float g, float b);
// Follows the object in that slot; -1 makes the light free-standing.
void AttachLight(cLight* light, int32_t object);

// Spot and attenuation settings go straight to GL; the record keeps none.
void SetLightSpotExponent(cLight* light, float exponent);
void SetLightSpotCutoff(cLight* light, float cutoff);
void SetLightAttenuation(cLight* light, float constant);
void SetLightSpotDirection(cLight* light, float x, float y, float z);

// Start of the scene pass, after the camera transform: free-standing lights
// re-send their position under the current view; a light following an
// active, in-view object moves to that object; any other keeps its place.
void SendLightPositions(cScene* scene);

// The light's own create and free, called by the registry: a new light
// sends its colours and position to GL light GL_LIGHT0 + slot; free
// disables that GL light.
cLight* NewLight(cScene* scene, int slot);
void FreeLight(cLight* light);
