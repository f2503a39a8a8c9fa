// Points on an object's mesh that effects follow.
#include "effects/attachments.h"

#include "core/object.h"

// Bounds-checks attachment indices before touching arrays: a bad index leaves the offsets
// unwritten, and a surface is returned only with its vertex in range and positions present.
int SetAttachmentOffset(float (*offsets)[3], int capacity, int32_t index, float x, float y,
                        float z) {
    if (index < 0 || index >= capacity) return 0;
    offsets[index][0] = CommandShort(x);
    offsets[index][1] = CommandShort(y);
    offsets[index][2] = CommandShort(z);
    return 1;
}

const cSurface* AttachedSurface(const cObject* object, int32_t surface, int32_t vertex) {
    if (surface < 0 || surface >= object->surfaceCount || !object->surfaces) return nullptr;
    const cSurface& found = object->surfaces[surface];
    // The count is exclusive: with 4 vertices, 3 passes and 4 gives null.
    if (vertex < 0 || vertex >= found.vertexCount || !found.positions) return nullptr;
    return &found;
}
