// Geometry records owned by every scene object: surfaces (vertex pools)
// holding face groups (16-bit triangle lists with a material and texture
// ids). The mesh fields themselves stand inside cObject (core/object.h); the
// operations over them are in assets/mesh.h.
#pragma once

#include <cstdint>

// One homogeneous integer texture coordinate per face corner: the lightmap
// texel (column, row) and the lightmap side, so column / side and
// row / side give the sampled position.
struct cLightmapCorner {
    int32_t column;
    int32_t row;
    int32_t zero;
    int32_t side;
};

// Per-face record of the shadow builder: the neighbour face across each
// edge (edge e runs from corner e to corner (e + 1) % 3, -1 none) and
// whether the face looks at the current light.
struct cShadowFace {
    int32_t neighbours[3];
    uint8_t facesLight;
};

struct cFaceGroup {
    uint16_t* indices;          // faceCount * 3
    float* faceNormals;         // faceCount * 3
    int32_t faceCount;
    float ambient[4];
    float diffuse[4];           // alpha of exactly 0 hides the group
    float specular[4];
    float shininess;
    float shininessExtra[3];    // carried along, never read
    int16_t baseTexture;        // texture ids; 0 = none
    int16_t bumpTexture;
    int16_t invertedBumpTexture;  // always bumpTexture + 1
    int16_t normalMap;
    int16_t specularMap;
    int16_t environmentMap;
    int16_t lightmap;
    uint8_t transparent;
    cLightmapCorner* lightmapCorners;  // faceCount * 3, or null
    float* tangents;            // faceCount * 3 corners * 3, or null
    float* binormals;           // same layout as tangents
    cShadowFace* shadowData;    // faceCount, built lazily by the shadow builder
    int32_t shadowFaceCount;    // faces shadowData was built for
};

struct cSurface {
    float* positions;           // vertexCount * 3
    float* texCoords;           // texCoordCount * 2, looked up by vertex index
    cFaceGroup* faceGroups;     // groupCount, zero-filled at allocation
    float* vertexNormals;       // vertexCount * 3
    int32_t vertexCount;
    int32_t texCoordCount;
    int32_t groupCount;
    float localBox[8][3];
    float worldBox[8][3];
    int16_t inView;
    int32_t blendMode;
    char name[12];              // at most 8 characters
};

// Box corner order shared by bounds, the frustum test, shadows and the
// debug outline.
enum cBoxCorner : int {
    BOX_MINX_MAXY_MAXZ = 0,
    BOX_MAXX_MAXY_MAXZ = 1,
    BOX_MAXX_MINY_MAXZ = 2,
    BOX_MINX_MINY_MAXZ = 3,
    BOX_MINX_MAXY_MINZ = 4,
    BOX_MAXX_MAXY_MINZ = 5,
    BOX_MAXX_MINY_MINZ = 6,
    BOX_MINX_MINY_MINZ = 7,
};

constexpr int32_t WINDING_CCW = 2305;   // GL_CCW
constexpr int32_t WINDING_CW = 2304;    // GL_CW
constexpr int32_t WINDING_NONE = 2;     // no face culling
