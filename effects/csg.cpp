// Stencil CSG: intersection and difference of two objects.
#include "effects/csg.h"

#include <GL/gl.h>

#include "core/object.h"
#include "core/scene.h"
#include "gl/gl_state.h"
#include "scene/render.h"

namespace {

cObject* SlotObject(const cScene* scene, int32_t index) {
    if (!scene || index < 0 || index >= MAX_SLOTS) return nullptr;
    return scene->objects[index];
}

void ClearCsgMark(cScene* scene, int32_t index) {
    if (cObject* object = SlotObject(scene, index)) object->csgMark = 0;
}

// Draws P where an odd (GL_NOTEQUAL) or even (GL_EQUAL) number of Q's
// surfaces lie in front of P's chosen side: the stencil's lowest bit holds
// the parity of Q's front faces counted up and back faces counted down.
void CountPass(cObject* p, cObject* q, int32_t windingP, GLenum finalTest) {
    SetDepthFunction(GL_LESS);
    SetDepthTest(1);
    SetColorWrites(0);
    p->depthWrite = 1;
    p->winding = windingP;
    DrawObject(p, 0);

    SetStencilTest(1);
    SetStencilFunction(GL_ALWAYS, 0, 0);
    SetStencilOperation(GL_KEEP, GL_KEEP, GL_INCR);
    q->winding = WINDING_CCW;
    q->depthWrite = 0;
    DrawObject(q, 0);

    SetStencilOperation(GL_KEEP, GL_KEEP, GL_DECR);
    q->winding = WINDING_CW;
    DrawObject(q, 0);

    SetColorWrites(1);
    SetStencilFunction(finalTest, 0, 1);
    SetDepthTest(0);
    p->depthWrite = 1;
    q->depthWrite = 1;
    p->winding = windingP;
    DrawObject(p, 0);
    SetStencilTest(0);
}

struct cKept {
    int32_t winding;
    uint8_t frustumTest;
    uint8_t depthWrite;
};

cKept Keep(const cObject* object) {
    return {object->winding, object->frustumTest, object->depthWrite};
}

void PutBack(cObject* object, const cKept& kept) {
    object->winding = kept.winding;
    object->frustumTest = kept.frustumTest;
    object->depthWrite = kept.depthWrite;
}

}  // namespace

cCSG* NewCSG(cScene* scene, int32_t first, int32_t second) {
    cCSG* csg = new cCSG();
    csg->scene = scene;
    csg->first = static_cast<int16_t>(first);
    csg->second = second;
    return csg;
}

void FreeCSG(cCSG* csg) {
    ClearCsgMark(csg->scene, csg->first);
    ClearCsgMark(csg->scene, csg->second);
    delete csg;
}

int ArmCSG(cCSG* csg) {
    cScene* scene = csg->scene;
    if (!scene || !scene->shadowsEnabled) return 0;
    const bool inCount = csg->first >= 0 && csg->first < scene->objectCount && csg->second >= 0 &&
                         csg->second < scene->objectCount;
    if (!inCount) return 0;
    cObject* a = SlotObject(scene, csg->first);
    cObject* b = SlotObject(scene, csg->second);
    if (!a || !b) return 0;
    a->csgMark = 1;
    b->csgMark = 1;
    csg->applied = 1;
    return 1;
}

void DrawCSG(cCSG* csg) {
    if (!csg->applied) return;
    cObject* a = SlotObject(csg->scene, csg->first);
    cObject* b = SlotObject(csg->scene, csg->second);
    if (!a || !b) return;
    CullBackFaces(GL_CCW);
    FillBothSides();
    SetClientArrays(SURFACE_ARRAYS);

    const cKept keptA = Keep(a);
    const cKept keptB = Keep(b);
    a->frustumTest = 0;
    b->frustumTest = 0;
    b->active = 1;

    const bool intersect = csg->opmode == 1;
    // The second object's front (intersection) or back (difference) side
    // where it lies inside the first.
    CountPass(b, a, intersect ? WINDING_CCW : WINDING_CW, GL_NOTEQUAL);

    // The first object's depth replaces whatever the second left.
    SetColorWrites(0);
    SetDepthTest(1);
    SetDepthFunction(GL_ALWAYS);
    DrawObject(a, 0);
    SetDepthFunction(GL_LESS);

    // The first object's front where it lies inside (intersection) or
    // outside (difference) the second.
    CountPass(a, b, WINDING_CCW, intersect ? GL_NOTEQUAL : GL_EQUAL);

    PutBack(a, keptA);
    PutBack(b, keptB);
    b->active = 0;  // seen only through the operation
    SetDepthFunction(GL_LEQUAL);
    SetDepthTest(1);
    CullBackFaces(GL_CW);
}

void DrawCSGPass(cScene* scene) {
    if (scene->csgCount == 0) return;
    for (int32_t i = 0; i < scene->csgCount && i < MAX_SLOTS; ++i) {
        if (scene->csgs[i]) DrawCSG(scene->csgs[i]);
    }
    // The count passes leave their last comparison and operation behind.
    RestoreRestingGLState();
}
