// A fixed-function GL light held in one of the scene's eight light slots.
// It can follow a scene object; then its position is taken from that
// object every frame while the object is active and in view.
#pragma once

#include <GL/gl.h>
#include <cstdint>

struct cScene;

struct cLight {
    float position[3] = {0.0f, 0.0f, 0.0f};   // last position set
    uint8_t enabled = 0;
    int32_t object = -1;                      // followed object, -1 free-standing
    float diffuse[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    cScene* scene = nullptr;
    float ambient[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float specular[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    int32_t glLight = GL_LIGHT0;              // GL_LIGHT0 + light count at creation
    float glPosition[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // w 1: positional

    cLight() = default;
    cLight(cScene* owner, int32_t lightCount) : scene(owner), glLight(GL_LIGHT0 + lightCount) {}
};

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
