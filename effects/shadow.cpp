// Stencil shadow volumes cast by an object from the scene's lights.
#include "effects/shadow.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/light.h"
#include "core/object.h"
#include "core/scene.h"
#include "core/transform.h"
#include "gl/gl_draw.h"
#include "gl/gl_state.h"
#include "platform/log.h"
#include "scene/object.h"
#include "scene/render.h"

namespace {

constexpr int FLOATS_PER_QUAD = 12;

// The object in a slot, or null for an index outside the table or an
// empty slot: a shadow whose object went away casts nothing.
cObject* SlotObject(const cScene* scene, int32_t index) {
    if (!scene || index < 0 || index >= MAX_SLOTS) return nullptr;
    return scene->objects[index];
}

int32_t GeometryIndex(int32_t transformObject, int32_t geometryObject) {
    const int16_t geometry = static_cast<int16_t>(geometryObject);
    return geometry < 0 ? transformObject : geometry;
}

// Corner positions of a face, or false when an index leaves the surface.
bool FaceCorners(const cSurface* surface, const uint16_t* face, const float* corners[3]) {
    if (!surface->positions) return false;
    for (int c = 0; c < 3; ++c) {
        if (face[c] >= surface->vertexCount) return false;
        corners[c] = surface->positions + face[c] * 3;
    }
    return true;
}

bool SamePosition(const float* a, const float* b) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// The group's adjacency is usable when it was built for its present faces.
bool HasAdjacency(const cFaceGroup& group) {
    return group.shadowData && group.shadowFaceCount == group.faceCount && group.indices;
}

// Lights whose volumes are built: every occupied slot below the count,
// enabled ones only unless the light state is ignored.
bool CastsFrom(const cShadow* shadow, const cLight* light) {
    return light && (light->enabled || shadow->ignoreLightState);
}

// Enough room for three silhouette edges per face and light; grows only.
bool ReserveQuads(cShadow* shadow, int64_t quads) {
    if (quads <= shadow->volumeCapacity) return true;
    if (quads > INT32_MAX / FLOATS_PER_QUAD) return false;
    float* grown = static_cast<float*>(
        std::realloc(shadow->volume, static_cast<size_t>(quads) * FLOATS_PER_QUAD * sizeof(float)));
    if (!grown) return false;
    shadow->volume = grown;
    shadow->volumeCapacity = static_cast<int32_t>(quads);
    return true;
}

// faces-light of every face of a group: its winding's normal (counter-
// clockwise corners) dotted with the light vector. The winding rather than
// the stored normal keeps the quads facing outwards for either object
// winding.
void MarkLitFaces(const cSurface* surface, cFaceGroup* group, const float light[3]) {
    for (int32_t f = 0; f < group->faceCount; ++f) {
        const float* p[3];
        cShadowFace& data = group->shadowData[f];
        if (!FaceCorners(surface, group->indices + f * 3, p)) {
            data.facesLight = 0;
            continue;
        }
        const float a[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
        const float b[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
        const float n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                            a[0] * b[1] - a[1] * b[0]};
        data.facesLight = n[0] * light[0] + n[1] * light[1] + n[2] * light[2] > 0.0f ? 1 : 0;
    }
}

void EmitQuad(cShadow* shadow, const float* a, const float* b, const float light[3], float length) {
    float* q = shadow->volume + shadow->volumeQuads * FLOATS_PER_QUAD;
    for (int i = 0; i < 3; ++i) {
        q[i] = a[i];
        q[3 + i] = a[i] + (a[i] - light[i]) * length;
        q[6 + i] = b[i] + (b[i] - light[i]) * length;
        q[9 + i] = b[i];
    }
    ++shadow->volumeQuads;
}

// Quads on the silhouette edges of one group: edges of a lit face whose
// neighbour is missing or unlit. Open edges close the volume's side.
void AddSilhouette(cShadow* shadow, const cSurface* surface, const cFaceGroup& group,
                   const float light[3], float length) {
    for (int32_t f = 0; f < group.faceCount; ++f) {
        const cShadowFace& data = group.shadowData[f];
        if (data.facesLight != 1) continue;
        const float* p[3];
        if (!FaceCorners(surface, group.indices + f * 3, p)) continue;
        for (int e = 0; e < 3; ++e) {
            const int32_t n = data.neighbours[e];
            const bool border = n < 0 || n >= group.faceCount;
            if (!border && group.shadowData[n].facesLight == 1) continue;
            if (shadow->volumeQuads >= shadow->volumeCapacity) return;
            EmitQuad(shadow, p[e], p[(e + 1) % 3], light, length);
        }
    }
}

void LogShadowOnce(const cShadow* shadow, const char* what) {
    char key[96];
    std::snprintf(key, sizeof key, "shadow %p %s", static_cast<const void*>(shadow), what);
    if (LogFirstTime(key)) LogMessage(LOG_WARNING, "shadow: %s", what);
}

// Stencil counting of volumes, set up once for all shadows of a frame:
// setting it up per shadow cost more than drawing.
void BeginVolumeCounting() {
    // Only positions: the other arrays point at object data far shorter
    // than a volume.
    SetClientArrays(CLIENT_VERTICES);
    CullBackFaces(GL_CCW);
    SetDepthFunction(GL_LESS);
    SetBlend(0);
    SetStencilTest(1);
    SetColorWrites(0);
    SetStencilFunction(GL_ALWAYS, 1, ~0u);
}

void EndVolumeCounting() {
    SetStencilFunction(GL_ALWAYS, 0, ~0u);
    SetStencilOperation(GL_KEEP, GL_KEEP, GL_KEEP);
    SetColorWrites(1);
    SetDepthFunction(GL_LEQUAL);
    SetStencilTest(0);
    CullBackFaces(GL_CW);
    SetClientArrays(0);
}

// One shadow's counts under the counting state; 1 when a volume was drawn.
int CountVolume(cShadow* shadow) {
    cScene* scene = shadow->scene;
    if (!shadow->active || !scene->shadowsEnabled) return 0;
    cObject* transform = SlotObject(scene, shadow->transformObject);
    if (!transform || !SlotObject(scene, shadow->geometryObject)) {
        // Built again once the slots hold objects.
        shadow->volumeQuads = 0;
        shadow->rebuild = 1;
        return 0;
    }
    if (transform->transformChanged || shadow->rebuild) BuildVolume(shadow);
    if (shadow->volumeQuads == 0) return 0;

    ApplyDrawTransform(transform);
    glVertexPointer(3, GL_FLOAT, 0, shadow->volume);
    const GLsizei corners = shadow->volumeQuads * 4;
    // Front faces of the volume count up in front of the visible surfaces.
    SetFrontFace(GL_CCW);
    SetStencilOperation(GL_KEEP, GL_KEEP, GL_INCR);
    DrawArrays(GL_QUADS, 0, corners);
    if (!shadow->singlePass) {
        // Back faces in front of them count down again.
        SetFrontFace(GL_CW);
        SetStencilOperation(GL_KEEP, GL_KEEP, GL_DECR);
        DrawArrays(GL_QUADS, 0, corners);
    }
    glPopMatrix();
    return 1;
}

}  // namespace

cShadow* NewShadow(cScene* scene, int32_t transformObject, int32_t geometryObject) {
    cShadow* shadow = new cShadow();
    shadow->scene = scene;
    shadow->geometryObject = GeometryIndex(transformObject, geometryObject);
    shadow->transformObject = transformObject;
    BuildAdjacency(shadow);
    return shadow;
}

void FreeShadow(cShadow* shadow) {
    shadow->active = 0;
    std::free(shadow->volume);
    delete shadow;
}

void DefineShadowObjects(cShadow* shadow, int32_t transformObject, int32_t geometryObject) {
    shadow->geometryObject = GeometryIndex(transformObject, geometryObject);
    shadow->transformObject = transformObject;
    shadow->volumeQuads = 0;
    shadow->rebuild = 1;
    BuildAdjacency(shadow);
}

int ActivateShadow(cShadow* shadow) {
    const cScene* scene = shadow->scene;
    if (!scene || !scene->shadowsEnabled || scene->lightCount == 0) return 0;
    if (shadow->geometryObject < 0 || shadow->geometryObject >= scene->objectCount) return 0;
    if (!SlotObject(scene, shadow->geometryObject)) return 0;
    shadow->active = 1;
    shadow->rebuild = 1;
    return 1;
}

void SetShadowExtrude(cShadow* shadow, int32_t extrude) {
    shadow->extrude = extrude;
    shadow->rebuild = 1;
}

void SetShadowIgnoreLightState(cShadow* shadow, int ignore) {
    shadow->ignoreLightState = ignore ? 1 : 0;
    shadow->rebuild = 1;
}

int BuildGroupAdjacency(const cSurface* surface, cFaceGroup* group) {
    if (group->faceCount <= 0 || !group->indices) return 0;
    if (group->shadowData && group->shadowFaceCount != group->faceCount) {
        std::free(group->shadowData);
        group->shadowData = nullptr;
        group->shadowFaceCount = 0;
    }
    const size_t bytes = static_cast<size_t>(group->faceCount) * sizeof(cShadowFace);
    if (!group->shadowData) {
        group->shadowData = static_cast<cShadowFace*>(std::malloc(bytes));
        if (!group->shadowData) return 0;
        group->shadowFaceCount = group->faceCount;
    }
    // Every neighbour -1, every flag 0xFF.
    std::memset(group->shadowData, 0xFF, bytes);

    for (int32_t k = 0; k < group->faceCount; ++k) {
        const float* pk[3];
        if (!FaceCorners(surface, group->indices + k * 3, pk)) continue;
        for (int32_t m = k + 1; m < group->faceCount; ++m) {
            const float* pm[3];
            if (!FaceCorners(surface, group->indices + m * 3, pm)) continue;
            for (int o = 0; o < 3; ++o) {
                const float* a = pk[o];
                const float* b = pk[(o + 1) % 3];
                for (int w = 0; w < 3; ++w) {
                    const float* c = pm[w];
                    const float* d = pm[(w + 1) % 3];
                    const bool shared = (SamePosition(a, c) && SamePosition(b, d)) ||
                                        (SamePosition(a, d) && SamePosition(b, c));
                    if (!shared) continue;
                    group->shadowData[k].neighbours[o] = m;
                    group->shadowData[m].neighbours[w] = k;
                }
            }
        }
    }
    return 1;
}

int BuildAdjacency(cShadow* shadow) {
    shadow->rebuild = 1;
    cObject* geometry = SlotObject(shadow->scene, shadow->geometryObject);
    if (!geometry) return 0;
    int built = 0;
    for (int32_t s = 0; s < geometry->surfaceCount; ++s) {
        cSurface* surface = &geometry->surfaces[s];
        for (int32_t g = 0; g < surface->groupCount; ++g) {
            built += BuildGroupAdjacency(surface, &surface->faceGroups[g]);
        }
    }
    return built;
}

void BuildVolume(cShadow* shadow) {
    shadow->volumeQuads = 0;
    shadow->rebuild = 0;
    if (!shadow->active) return;
    cScene* scene = shadow->scene;
    cObject* geometry = SlotObject(scene, shadow->geometryObject);
    const cObject* transform = SlotObject(scene, shadow->transformObject);
    if (!geometry || !transform) return;

    int lights = 0;
    for (int i = 0; i < scene->lightCount && i < MAX_LIGHTS; ++i) {
        if (CastsFrom(shadow, scene->lights[i])) ++lights;
    }
    if (lights == 0) return;

    // A slot refilled with another object, or a mesh rebuilt since, gets
    // its adjacency here once; later frames find it in place.
    int64_t faces = 0;
    for (int32_t s = 0; s < geometry->surfaceCount; ++s) {
        cSurface* surface = &geometry->surfaces[s];
        for (int32_t g = 0; g < surface->groupCount; ++g) {
            cFaceGroup& group = surface->faceGroups[g];
            if (!HasAdjacency(group)) BuildGroupAdjacency(surface, &group);
            if (HasAdjacency(group)) faces += group.faceCount;
        }
    }
    if (!ReserveQuads(shadow, faces * 3 * lights)) {
        LogShadowOnce(shadow, "out of memory for the volume quads; the shadow casts nothing");
        return;
    }

    const float length = static_cast<float>(shadow->extrude);
    for (int i = 0; i < scene->lightCount && i < MAX_LIGHTS; ++i) {
        const cLight* light = scene->lights[i];
        if (!CastsFrom(shadow, light)) continue;
        float local[3];
        ObjectSpaceVector(transform->matrix, light->position, local);
        for (int32_t s = 0; s < geometry->surfaceCount; ++s) {
            cSurface* surface = &geometry->surfaces[s];
            for (int32_t g = 0; g < surface->groupCount; ++g) {
                cFaceGroup& group = surface->faceGroups[g];
                if (!HasAdjacency(group)) continue;
                MarkLitFaces(surface, &group, local);
                AddSilhouette(shadow, surface, group, local, length);
            }
        }
    }
    scene->trianglesDrawn += 2 * shadow->volumeQuads;
}

int DrawShadowVolume(cShadow* shadow) {
    BeginVolumeCounting();
    const int counted = CountVolume(shadow);
    EndVolumeCounting();
    RestoreRestingGLState();
    return counted;
}

void DrawShadowDarkening(const cShadow* shadow) {
    CullBackFaces(GL_CW);
    // The stencil alone decides; a quad at mid depth would miss near pixels.
    SetDepthTest(0);
    SetStencilTest(1);
    SetStencilFunction(GL_NOTEQUAL, 0, ~0u);
    SetStencilOperation(GL_KEEP, GL_KEEP, GL_KEEP);
    SetColorWrites(1);
    glColor4fv(shadow->color);
    SetBlend(1);
    SetBlendFunction(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    PushScreenMatrices();
    BeginPrimitives(GL_QUADS);
    glVertex3f(-1.0f, 1.0f, 0.0f);
    glVertex3f(1.0f, 1.0f, 0.0f);
    glVertex3f(1.0f, -1.0f, 0.0f);
    glVertex3f(-1.0f, -1.0f, 0.0f);
    EndPrimitives(4);
    PopScreenMatrices();
    SetBlend(0);
    SetStencilTest(0);
    SetStencilFunction(GL_ALWAYS, 0, ~0u);
    SetDepthTest(1);
}

void DrawShadowPass(cScene* scene) {
    if (scene->shadowCount == 0) return;
    SetDepthWrites(0);
    SetLighting(0);
    SetTexturing2D(0);
    SetSmoothShading(0);
    const cShadow* last = nullptr;
    int drawn = 0;
    BeginVolumeCounting();
    for (int32_t i = 0; i < scene->shadowCount && i < MAX_SLOTS; ++i) {
        cShadow* shadow = scene->shadows[i];
        if (!shadow) continue;
        drawn |= CountVolume(shadow);
        last = shadow;
    }
    EndVolumeCounting();
    // Counts of all volumes stand together; one quad darkens them all.
    if (last && drawn) DrawShadowDarkening(last);
    RestoreRestingGLState();
}
