// Lights: GL light parameters, positions per frame, following objects, and
// the light's own create and free.
#include "scene/light.h"

#include <GL/gl.h>

#include "core/object.h"
#include "core/scene.h"
#include "gl/gl_state.h"

namespace {

GLenum LightName(const cLight* light) { return static_cast<GLenum>(light->glLight); }

void StoreColor(float color[4], float r, float g, float b) {
    color[0] = r;
    color[1] = g;
    color[2] = b;
    color[3] = 1.0f;
}

}  // namespace

void StoredLightPosition(const cLight* light, float x, float y, float z, float out[3]) {
    out[0] = x;
    out[1] = y;
    out[2] = light->object == -1 ? -z : z;
}

void SetLightPosition(cLight* light, float x, float y, float z) {
    float stored[3];
    StoredLightPosition(light, x, y, z, stored);
    const bool changed = stored[0] != light->position[0] || stored[1] != light->position[1] ||
                         stored[2] != light->position[2];
    for (int a = 0; a < 3; ++a) {
        light->position[a] = stored[a];
        light->glPosition[a] = stored[a];
    }
    light->glPosition[3] = 1.0f;
    glLightfv(LightName(light), GL_POSITION, light->glPosition);
    // Shadow volumes and frustum results depend on where the light is.
    if (changed && light->scene) light->scene->MarkViewDirty();
}

void SetLightEnabled(cLight* light, int on) {
    light->enabled = on ? 1 : 0;
    SetLightSwitch(LightName(light), light->enabled);
    if (light->scene) light->scene->MarkViewDirty();
}

void SetLightDiffuse(cLight* light, float r, float g, float b) {
    StoreColor(light->diffuse, r, g, b);
    glLightfv(LightName(light), GL_DIFFUSE, light->diffuse);
}

void SetLightAmbient(cLight* light, float r, float g, float b) {
    StoreColor(light->ambient, r, g, b);
    glLightfv(LightName(light), GL_AMBIENT, light->ambient);
}

void SetLightSpecular(cLight* light, float r, float g, float b) {
    StoreColor(light->specular, r, g, b);
    glLightfv(LightName(light), GL_SPECULAR, light->specular);
}

void AttachLight(cLight* light, int32_t object) { light->object = object; }

void SetLightSpotExponent(cLight* light, float exponent) {
    glLightf(LightName(light), GL_SPOT_EXPONENT, exponent);
}

void SetLightSpotCutoff(cLight* light, float cutoff) {
    glLightf(LightName(light), GL_SPOT_CUTOFF, cutoff);
}

void SetLightAttenuation(cLight* light, float constant) {
    glLightf(LightName(light), GL_CONSTANT_ATTENUATION, constant);
}

void SetLightSpotDirection(cLight* light, float x, float y, float z) {
    const float direction[3] = {x, y, z};
    glLightfv(LightName(light), GL_SPOT_DIRECTION, direction);
}

void SendLightPositions(cScene* scene) {
    for (int i = 0; i < scene->lightCount && i < MAX_LIGHTS; ++i) {
        cLight* light = scene->lights[i];
        if (!light) continue;
        if (light->object == -1) {
            // Re-sent so GL transforms it by this frame's camera.
            glLightfv(LightName(light), GL_POSITION, light->glPosition);
            continue;
        }
        if (light->object < 0 || light->object >= MAX_SLOTS) continue;
        const cObject* followed = scene->objects[light->object];
        if (!followed || !followed->active || !followed->inView) continue;
        SetLightPosition(light, followed->position[0], followed->position[1], followed->position[2]);
    }
}

cLight* NewLight(cScene* scene, int slot) {
    // Each slot drives its own GL light. Numbering by the count would hand a
    // freed slot GL_LIGHT0 + 8 (no such light) or a light another record
    // already drives.
    cLight* light = new cLight();
    light->scene = scene;
    light->glLight = GL_LIGHT0 + slot;
    const GLenum name = LightName(light);
    glLightfv(name, GL_AMBIENT, light->ambient);
    glLightfv(name, GL_DIFFUSE, light->diffuse);
    glLightfv(name, GL_SPECULAR, light->specular);
    glLightfv(name, GL_POSITION, light->glPosition);
    // A lighting parameter like the ones above, not a switch of the
    // resting state.
    glLightModelf(GL_LIGHT_MODEL_LOCAL_VIEWER, 1.0f);
    return light;
}

void FreeLight(cLight* light) {
    light->enabled = 0;
    SetLightSwitch(LightName(light), 0);
    delete light;
}
