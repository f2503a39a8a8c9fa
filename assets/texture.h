// The texture manager: the scene's table of 255 numbered textures, loading
// by name from the data folder, the special kinds (bump pairs, cube maps,
// sky faces, pixel buffers, render targets) and the companion-texture naming
// of face groups. A texture id is a slot number; loaders answer 0 on
// failure (slot 0 holds the font, so 0 never names a model texture).
#pragma once

#include <cstdint>

#include "assets/image_reader.h"   // InitImageLibrary, ReleaseImageLibrary, ReadImage
#include "assets/texture_rules.h"  // TextureSizeBelow and the other pure rules
#include "core/texture_entry.h"

struct cScene;
struct cObject;

// Window creation: empties every entry without touching GL.
void ClearTextureTable(cScene* scene);
// Shutdown: deletes every GL texture and empties every entry.
void DeleteAllTextures(cScene* scene);

// Lowest in-use slot whose name equals name exactly; -1 when none or null.
int16_t FindTexture(const cScene* scene, const char* name);
// Lowest slot from first on that is not in use, or -1 when the table is
// full. Slot 0 is the font's: every other texture starts at 1, since an id
// of 0 reads as "none" and as a failed load.
int FindFreeTextureSlot(const cScene* scene, int first = 1);

// The scene's filter mode, anisotropy and size limit for an upload. The
// scene's stored mode is settled to the effective one its two flags make of
// it, as every upload with the scene's settings does.
cTextureOptions SceneTextureOptions(cScene* scene);

// Loads name (an asset name inside the data folder) as a 2D texture with
// wrap on both axes; a name already loaded answers its slot unchanged. A
// missing or unreadable file is reported once per name. The font's name
// (FONT_TEXTURE_NAME) alone may take slot 0, when it is free.
int16_t LoadTexture(cScene* scene, const char* name, int wrap);
// The same for optional companions ("_LITE", "_ENV", ...): a missing file
// is their usual case and is not reported; an unreadable one is.
int16_t LoadCompanionTexture(cScene* scene, const char* name, int wrap);
// Emboss pair in two adjacent slots: the image at half intensity, then its
// inverse. Answers the first slot or 0. Bump maps are optional companions:
// only an unreadable file is reported.
int16_t LoadBumpPair(cScene* scene, const char* name);
// Six faces name_right, _left, _top, _bottom, _back, _front into one cube
// map named "CUBEMAP<slot>"; never reused by name. When makeSceneCubeMap is
// set the scene's cube map becomes this one. Answers the id or 0. A set
// without its first face counts as absent and is not reported; a set that
// breaks off later is.
int16_t LoadCubeMap(cScene* scene, const char* name, int makeSceneCubeMap);
// name_top, _bottom, _left, _right, _back, _front as clamped 2D textures;
// answers the id of the top face.
int16_t LoadSkyFaces(cScene* scene, const char* name);
// Uploads a caller's RGB buffer (3 bytes a texel) into the lowest free slot,
// named "BUF<slot>", with the given options, or without them the scene's
// settings. Answers the slot or 0.
int16_t TextureFromPixels(cScene* scene, const uint8_t* pixels, int width, int height, int wrap,
                          const cTextureOptions* options = nullptr);
// Rebuilds slot as an empty square RGB target (2D or cube) whose side is
// the largest power of two within the smaller window side, filtered
// linearly without mipmaps.
bool RecreateRenderTarget(cScene* scene, int slot, int cube);

// Frees one slot; ids outside 0..254 are ignored.
void DeleteTexture(cScene* scene, int id);
// A slot from 1 on that is in use and holds a GL texture (0, the font's,
// never counts).
bool IsLiveTexture(const cScene* scene, int id);
// Exchanges the names and component counts of two in-use slots.
void SwapTextureNames(cScene* scene, int a, int b);
// The "tfilter" command: mode and wanted flags for textures uploaded later.
void SetFilterMode(cScene* scene, int n);

// Smallest of 64 ... 4096 that is at least n, clamped to the driver's
// largest texture; answers true only when one exists and needed no clamp.
bool TextureSizeAbove(int n, int* size);

// Once per name: why the image for a texture gave nothing (a name outside
// the data folder, no file, or a file the image library cannot read).
// missingToo 0 keeps quiet about a missing file.
void ReportTextureNotLoaded(const cScene* scene, const char* what, const char* name,
                            int missingToo);

// Fills a face group's texture ids from a base name and its companions
// ("_LITE", "_ENV", "_NORMAL", "_SPECULAR", "_BUMP") as the scene's
// switches allow; a four-component base marks the group and the object
// transparent.
void AssignGroupTextures(cObject* object, int surface, int group, const char* name);
