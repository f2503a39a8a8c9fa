// Mesh operations: allocation of surfaces and face groups, face and vertex
// normals, bounds, tangent frames and release.
#include "assets/mesh.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/scene.h"
#include "core/object.h"

namespace {

// Starting a box with its minimum above its maximum lets the first vertex set both ends. A surface
// that yields no vertices keeps this inverted box.
constexpr float BOX_START_MIN = 65535.0f;
constexpr float BOX_START_MAX = -65535.0f;

// The indices are unsigned, so only the upper end needs a test. A vertexCount of 0 rejects every
// face. Callers run this before using an index as an offset into the vertex arrays.
bool FaceInRange(const cSurface& surface, const uint16_t* face) {
    return face[0] < surface.vertexCount && face[1] < surface.vertexCount &&
           face[2] < surface.vertexCount;
}

// A zero vector is left as it is rather than divided by zero, so a triangle with no area ends with
// the normal (0, 0, 0) instead of NaN.
void Normalise(float v[3]) {
    float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length != 0.0f) {
        v[0] /= length;
        v[1] /= length;
        v[2] /= length;
    }
}

}  // namespace

// The first four corners lie at maximum z and the last four at minimum z. Both rings go round in
// the same order, so corner i + 4 is corner i moved along z alone.
void WriteBoxCorners(float box[8][3], const float minimum[3], const float maximum[3]) {
    const float corners[8][3] = {
        {minimum[0], maximum[1], maximum[2]}, {maximum[0], maximum[1], maximum[2]},
        {maximum[0], minimum[1], maximum[2]}, {minimum[0], minimum[1], maximum[2]},
        {minimum[0], maximum[1], minimum[2]}, {maximum[0], maximum[1], minimum[2]},
        {maximum[0], minimum[1], minimum[2]}, {minimum[0], minimum[1], minimum[2]},
    };
    std::memcpy(box, corners, sizeof(corners));
}

// A count of 0 succeeds with a null array. The zero fill matters: array pointers start null and
// counts start at 0, so FreeMesh can release a mesh that was only partly filled in.
int AllocateSurfaces(cObject* object, int32_t count) {
    if (count < 0) return 0;
    cSurface* surfaces = nullptr;
    if (count > 0) {
        surfaces = static_cast<cSurface*>(std::calloc(static_cast<size_t>(count), sizeof(cSurface)));
        if (!surfaces) return 0;
    }
    // Reached only once the allocation has succeeded, so a failed call leaves the object
    // unchanged.
    object->surfaces = surfaces;
    object->surfaceCount = count;
    return 1;
}

// The surface must hold no groups yet, since the old pointer is overwritten without being freed.
// On failure the surface is left unchanged.
int AllocateFaceGroups(cSurface* surface, int32_t count) {
    if (count < 0) return 0;
    cFaceGroup* groups = nullptr;
    if (count > 0) {
        groups = static_cast<cFaceGroup*>(std::calloc(static_cast<size_t>(count), sizeof(cFaceGroup)));
        if (!groups) return 0;
    }
    surface->faceGroups = groups;
    surface->groupCount = count;
    return 1;
}

// Fills the faceNormals arrays that already exist and allocates none; a group lacking that array
// or its indices is passed over.
void BuildFaceNormals(cObject* object) {
    const bool clockwise = object->winding == WINDING_CW;
    for (int32_t s = 0; s < object->surfaceCount; ++s) {
        cSurface& surface = object->surfaces[s];
        for (int32_t g = 0; g < surface.groupCount; ++g) {
            cFaceGroup& group = surface.faceGroups[g];
            if (!group.faceNormals || !group.indices) continue;
            for (int32_t f = 0; f < group.faceCount; ++f) {
                const uint16_t* face = group.indices + f * 3;
                float* n = group.faceNormals + f * 3;
                // Cleared before the checks, so a face that is skipped holds a zero normal rather
                // than old data.
                n[0] = n[1] = n[2] = 0.0f;
                if (!surface.positions || !FaceInRange(surface, face)) continue;
                const float* p0 = surface.positions + face[0] * 3;
                const float* p1 = surface.positions + face[1] * 3;
                const float* p2 = surface.positions + face[2] * 3;
                const float a[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
                const float b[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
                // Cross product of the two edges leaving p0. With p0 (0,0,0), p1 (1,0,0) and p2
                // (0,1,0) it gives (0,0,1), which WINDING_CW turns into (0,0,-1).
                n[0] = a[1] * b[2] - a[2] * b[1];
                n[1] = a[2] * b[0] - a[0] * b[2];
                n[2] = a[0] * b[1] - a[1] * b[0];
                Normalise(n);
                if (clockwise) {
                    n[0] = -n[0];
                    n[1] = -n[1];
                    n[2] = -n[2];
                }
            }
        }
    }
}

// Each vertex gets the plain average of the unit normals of its faces, whatever their area. The
// average is not brought back to length 1: faces facing (0,0,1) and (1,0,0) give (0.5,0,0.5). The
// face normals must be current beforehand.
void BuildVertexNormals(cObject* object) {
    for (int32_t s = 0; s < object->surfaceCount; ++s) {
        cSurface& surface = object->surfaces[s];
        if (!surface.vertexNormals || surface.vertexCount <= 0) continue;
        float* sums = surface.vertexNormals;
        // The output array doubles as the running sum, so it has to start at zero.
        std::memset(sums, 0, sizeof(float) * 3 * static_cast<size_t>(surface.vertexCount));
        int32_t* uses = static_cast<int32_t*>(
            std::calloc(static_cast<size_t>(surface.vertexCount), sizeof(int32_t)));
        // Without the counters the surface keeps the zero normals just written, and the next
        // surface is still handled.
        if (!uses) continue;
        for (int32_t g = 0; g < surface.groupCount; ++g) {
            const cFaceGroup& group = surface.faceGroups[g];
            if (!group.faceNormals || !group.indices) continue;
            for (int32_t f = 0; f < group.faceCount; ++f) {
                const uint16_t* face = group.indices + f * 3;
                if (!FaceInRange(surface, face)) continue;
                const float* n = group.faceNormals + f * 3;
                for (int c = 0; c < 3; ++c) {
                    // A face naming a vertex twice counts once for it.
                    if ((c >= 1 && face[c] == face[0]) || (c == 2 && face[2] == face[1])) continue;
                    float* sum = sums + face[c] * 3;
                    sum[0] += n[0];
                    sum[1] += n[1];
                    sum[2] += n[2];
                    ++uses[face[c]];
                }
            }
        }
        // A vertex no face uses keeps (0, 0, 0).
        for (int32_t v = 0; v < surface.vertexCount; ++v) {
            if (uses[v] == 0) continue;
            const float count = static_cast<float>(uses[v]);
            sums[v * 3 + 0] /= count;
            sums[v * 3 + 1] /= count;
            sums[v * 3 + 2] /= count;
        }
        std::free(uses);
    }
}

// The order matters: vertex normals average the face normals, and the tangent frames use the
// vertex normals to choose their sign.
void BuildNormals(cObject* object) {
    BuildFaceNormals(object);
    BuildVertexNormals(object);
    BuildTangentFrames(object);
}

void BuildBounds(cObject* object) {
    float objectMin[3] = {BOX_START_MIN, BOX_START_MIN, BOX_START_MIN};
    float objectMax[3] = {BOX_START_MAX, BOX_START_MAX, BOX_START_MAX};
    for (int32_t s = 0; s < object->surfaceCount; ++s) {
        cSurface& surface = object->surfaces[s];
        float minimum[3] = {BOX_START_MIN, BOX_START_MIN, BOX_START_MIN};
        float maximum[3] = {BOX_START_MAX, BOX_START_MAX, BOX_START_MAX};
        // A surface without positions skips the loop and keeps the inverted start box.
        for (int32_t v = 0; surface.positions && v < surface.vertexCount; ++v) {
            for (int axis = 0; axis < 3; ++axis) {
                // Whole numbers, cut toward zero.
                const float value = std::trunc(surface.positions[v * 3 + axis]);
                // The cut values are what is compared: 2.7 counts as 2 and -2.7 as -2, so a side
                // may fall short of its outermost vertex by less than one unit.
                if (value < minimum[axis]) minimum[axis] = value;
                if (value > maximum[axis]) maximum[axis] = value;
            }
        }
        WriteBoxCorners(surface.localBox, minimum, maximum);
        for (int axis = 0; axis < 3; ++axis) {
            // An inverted box from an empty surface cannot pass either test, so it leaves the
            // object's box alone.
            if (minimum[axis] < objectMin[axis]) objectMin[axis] = minimum[axis];
            if (maximum[axis] > objectMax[axis]) objectMax[axis] = maximum[axis];
        }
    }
    WriteBoxCorners(object->localBox, objectMin, objectMax);
}

// Stores one tangent and one binormal per face corner, not per vertex, so faces sharing a vertex
// can differ there. The old arrays are freed first, which makes repeated calls fine; a group
// without faces ends with both pointers null.
void FillTangentFrames(cObject* object, cSurface* surface, cFaceGroup* group) {
    std::free(group->tangents);
    std::free(group->binormals);
    group->tangents = nullptr;
    group->binormals = nullptr;
    if (group->faceCount <= 0 || !group->indices) return;
    // Three corners of three floats for each face.
    const size_t floats = static_cast<size_t>(group->faceCount) * 9;
    group->tangents = static_cast<float*>(std::calloc(floats, sizeof(float)));
    group->binormals = static_cast<float*>(std::calloc(floats, sizeof(float)));
    // The group holds both arrays or neither, so one failed allocation gives up the other as well.
    if (!group->tangents || !group->binormals) {
        std::free(group->tangents);
        std::free(group->binormals);
        group->tangents = nullptr;
        group->binormals = nullptr;
        return;
    }
    // From here on, whatever is skipped stays at the zeros from calloc: the whole group when there
    // are no positions, or a single face with an index out of range.
    if (!surface->positions) return;
    // Neighbours of corner c around the triangle: corner 0 has corner 2 before it and corner 1
    // after it.
    static const int PREVIOUS[3] = {2, 0, 1};
    static const int NEXT[3] = {1, 2, 0};
    const bool clockwise = object->winding == WINDING_CW;
    for (int32_t f = 0; f < group->faceCount; ++f) {
        const uint16_t* face = group->indices + f * 3;
        if (!FaceInRange(*surface, face)) continue;
        for (int c = 0; c < 3; ++c) {
            const int vc = face[c], vp = face[PREVIOUS[c]], vn = face[NEXT[c]];
            float st[3][2] = {};
            const int ids[3] = {vc, vp, vn};
            for (int k = 0; k < 3; ++k) {
                // A corner without texture coordinates counts as (0, 0). If all three lack them,
                // tangent and binormal both come out zero.
                if (surface->texCoords && ids[k] < surface->texCoordCount) {
                    st[k][0] = surface->texCoords[ids[k] * 2];
                    st[k][1] = surface->texCoords[ids[k] * 2 + 1];
                }
            }
            const float* pc = surface->positions + vc * 3;
            const float* pp = surface->positions + vp * 3;
            const float* pn = surface->positions + vn * 3;
            float t[3], b[3];
            for (int axis = 0; axis < 3; ++axis) {
                const float toPrevious = pp[axis] - pc[axis];
                const float toNext = pn[axis] - pc[axis];
                // Combines the two edges so that the change in one texture coordinate cancels.
                // Take a corner at the origin with st (0,0), the next at (1,0,0) with st (1,0) and
                // the previous at (0,1,0) with st (0,1): t is (-1,0,0) and b is (0,1,0).
                t[axis] = toPrevious * (st[2][1] - st[0][1]) - toNext * (st[1][1] - st[0][1]);
                b[axis] = toPrevious * (st[2][0] - st[0][0]) - toNext * (st[1][0] - st[0][0]);
            }
            Normalise(t);
            Normalise(b);
            // The subtraction above leaves t pointing against the first texture coordinate. In the
            // example this turns it into (1,0,0), so T x B is (0,0,1).
            t[0] = -t[0];
            t[1] = -t[1];
            t[2] = -t[2];
            float sign = clockwise ? -1.0f : 1.0f;
            if (surface->vertexNormals) {
                // Tangent and binormal share one sign, chosen by comparing T x B with the vertex
                // normal. If the texture is mirrored in the example, the product is (0,0,-1)
                // against a normal of (0,0,1), and both vectors flip. A zero normal leaves the
                // sign given by the winding.
                const float* n = surface->vertexNormals + vc * 3;
                const float cross[3] = {t[1] * b[2] - t[2] * b[1], t[2] * b[0] - t[0] * b[2],
                                        t[0] * b[1] - t[1] * b[0]};
                // The winding flip scales T x B by sign squared, so the test
                // reads the same before or after it.
                if (n[0] * cross[0] + n[1] * cross[1] + n[2] * cross[2] < 0.0f) sign = -sign;
            }
            // Corner 1 of face 2 starts at float (2 * 3 + 1) * 3 = 21.
            float* tangent = group->tangents + (f * 3 + c) * 3;
            float* binormal = group->binormals + (f * 3 + c) * 3;
            for (int axis = 0; axis < 3; ++axis) {
                tangent[axis] = t[axis] * sign;
                binormal[axis] = b[axis] * sign;
            }
        }
    }
}

// When a switch is off, tangents built earlier are kept, not freed.
void BuildTangentFrames(cObject* object) {
    if (!object->scene || !object->scene->normalMaps || !object->tangentsWanted) return;
    for (int32_t s = 0; s < object->surfaceCount; ++s) {
        cSurface& surface = object->surfaces[s];
        for (int32_t g = 0; g < surface.groupCount; ++g) {
            FillTangentFrames(object, &surface, &surface.faceGroups[g]);
        }
    }
}

void ResetLightmaps(cObject* object) {
    for (int32_t s = 0; s < object->surfaceCount; ++s) {
        cSurface& surface = object->surfaces[s];
        for (int32_t g = 0; g < surface.groupCount; ++g) {
            std::free(surface.faceGroups[g].lightmapCorners);
            // Cleared so that a later reset or FreeFaceGroup does not free the same block again.
            surface.faceGroups[g].lightmapCorners = nullptr;
        }
    }
}

// Frees what the group points to but not the group itself, which is an element of its surface's
// faceGroups array.
void FreeFaceGroup(cFaceGroup* group) {
    std::free(group->indices);
    std::free(group->faceNormals);
    std::free(group->lightmapCorners);
    std::free(group->tangents);
    std::free(group->binormals);
    std::free(group->shadowData);
    group->indices = nullptr;
    group->faceNormals = nullptr;
    group->lightmapCorners = nullptr;
    group->tangents = nullptr;
    group->binormals = nullptr;
    group->shadowData = nullptr;
    // With the count at 0, loops over the faces do not step into the arrays just released.
    group->faceCount = 0;
}

// Works from the inside out, because the group and surface arrays hold the pointers to everything
// below them. Calling it again on an emptied object does nothing.
void FreeMesh(cObject* object) {
    for (int32_t s = 0; s < object->surfaceCount && object->surfaces; ++s) {
        cSurface& surface = object->surfaces[s];
        std::free(surface.positions);
        std::free(surface.texCoords);
        std::free(surface.vertexNormals);
        for (int32_t g = 0; g < surface.groupCount && surface.faceGroups; ++g) {
            FreeFaceGroup(&surface.faceGroups[g]);
        }
        std::free(surface.faceGroups);
    }
    std::free(object->surfaces);
    object->surfaces = nullptr;
    object->surfaceCount = 0;
}

// Moves the pointer and the count without copying geometry. Boxes, winding and the tangents-wanted
// flag stay as they were on each object. The two must be different objects, since the first step
// would otherwise free the mesh being handed over.
void TakeOverMesh(cObject* object, cObject* from) {
    FreeMesh(object);
    object->surfaces = from->surfaces;
    object->surfaceCount = from->surfaceCount;
    // Ownership has passed on, so from must let go of the array or a later FreeMesh on it would
    // free the geometry object now uses.
    from->surfaces = nullptr;
    from->surfaceCount = 0;
}
