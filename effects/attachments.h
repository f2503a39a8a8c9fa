// The points that flares and particle emitters follow on an object's mesh:
// a list of (surface, vertex) pairs with an offset each, kept in fixed
// arrays of the effect's record.
#pragma once

#include <cstdint>

#include "core/convert.h"

struct cObject;
struct cSurface;

// Appends (surface, vertex) with offset to a list of *count entries that
// holds at most capacity. Answers the new count, or 0 when it is full.
template <typename Point>
int AppendAttachment(Point* points, float (*offsets)[3], int16_t* count, int capacity,
                     int32_t surface, int32_t vertex, const float offset[3]) {
    if (*count < 0 || *count >= capacity) return 0;
    const int i = *count;
    points[i] = {SaturateShort(surface), SaturateShort(vertex)};
    for (int a = 0; a < 3; ++a) offsets[i][a] = offset[a];
    *count = static_cast<int16_t>(i + 1);
    return i + 1;
}

// The offset of entry index (0 .. capacity - 1), each value as a 16-bit
// whole number. Answers 0 for an index outside the list.
int SetAttachmentOffset(float (*offsets)[3], int capacity, int32_t index, float x, float y,
                        float z);

// How many entries a draw reads: the count, at most capacity.
inline int AttachmentsInUse(int16_t count, int capacity) {
    return count < capacity ? count : capacity;
}

// The surface of object that holds the given vertex, or null when the
// surface or the vertex does not exist.
const cSurface* AttachedSurface(const cObject* object, int32_t surface, int32_t vertex);
