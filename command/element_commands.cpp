// Categories 50 to 53: load an asset by name, delete, create and query the
// elements of every kind. In delete, new and status the keyword names a
// kind; these commands answer results (an index, an id, a flag, a
// coordinate) that the queue writes back into the record.
#include <GL/gl.h>

#include <cstdint>
#include <cstdio>

#include "assets/asset_name.h"
#include "assets/model.h"
#include "assets/programs.h"
#include "assets/texture.h"
#include "command/keyword_table.h"
#include "core/convert.h"
#include "core/csg.h"
#include "core/deform.h"
#include "core/flare.h"
#include "core/fluid.h"
#include "core/framer.h"
#include "core/object.h"
#include "core/particle.h"
#include "core/post_effects.h"
#include "core/scene.h"
#include "core/shadow.h"
#include "core/skybox.h"
#include "core/texgfx.h"
#include "core/water.h"
#include "effects/water.h"
#include "platform/log.h"
#include "registry/registry.h"
#include "scene/camera.h"
#include "scene/light.h"

namespace {

// ---- load (50): the whole name is the asset name

// Said once per name: a failed load stops the queue, and a script that
// retries the same name would repeat it.
void ReportLoadFailure(const char* name, const char* why, const char* folder) {
    char key[300];
    std::snprintf(key, sizeof key, "load %.280s", name);
    if (!LogFirstTime(key)) return;
    LogMessage(LOG_ERROR, "load \"%.200s\" failed: %s%s", name, why, folder);
}

int Load(cCommandContext* c) {
    cScene* scene = c->scene;
    if (!IsSafeAssetName(c->name)) {
        ReportLoadFailure(c->name, "the name leaves the data folder", "");
        return 1;
    }
    switch (ProbeAssetKind(scene->dataFolder, c->name)) {
        case ASSET_MODEL:
            // The slot is answered even when the model then fails to read.
            c->result = CreateObject(scene, c->name);
            return 0;
        case ASSET_TEXTURE: c->result = LoadTexture(scene, c->name, GL_REPEAT); return 0;
        case ASSET_VERTEX_PROGRAM:
        case ASSET_FRAGMENT_PROGRAM: c->result = LoadArbProgram(scene, c->name); return 0;
        case ASSET_GLSL_VERTEX:
        case ASSET_GLSL_FRAGMENT: c->result = LoadGlslProgram(scene, c->name); return 0;
        default:
            ReportLoadFailure(c->name, "no model, texture or program of that name in ",
                              scene->dataFolder);
            return 1;
    }
}

const cKeyword LOAD_ROWS[] = {
    {"", Load},  // every name
};

// ---- delete (51): every delete answers 1, also for an empty slot

template <int (*DELETE)(cScene*, int)>
int DeleteAt(cCommandContext* c) {
    c->result = DELETE(c->scene, CommandInt(c->a[0]));
    return 0;
}

template <int (*DELETE)(cScene*)>
int DeleteSingle(cCommandContext* c) {
    c->result = DELETE(c->scene);
    return 0;
}

// The queue owner stays: this command runs inside its drain.
int DeleteAll(cCommandContext* c) {
    ClearScene(c->scene);
    c->result = 1;
    return 0;
}

const cKeyword DELETE_ROWS[] = {
    {"cObject", DeleteAt<DeleteObject>},
    {"cShadow", DeleteAt<DeleteShadow>},
    {"cBlur", DeleteSingle<DeleteBlur>},
    {"cGlow", DeleteSingle<DeleteGlow>},
    {"cBloom", DeleteSingle<DeleteBloom>},
    {"cCSG", DeleteAt<DeleteCSG>},
    {"cLight", DeleteAt<DeleteLight>},
    {"cFlare", DeleteAt<DeleteFlare>},
    {"cWater", DeleteAt<DeleteWater>},
    {"cFluide", DeleteAt<DeleteFluid>},
    {"cTexgfx", DeleteAt<DeleteTexgfx>},
    {"cParticle", DeleteAt<DeleteParticleSystem>},
    {"cSkybox", DeleteSingle<DeleteSkybox>},
    {"cDeform", DeleteAt<DeleteDeformer>},
    {"cFramer", DeleteAt<DeleteFramer>},
    {"cRadio", DeleteSingle<DeleteRadio>},
    {"all", DeleteAll},
};

// ---- new (52): create, then store the first number into one field

int NewFramer(cCommandContext* c) {
    c->result = CreateFramer(c->scene);
    if (c->result >= 0) c->scene->framers[c->result]->object = CommandInt(c->a[0]);
    return 0;
}

int NewDeformer(cCommandContext* c) {
    c->result = CreateDeformer(c->scene);
    if (c->result >= 0) c->scene->deforms[c->result]->object = CommandShort(c->a[0]);
    return 0;
}

int NewParticleSystem(cCommandContext* c) {
    c->result = CreateParticleSystem(c->scene);
    if (c->result >= 0) c->scene->particles[c->result]->object = CommandInt(c->a[0]);
    return 0;
}

int NewLight(cCommandContext* c) {
    c->result = CreateLight(c->scene);
    if (c->result >= 0) AttachLight(c->scene->lights[c->result], CommandInt(c->a[0]));
    return 0;
}

int NewFlare(cCommandContext* c) {
    c->result = CreateFlare(c->scene);
    if (c->result >= 0) c->scene->flares[c->result]->object = CommandInt(c->a[0]);
    return 0;
}

// Attached to surface 0 of the object, as "defobj" would.
int NewWater(cCommandContext* c) {
    c->result = CreateWater(c->scene);
    if (c->result >= 0) AttachWater(c->scene->waters[c->result], CommandInt(c->a[0]), 0);
    return 0;
}

template <int (*CREATE)(cScene*)>
int NewSingle(cCommandContext* c) {
    c->result = CREATE(c->scene);
    return 0;
}

int NewShadow(cCommandContext* c) {
    c->result = CreateShadow(c->scene, CommandInt(c->a[0]), CommandShort(c->a[1]));
    return 0;
}

int NewCSG(cCommandContext* c) {
    c->result = CreateCSG(c->scene, CommandShort(c->a[0]), CommandInt(c->a[1]));
    return 0;
}

// The registry attaches it to surface 0 of the object at creation.
int NewFluid(cCommandContext* c) {
    c->result = CreateFluid(c->scene, CommandInt(c->a[0]));
    return 0;
}

// The object is the low 8 bits of the number.
int NewTexgfx(cCommandContext* c) {
    c->result = CreateTexgfx(c->scene);
    if (c->result >= 0) {
        const uint32_t bits = static_cast<uint32_t>(CommandInt(c->a[0]));
        c->scene->texgfxs[c->result]->object = static_cast<int32_t>(bits & 0xFFu);
    }
    return 0;
}

// "cRad" is tried last and also matches "cRadio".
const cKeyword NEW_ROWS[] = {
    {"cFramer", NewFramer},
    {"cDeform", NewDeformer},
    {"cParticle", NewParticleSystem},
    {"cLight", NewLight},
    {"cFlare", NewFlare},
    {"cWater", NewWater},
    {"cBloom", NewSingle<CreateBloom>},
    {"cGlow", NewSingle<CreateGlow>},
    {"cBlur", NewSingle<CreateBlur>},
    {"cShadow", NewShadow},
    {"cCSG", NewCSG},
    {"cFluide", NewFluid},
    {"cTexgfx", NewTexgfx},
    {"cSkybox", NewSingle<CreateSkybox>},
    {"cRad", NewSingle<CreateRadio>},
};

// ---- status (53): an index outside the table, an empty slot or an absent
// single record answers 0

// The record of slot int(a0) of a scene table, or null.
template <auto SLOTS, int CAPACITY>
auto* RecordAt(const cCommandContext* c) {
    const int32_t i = CommandInt(c->a[0]);
    auto* slots = c->scene->*SLOTS;
    return i >= 0 && i < CAPACITY ? slots[i] : nullptr;
}

template <auto SLOTS, int CAPACITY, auto FLAG>
int TableFlag(cCommandContext* c) {
    const auto* record = RecordAt<SLOTS, CAPACITY>(c);
    c->result = record ? record->*FLAG : 0;
    return 0;
}

template <auto SLOT, auto FLAG>
int SingleFlag(cCommandContext* c) {
    const auto* record = c->scene->*SLOT;
    c->result = record ? record->*FLAG : 0;
    return 0;
}

// Stored values: an object's z is the negation of the one its commands give.
template <auto FIELD, int AXIS>
int ObjectCoordinate(cCommandContext* c) {
    const cObject* object = RecordAt<&cScene::objects, MAX_SLOTS>(c);
    c->result = object ? CommandInt((object->*FIELD)[AXIS]) : 0;
    return 0;
}

template <auto FIELD, int AXIS>
int CameraCoordinate(cCommandContext* c) {
    c->result = CommandInt((c->scene->*FIELD)[AXIS]);
    return 0;
}

int KeyState(cCommandContext* c) {
    c->result = CommandInt(c->a[0]) == c->scene->mouseButton ? 1 : 0;
    return 0;
}

int Selection(cCommandContext* c) {
    c->result = PickCentreObject();
    return 0;
}

// The status keyword of texture graphics is spelled "cTextgfx".
const cKeyword STATUS_ROWS[] = {
    {"cFramer", TableFlag<&cScene::framers, MAX_SLOTS, &cFramer::active>},
    {"cDeform", TableFlag<&cScene::deforms, MAX_SLOTS, &cDeform::active>},
    {"cParticle", TableFlag<&cScene::particles, MAX_SLOTS, &cParticle::active>},
    {"cLight", TableFlag<&cScene::lights, MAX_LIGHTS, &cLight::enabled>},
    {"cFlare", TableFlag<&cScene::flares, MAX_SLOTS, &cFlare::active>},
    {"cWater", TableFlag<&cScene::waters, MAX_SLOTS, &cWater::active>},
    {"cFluide", TableFlag<&cScene::fluids, MAX_SLOTS, &cFluide::active>},
    {"cBloom", SingleFlag<&cScene::bloom, &cBloom::active>},
    {"cGlow", SingleFlag<&cScene::glow, &cGlow::active>},
    {"cBlur", SingleFlag<&cScene::blur, &cBlur::active>},
    {"cShadow", TableFlag<&cScene::shadows, MAX_SLOTS, &cShadow::active>},
    {"cCSG", TableFlag<&cScene::csgs, MAX_SLOTS, &cCSG::applied>},
    {"cTextgfx", TableFlag<&cScene::texgfxs, MAX_SLOTS, &cTexgfx::active>},
    {"cSkybox", SingleFlag<&cScene::skybox, &cSkybox::active>},
    {"cObject", TableFlag<&cScene::objects, MAX_SLOTS, &cObject::active>},
    {"cObjPX", ObjectCoordinate<&cObject::position, 0>},
    {"cObjPY", ObjectCoordinate<&cObject::position, 1>},
    {"cObjPZ", ObjectCoordinate<&cObject::position, 2>},
    {"cObjRX", ObjectCoordinate<&cObject::rotation, 0>},
    {"cObjRY", ObjectCoordinate<&cObject::rotation, 1>},
    {"cObjRZ", ObjectCoordinate<&cObject::rotation, 2>},
    {"cCamPX", CameraCoordinate<&cScene::cameraPosition, 0>},
    {"cCamPY", CameraCoordinate<&cScene::cameraPosition, 1>},
    {"cCamPZ", CameraCoordinate<&cScene::cameraPosition, 2>},
    {"cCamRX", CameraCoordinate<&cScene::cameraRotation, 0>},
    {"cCamRY", CameraCoordinate<&cScene::cameraRotation, 1>},
    {"cCamRZ", CameraCoordinate<&cScene::cameraRotation, 2>},
    {"keystate", KeyState},
    {"selection", Selection},
};

}  // namespace

const cKeywordTable LOAD_COMMANDS = KeywordTable(LOAD_ROWS);
const cKeywordTable DELETE_COMMANDS = KeywordTable(DELETE_ROWS);
const cKeywordTable NEW_COMMANDS = KeywordTable(NEW_ROWS);
const cKeywordTable STATUS_COMMANDS = KeywordTable(STATUS_ROWS);
