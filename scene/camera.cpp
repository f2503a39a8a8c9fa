// Camera transform, projection, resize, fog and clear colour, view
// read-back with frustum planes, centre picking and camera collision.
#include "scene/camera.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/scene.h"
#include "gl/gl_state.h"
#include "platform/platform.h"
#include "scene/object.h"

// Keeps the camera, projection, fog and clear colour fields of gScene, pushes them into GL, and
// does centre picking and camera collision. The position and rotation setters only store values
// and mark the view dirty; ApplyCameraTransform turns them into the modelview matrix, and
// ReadBackView then copies GL's matrices back and derives the frustum planes. SetProjection,
// ApplyFogAndClear and Resize leave the modelview at identity, so the camera transform has to be
// applied again after them. The position field holds the translation, so the eye is its negation.
void ApplyCameraTransform() {
    cScene* s = gScene;
    SetMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glScalef(s->cameraScale[0], s->cameraScale[1], s->cameraScale[2]);
    glRotatef(s->cameraRotation[0], 1, 0, 0);
    glRotatef(s->cameraRotation[1], 0, 1, 0);
    glRotatef(s->cameraRotation[2], 0, 0, 1);
    glTranslatef(s->cameraPosition[0], s->cameraPosition[1], s->cameraPosition[2]);
}

void SetCameraPosition(float x, float y, float z) {
    cScene* s = gScene;
    s->cameraPosition[0] = -x;
    s->cameraPosition[1] = -y;
    s->cameraPosition[2] = z;
    s->viewDirty = 1;
    s->MarkViewDirty();
}

void SetCameraRotation(float x, float y, float z) {
    cScene* s = gScene;
    s->cameraRotation[0] = -x;
    s->cameraRotation[1] = y;
    s->cameraRotation[2] = z;
    s->viewDirty = 1;
    s->MarkViewDirty();
}

static float WindowAspect(const cScene* s) {
    // A zero height (minimised window) would divide by zero.
    return s->windowHeight > 0 ? static_cast<float>(s->windowWidth) / s->windowHeight : 1.0f;
}

void SetProjection(float nearClip, float farClip, float fov) {
    cScene* s = gScene;
    s->fov = fov == 0.0f ? 60.0f : fov;
    s->nearClip = nearClip < 1.0f ? 1.0f : nearClip;
    s->farClip = farClip;
    SetMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(s->fov, WindowAspect(s), s->nearClip, s->farClip);
    SetMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    s->MarkViewDirty();
}

void SetClearColor(float r, float g, float b) {
    cScene* s = gScene;
    s->clearColor[0] = r;
    s->clearColor[1] = g;
    s->clearColor[2] = b;
    s->clearColor[3] = 0;
    DrawIntoBackBuffer();
    glClearColor(r, g, b, 0);
    // The fog colour is a copy of the clear colour, so with fog on it has to be sent again. This
    // also rebuilds the projection and resets the modelview.
    if (s->fogOn) ApplyFogAndClear();
}

void ApplyFogAndClear() {
    cScene* s = gScene;
    SetProjection(s->nearClip, s->farClip, s->fov);
    // Linear fog divides by end minus start, so an empty range switches fog off. The range alone
    // decides fogOn here, whatever its value was before.
    if (s->fogStart == s->fogEnd) {
        s->fogOn = 0;
        SetFog(0);
    } else {
        s->fogOn = 1;
        const float color[4] = {s->clearColor[0], s->clearColor[1], s->clearColor[2], 0};
        glFogi(GL_FOG_MODE, GL_LINEAR);
        glFogf(GL_FOG_START, s->fogStart);
        glFogf(GL_FOG_END, s->fogEnd);
        glFogf(GL_FOG_DENSITY, 0.035f);
        glFogfv(GL_FOG_COLOR, color);
        // With the fog parameters: no pass changes it.
        glHint(GL_FOG_HINT, GL_DONT_CARE);
        // Until the next pass; objects then switch fog one by one.
        SetFog(1);
    }
    glClearColor(s->clearColor[0], s->clearColor[1], s->clearColor[2], 0);
    glClearStencil(0);
}

void Resize(float aspect, int width, int height) {
    cScene* s = gScene;
    if (!s || !s->glContext) return;
    // The GL calls below act on the thread's current context, so the scene's own must be current
    // first.
    PlatformMakeCurrent(s->deviceContext, s->glContext);
    if (width >= 0 && height >= 0) {
        // The size fields are 16-bit: a larger size saturates instead of
        // wrapping to a negative one.
        s->windowWidth = static_cast<int16_t>(std::min(width, INT16_MAX));
        s->windowHeight = static_cast<int16_t>(std::min(height, INT16_MAX));
    } else if (!s->fullscreenWindow && s->window) {
        // If the client area can't be read, the stored size stays in use, as it does for a
        // full-screen window.
        PlatformRect client;
        if (PlatformGetClientRect(s->window, &client)) {
            s->windowWidth = static_cast<int16_t>(client.right - client.left);
            s->windowHeight = static_cast<int16_t>(client.bottom - client.top);
        }
    }
    SetViewport(0, 0, s->windowWidth, s->windowHeight);
    SetMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (s->orthographic) {
        // Bottom is the height and top is 0, so orthographic coordinates are pixels counted
        // downwards from the top left corner.
        glOrtho(0, s->windowWidth, s->windowHeight, 0, s->nearClip, s->farClip);
    } else {
        gluPerspective(s->fov, aspect != 0.0f ? aspect : WindowAspect(s), s->nearClip, s->farClip);
    }
    SetMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glGetIntegerv(GL_VIEWPORT, s->viewport);
    s->MarkViewDirty();
}

// A point is inside when its clip coordinates satisfy -w <= x, y, z <= w, so each plane is row 3
// of C plus or minus row 0, 1 or 2, and inside points give a value >= 0. With both matrices
// identity, plane 0 is (-1, 0, 0, 1), that is x <= 1. The planes are not normalised: a value tells
// the side, and is a distance only once divided by the normal's length.
void BuildFrustumPlanes(const double projection[16], const double modelview[16],
                        float planes[6][4]) {
    // C = P * M; GL matrices are column-major, so element (row r, column c)
    // is m[c * 4 + r].
    double c[4][4];
    for (int r = 0; r < 4; ++r) {
        for (int col = 0; col < 4; ++col) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += projection[k * 4 + r] * modelview[col * 4 + k];
            c[r][col] = sum;
        }
    }
    static const int rows[6] = {0, 0, 1, 1, 2, 2};
    static const double signs[6] = {-1, 1, 1, -1, -1, 1};
    for (int p = 0; p < 6; ++p) {
        for (int k = 0; k < 4; ++k)
            planes[p][k] = static_cast<float>(c[3][k] + signs[p] * c[rows[p]][k]);
    }
}

// Call this while the modelview holds the camera transform alone; an object's transform on top
// would put the planes in that object's space.
void ReadBackView() {
    cScene* s = gScene;
    double projection[16], modelview[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, s->modelviewMatrix);
    glGetIntegerv(GL_VIEWPORT, s->viewport);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    BuildFrustumPlanes(projection, modelview, s->frustumPlanes);
    s->viewDirty = 0;
}

// The seeds limit the result: if every corner has x = 70000, the minimum stays 65535 while the
// maximum becomes 70000.
void BoundsOfCorners(const float corners[8][3], float minimum[3], float maximum[3]) {
    for (int a = 0; a < 3; ++a) {
        minimum[a] = 65535.0f;
        maximum[a] = -65535.0f;
    }
    for (int i = 0; i < 8; ++i) {
        for (int a = 0; a < 3; ++a) {
            minimum[a] = std::fmin(minimum[a], corners[i][a]);
            maximum[a] = std::fmax(maximum[a], corners[i][a]);
        }
    }
}

// The null test is needed because loops up to objectCount also meet empty slots.
static bool Visible(const cObject* object) {
    return object && object->active && object->inView;
}

// Turns the depth of the centre pixel back into a world point and answers the first slot whose box
// holds it, or -1. Where boxes overlap, the lowest index wins, not the nearest object. The depth
// buffer and GL's matrices must still be those of the drawn view.
int PickCentreObject() {
    cScene* s = gScene;
    double modelview[16], projection[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    float depth = 1.0f;
    glReadPixels(s->windowWidth / 2, s->windowHeight / 2, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT,
                 &depth);
    double w[3];
    if (gluUnProject(s->windowWidth * 0.5, s->windowHeight * 0.5, depth, modelview, projection,
                     s->viewport, &w[0], &w[1], &w[2]) != GL_TRUE)
        return -1;
    for (int i = 0; i < s->objectCount && i < MAX_SLOTS; ++i) {
        const cObject* object = s->objects[i];
        if (!Visible(object)) continue;
        float minimum[3], maximum[3];
        BoundsOfCorners(object->worldBox, minimum, maximum);
        bool inside = true;
        // The margin of one unit accepts points that depth rounding puts just off a flat or thin
        // box.
        for (int a = 0; a < 3; ++a)
            inside = inside && w[a] >= minimum[a] - 1 && w[a] <= maximum[a] + 1;
        if (inside) return i;
    }
    return -1;
}

static bool StrictlyInside(const float p[3], const float minimum[3], const float maximum[3]) {
    for (int a = 0; a < 3; ++a) {
        if (!(p[a] > minimum[a] && p[a] < maximum[a])) return false;
    }
    return true;
}

// Tries each axis of the move alone from the old eye and restores those that enter the box, so the
// camera slides along a wall. With a box of 0 to 10 on each axis, an eye going from (-1, 5, 5) to
// (1, 5, 6) gets x back and keeps z, ending at (-1, 5, 6). If the old eye was inside too, all
// three are restored.
int CollideEyeWithBox(float n[3], const float o[3], const float minimum[3],
                      const float maximum[3]) {
    // The camera stores transform values; the eye is their negation.
    const float eyeN[3] = {-n[0], -n[1], -n[2]};
    const float eyeO[3] = {-o[0], -o[1], -o[2]};
    if (!StrictlyInside(eyeN, minimum, maximum)) return 0;
    const float movedX[3] = {eyeN[0], eyeO[1], eyeO[2]};
    if (StrictlyInside(movedX, minimum, maximum)) n[0] = o[0];
    // The y and z trials both use the old x, so with that outside the box neither can be inside.
    if (!(eyeO[0] > minimum[0] && eyeO[0] < maximum[0])) return 1;
    const float movedY[3] = {eyeO[0], eyeN[1], eyeO[2]};
    if (StrictlyInside(movedY, minimum, maximum)) n[1] = o[1];
    const float movedZ[3] = {eyeO[0], eyeO[1], eyeN[2]};
    if (StrictlyInside(movedZ, minimum, maximum)) n[2] = o[2];
    return 1;
}

// Both positions are stored transform values, as in cameraPosition, not the eye-style ones
// SetCameraPosition takes. The first box hit ends the search.
int CollideCamera(float newPosition[3], const float oldPosition[3]) {
    cScene* s = gScene;
    for (int i = 0; i < s->objectCount && i < MAX_SLOTS; ++i) {
        const cObject* object = s->objects[i];
        if (!Visible(object)) continue;
        for (int j = 0; j < object->surfaceCount; ++j) {
            const cSurface& surface = object->surfaces[j];
            if (!surface.inView) continue;
            float minimum[3], maximum[3];
            BoundsOfCorners(surface.worldBox, minimum, maximum);
            for (int a = 0; a < 3; ++a) {
                minimum[a] -= 1.0f;
                maximum[a] += 1.0f;
            }
            if (CollideEyeWithBox(newPosition, oldPosition, minimum, maximum)) return 1;
        }
    }
    return 0;
}
