// The lightmap run: its record's create and finish, the preparation that
// lays every face out in its group's lightmap, the lightmap textures and
// files, and the gathering that renders the scene from points on the faces.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/mesh.h"
#include "core/radio.h"

struct cScene;
struct cObject;

// The frame's own passes live in the app, above this layer; the app hands
// them down once at start-up. Without them "calc" is refused.
void SetRadiosityPasses(void (*scenePass)(), void (*additivePass)());
// The app's event handling too, run between faces: the window answers, and
// closing it stops the computation.
void SetRadiosityEventPump(void (*handleWaitingEvents)());

// A new run saves the scene switches and the camera it will change, gives
// every object the default view angle and depth, and loads the weighting.
cRadio* NewRadio(cScene* scene);
// Finish (when not done yet), then frees the record.
void FreeRadio(cRadio* radio);
// Swaps the textures back, stores the lightmaps (when save mode is set and
// the last computation ran to its end) and restores the scene. Once.
void FinishRadio(cRadio* radio);

// Start of a computation: every lightmapped group gets black pixels, its
// lightmap (or black) as its drawn texture and a fresh face layout.
void PrepareRadio(cRadio* radio);
// End of a computation: the computed pixels become the groups' textures.
void MakeLightmapTextures(cRadio* radio);
// "texreset": every group of every object loses its lightmap and corners.
void RemoveAllLightmaps(cScene* scene);

// "calc". Answers 1 when every face was gathered, 0 when the computation
// was refused (logged) or cut short by the window closing.
int ComputeRadiosity(cRadio* radio);
// Projection and viewport of the views gathered for one object.
void SetUpObjectView(cRadio* radio, const cObject* object);
// Deletes the offscreen target of the views.
void ReleaseRadioTarget(cRadio* radio);
// Puts the scene's switches, camera, projection and viewport back.
void RestoreRadioScene(cRadio* radio);

// Pure parts.
// Active, lit and with at least one surface.
bool IsLightmapped(const cObject* object);
// Three corner records per face of a group laid out in a lightmap of side
// texels; faces that do not fit get corners beyond its edge.
void LayoutLightmapFaces(int32_t faceCount, int32_t side, cLightmapCorner* corners);
// Pulls each laid-out face one texel into its cell.
void PullCornersInward(int32_t faceCount, cLightmapCorner* corners);
// "model_SG_lite" into out; 0 (out emptied) when it does not fit.
int LightmapName(const char* model, int surface, int group, char* out, size_t size);
// The view's average colour by the dark-level and light-power rule.
void AverageSample(const uint8_t* rgb, int pixelCount, int32_t darkLevel, float lightPower,
                   uint8_t out[3]);
// Depth actually gathered for an object's subdivision setting.
int GatherDepth(int32_t polygonDivision);
// Samples a face takes at a depth: 4^depth - 1.
int SamplesPerFace(int depth);
// Estimated milliseconds left after done of total faces in elapsed ms.
uint32_t EstimateRemaining(int64_t done, int64_t total, uint32_t elapsed);

