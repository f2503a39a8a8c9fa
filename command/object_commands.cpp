// Category 1: commands on one scene object (visibility, material colours
// and textures, render switches, pose and scale, single vertices, program
// assignment). The object is the slot int(a0); values start at a1.
#include <cstddef>
#include <cstring>

#include "assets/mesh.h"
#include "command/keyword_table.h"
#include "core/convert.h"
#include "core/object.h"
#include "scene/deformer.h"
#include "scene/object.h"

namespace {

// Applies object commands to the cObject held in the command's element. The row matched in ROWS
// picks the handler, which fetches the object through Target and either writes a field directly or
// calls a setter of the object code. Vertex commands share one path instead: they all end in
// WriteVertexAxis, which cuts the range to the vertices of the first surface. Target casts without
// a check, so element must already point to a cObject. Handlers answer 0 even when they wrote
// nothing, so none of them stops the queue.
cObject* Target(const cCommandContext* c) { return static_cast<cObject*>(c->element); }

// Narrows CommandFlag's answer to a byte for the object's flag fields.
uint8_t Flag(float x) { return static_cast<uint8_t>(CommandFlag(x)); }

int Active(cCommandContext* c) {
    SetActive(Target(c), CommandInt(c->a[1]) != 0);
    return 0;
}

int Update(cCommandContext* c) {
    // Reads no numbers: it only raises the mark, so repeating the command before the mark is
    // consumed changes nothing.
    Target(c)->transformChanged = 1;
    return 0;
}

int Diffuse(cCommandContext* c) {
    SetDiffuse(Target(c), c->a[1], c->a[2], c->a[3]);
    return 0;
}

int Ambient(cCommandContext* c) {
    SetAmbient(Target(c), c->a[1], c->a[2], c->a[3]);
    return 0;
}

int Specular(cCommandContext* c) {
    SetSpecular(Target(c), c->a[1], c->a[2], c->a[3]);
    return 0;
}

int Blend(cCommandContext* c) {
    SetAlpha(Target(c), c->a[1]);
    return 0;
}

// Only the object's flag: groups marked transparent stay marked.
int Alpha(cCommandContext* c) {
    Target(c)->transparent = Flag(c->a[1]);
    return 0;
}

int Lighted(cCommandContext* c) {
    // The field has the opposite sense of the command: a set flag stores unlit 0, a clear one
    // stores 1.
    Target(c)->unlit = CommandFlag(c->a[1]) ? 0 : 1;
    return 0;
}

int Smooth(cCommandContext* c) {
    Target(c)->smooth = Flag(c->a[1]);
    return 0;
}

int Fog(cCommandContext* c) {
    Target(c)->fog = Flag(c->a[1]);
    return 0;
}

int DrawMode(cCommandContext* c) {
    Target(c)->drawMode = CommandFlag(c->a[1]) ? DRAW_TRIANGLES : DRAW_LINES;
    return 0;
}

int LightmapMode(cCommandContext* c) {
    Target(c)->lmMode = Flag(c->a[1]);
    return 0;
}

int EnvironmentMode(cCommandContext* c) {
    Target(c)->envMode = Flag(c->a[1]);
    return 0;
}

int BumpLevel(cCommandContext* c) {
    Target(c)->bumpLevel = c->a[1];
    return 0;
}

int Texture(cCommandContext* c) {
    // Always the base slot; DefineTexture is the variant that takes the slot from a2.
    SetTexture(Target(c), CommandInt(c->a[1]), TEXTURE_SLOT_BASE);
    return 0;
}

int DefineTexture(cCommandContext* c) {
    SetTexture(Target(c), CommandInt(c->a[1]), CommandInt(c->a[2]));
    return 0;
}

int GroupTexture(cCommandContext* c) {
    SetGroupTexture(Target(c), CommandInt(c->a[1]), CommandInt(c->a[2]), CommandInt(c->a[3]));
    return 0;
}

// One channel of one group's diffuse colour; -1 leaves a channel alone.
template <int CHANNEL>
int GroupChannel(cCommandContext* c) {
    // Starting from all -1 means only CHANNEL can change: GroupChannel<2> with a3 = 0.5 passes -1,
    // -1, 0.5, -1. A posted value of -1 therefore leaves even that channel alone.
    float rgba[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    rgba[CHANNEL] = c->a[3];
    SetGroupColor(Target(c), CommandInt(c->a[1]), CommandInt(c->a[2]), rgba[0], rgba[1], rgba[2],
                  rgba[3]);
    return 0;
}

int Cull(cCommandContext* c) {
    SetWinding(Target(c), CommandInt(c->a[1]));
    return 0;
}

// The "test" row comes after "alpha", so a name containing both words runs Alpha and never gets
// here.
int FrustumTest(cCommandContext* c) {
    SetFrustumTest(Target(c), Flag(c->a[1]));
    return 0;
}

int Mask(cCommandContext* c) {
    Target(c)->depthWrite = Flag(c->a[1]);
    return 0;
}

int AlphaTest(cCommandContext* c) {
    // Keyword and field names cross over: "transp" sets alphaTest, while "alpha" sets transparent
    // and "blend" sets the alpha value.
    Target(c)->alphaTest = Flag(c->a[1]);
    return 0;
}

int BlendMode(cCommandContext* c) {
    SetBlendMode(Target(c), CommandInt(c->a[1]), CommandInt(c->a[2]));
    return 0;
}

// The vertex-frame range of the object's deformer, if it has one.
int Range(cCommandContext* c) {
    SetFrameRange(Target(c), CommandInt(c->a[1]), CommandInt(c->a[2]), CommandInt(c->a[3]));
    return 0;
}

// The command's z axis points the other way from the stored one.
int Position(cCommandContext* c) {
    SetPosition(Target(c), c->a[1], c->a[2], -c->a[3]);
    return 0;
}

int Rotation(cCommandContext* c) {
    // The third number changes sign as in Position: 10, 20, 30 is passed on as 10, 20, -30.
    SetRotation(Target(c), c->a[1], c->a[2], -c->a[3]);
    return 0;
}

int Scale(cCommandContext* c) {
    ScaleGeometry(Target(c), c->a[1]);
    return 0;
}

int Matrix(cCommandContext* c) {
    cObject* object = Target(c);
    // The three factors are stored even when the flag is 0. Unlike Scale, which hands a single
    // factor to ScaleGeometry, this only sets fields.
    object->useScale = Flag(c->a[1]);
    object->scale[0] = c->a[2];
    object->scale[1] = c->a[3];
    object->scale[2] = c->a[4];
    return 0;
}

int Fixed(cCommandContext* c) {
    Target(c)->fixedMode = CommandShort(c->a[1]);
    return 0;
}

int LightmapReset(cCommandContext* c) {
    ResetLightmaps(Target(c));
    return 0;
}

// The position array of the first surface, or null when there is none.
// Vertex commands write it directly: no normals, bounds or transform.
float* FirstSurfacePositions(cObject* object, int32_t* count) {
    // count is left untouched on this path, so a caller must give it a value first or test the
    // returned pointer before using it.
    if (object->surfaceCount <= 0 || !object->surfaces) return nullptr;
    cSurface& surface = object->surfaces[0];
    *count = surface.vertexCount;
    return surface.positions;
}

// Writes axis of the vertices first .. last - 1 that exist.
void WriteVertexAxis(cObject* object, int32_t first, int32_t last, int axis, float value) {
    int32_t count = 0;
    float* positions = FirstSurfacePositions(object, &count);
    // Null covers both an object without surfaces and a first surface that has no position array.
    if (!positions) return;
    // With 10 vertices, a range of -2 to 50 becomes 0 to 10. A range whose last is not above its
    // first skips the loop.
    if (first < 0) first = 0;
    if (last > count) last = count;
    // Positions are packed as x, y, z, so the y of vertex 4 is element 4 * 3 + 1 = 13. The index
    // is widened before the multiplication so that the product cannot overflow 32 bits.
    for (int32_t v = first; v < last; ++v) positions[static_cast<size_t>(v) * 3 + axis] = value;
}

int Vertex(cCommandContext* c) {
    const int32_t v = CommandInt(c->a[1]);
    // A saturated index would overflow v + 1.
    if (v < 0 || v == INT32_MAX) return 0;
    // One pass per axis over the range of a single vertex; the last pass reads a[4], the end of
    // the record's numbers. An index at or past the vertex count gives an empty range and writes
    // nothing.
    for (int axis = 0; axis < 3; ++axis) WriteVertexAxis(Target(c), v, v + 1, axis, c->a[2 + axis]);
    return 0;
}

template <int AXIS>
int VertexValue(cCommandContext* c) {
    const int32_t v = CommandInt(c->a[1]);
    // The same guard as in Vertex: v + 1 must not overflow, and a negative index must not be
    // clamped into a write.
    if (v >= 0 && v < INT32_MAX) WriteVertexAxis(Target(c), v, v + 1, AXIS, c->a[2]);
    return 0;
}

// Gives one axis of a run of vertices the same value. The second index is exclusive: 2 and 5 write
// vertices 2, 3 and 4. Nothing is added to the indices here, so saturated ones need no guard.
template <int AXIS>
int VertexArray(cCommandContext* c) {
    WriteVertexAxis(Target(c), CommandInt(c->a[1]), CommandInt(c->a[2]), AXIS, c->a[3]);
    return 0;
}

// "shader", "vprog", "fprog", "glsl": the name says which program.
int Program(cCommandContext* c) {
    cObject* object = Target(c);
    const int32_t id = CommandInt(c->a[1]);
    // Four rows share this handler and it is not told which one matched, so it searches the name
    // again. "glsl" is tested first: a name that also contains "shader" still ends in this branch.
    if (std::strstr(c->name, "glsl")) {
        // Every id below -1 is stored as -1, so -5 and -1 have the same effect.
        object->glslProgram = id < -1 ? -1 : id;
        return 0;
    }
    // Only "fprog" passes 0; "vprog" and "shader" both pass 1.
    SetPrograms(object, std::strstr(c->name, "fprog") ? 0 : 1, id);
    return 0;
}

// "texture" before "deftex" and "mattex"; "vertex" before the per-axis
// rows.
const cKeyword ROWS[] = {
    {"active", Active},
    {"update", Update},
    {"diffuse", Diffuse},
    {"ambient", Ambient},
    {"specular", Specular},
    {"blend", Blend},
    {"alpha", Alpha},
    {"lighted", Lighted},
    {"smooth", Smooth},
    {"fog", Fog},
    {"drawmode", DrawMode},
    {"lmmode", LightmapMode},
    {"envmode", EnvironmentMode},
    {"bumplevel", BumpLevel},
    {"texture", Texture},
    {"deftex", DefineTexture},
    {"mattex", GroupTexture},
    {"matcolr", GroupChannel<0>},
    {"matcolg", GroupChannel<1>},
    {"matcolb", GroupChannel<2>},
    {"matcola", GroupChannel<3>},
    {"cull", Cull},
    {"test", FrustumTest},
    {"mask", Mask},
    {"transp", AlphaTest},
    {"tmode", BlendMode},
    {"range", Range},
    {"position", Position},
    {"rotation", Rotation},
    {"scale", Scale},
    {"matrix", Matrix},
    {"fixed", Fixed},
    {"lmreset", LightmapReset},
    {"vertex", Vertex},
    {"x_value", VertexValue<0>},
    {"y_value", VertexValue<1>},
    {"z_value", VertexValue<2>},
    {"x_array", VertexArray<0>},
    {"y_array", VertexArray<1>},
    {"z_array", VertexArray<2>},
    {"shader", Program},
    {"vprog", Program},
    {"fprog", Program},
    {"glsl", Program},
};

}  // namespace

// The table keeps a pointer to ROWS rather than a copy, which works because ROWS lives as long as
// the program.
const cKeywordTable OBJECT_COMMANDS = KeywordTable(ROWS);
