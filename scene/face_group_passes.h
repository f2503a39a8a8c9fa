// The extra texturing passes of a face group: DOT3 normal map, specular
// highlight, emboss bump and the light map drawn with its own corner
// coordinates, and the choice among them that the group's textures, the
// scene's switches and the driver allow.
#pragma once

#include <cstdint>

struct cObject;
struct cSurface;
struct cFaceGroup;

// What one face group gets. Each flag needs the texture, the scene switch
// and what the driver must offer for it.
struct cFaceGroupPasses {
    uint8_t normalMap;     // DOT3 pass (and nothing else)
    uint8_t specular;      // with normalMap: the highlight pass after it
    uint8_t emboss;        // emboss pass before the main one
    uint8_t lightmapPass;  // light map with corner coordinates before the main one
    uint8_t lightmapUnit;  // light map on unit 1 of the main pass
    uint8_t environment;   // environment map on unit 2 of the main pass
    uint8_t cubeMap;       // with environment: reflection cube map, else sphere map
};

// GL name of the cube map an environment pass would use: the object's
// own, else the scene's; 0 for none (or cube maps not offered).
unsigned int EnvironmentCubeMap(const cObject* object);
// The choice for one group; reads GL names but changes no state.
cFaceGroupPasses ChooseFaceGroupPasses(const cObject* object, const cFaceGroup& group);

// Light 0 exists and is on: the emboss and DOT3 passes need it.
int LightZeroActive(const cObject* object);

// Each pass draws the group's triangles and returns to the state it found
// (unit 0 active, GL_MODULATE), except that blending may stay as it set it
// where the next pass combines with it. Each adds the faces to the count.
void DrawNormalMapPass(cObject* object, cSurface* surface, cFaceGroup* group);
void DrawSpecularPass(cObject* object, cSurface* surface, cFaceGroup* group);
void DrawEmbossPass(cObject* object, const cSurface& surface, const cFaceGroup& group);
void DrawLightmapCornerPass(cObject* object, const cSurface& surface, const cFaceGroup& group);

// GL name of an in-use texture-table entry, 0 for none or an unused id.
unsigned int TextureGLName(const cObject* object, int id);
