// The slot registry: lowest free index, counts, full tables, single slots,
// the defaults each kind is created with, and destroy all.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "assets/model.h"
#include "core/script.h"
#include "effects/flare.h"
#include "effects/fluid.h"
#include "effects/particle.h"
#include "effects/post_effects.h"
#include "effects/shadow.h"
#include "effects/skybox.h"
#include "effects/texgfx.h"
#include "effects/water.h"
#include "engine_fixture.h"
#include "lightmap/radiosity.h"
#include "core/csg.h"
#include "core/deform.h"
#include "core/framer.h"
#include "scene/light.h"
#include "scene/object.h"
#include "registry/registry.h"
#include "scene_test_util.h"

namespace {

// One kind with a table, seen through its create and delete operations.
struct TableKind {
    // Passed to SCOPED_TRACE by the tests that loop over all kinds, so a failed check says which
    // table it came from.
    const char* name;
    // Answers the slot index that was taken, or -1 when the table is full.
    std::function<int(cScene*)> create;
    // Answers 1 even when the index is empty or outside the table, so the result does not tell
    // whether anything was deleted.
    std::function<int(cScene*, int)> remove;
    // One past the highest occupied slot, not the number of live elements: slots 0 and 2 in use
    // give 3.
    std::function<int32_t(cScene*)> count;
    // Reads the pointer array directly with no range check, so the index must lie between 0 and
    // capacity - 1.
    std::function<bool(cScene*, int)> occupied;
    int capacity;
};

// Creators that need more than the scene are wrapped in lambdas with fixed arguments so that they
// fit the common signature. The shadow and CSG entries name objects 0 and 1, which a bare scene
// does not hold, so those creators have to accept indexes of empty object slots.
std::vector<TableKind> Kinds() {
    return {
        {"Object", [](cScene* s) { return CreateObject(s, nullptr); }, DeleteObject,
         [](cScene* s) { return s->objectCount; }, [](cScene* s, int i) { return s->objects[i] != nullptr; },
         MAX_SLOTS},
        {"Shadow", [](cScene* s) { return CreateShadow(s, 0, -1); }, DeleteShadow,
         [](cScene* s) { return s->shadowCount; }, [](cScene* s, int i) { return s->shadows[i] != nullptr; },
         MAX_SLOTS},
        {"Flare", CreateFlare, DeleteFlare, [](cScene* s) { return s->flareCount; },
         [](cScene* s, int i) { return s->flares[i] != nullptr; }, MAX_SLOTS},
        {"CSG", [](cScene* s) { return CreateCSG(s, 0, 1); }, DeleteCSG,
         [](cScene* s) { return s->csgCount; }, [](cScene* s, int i) { return s->csgs[i] != nullptr; },
         MAX_SLOTS},
        {"Light", CreateLight, DeleteLight, [](cScene* s) { return s->lightCount; },
         [](cScene* s, int i) { return s->lights[i] != nullptr; }, MAX_LIGHTS},
        {"Water", CreateWater, DeleteWater, [](cScene* s) { return s->waterCount; },
         [](cScene* s, int i) { return s->waters[i] != nullptr; }, MAX_SLOTS},
        {"Fluid", [](cScene* s) { return CreateFluid(s, 0); }, DeleteFluid,
         [](cScene* s) { return s->fluidCount; }, [](cScene* s, int i) { return s->fluids[i] != nullptr; },
         MAX_SLOTS},
        {"Texgfx", CreateTexgfx, DeleteTexgfx, [](cScene* s) { return s->texgfxCount; },
         [](cScene* s, int i) { return s->texgfxs[i] != nullptr; }, MAX_SLOTS},
        {"Particle", CreateParticleSystem, DeleteParticleSystem, [](cScene* s) { return s->particleCount; },
         [](cScene* s, int i) { return s->particles[i] != nullptr; }, MAX_SLOTS},
        {"Deformer", CreateDeformer, DeleteDeformer, [](cScene* s) { return s->deformCount; },
         [](cScene* s, int i) { return s->deforms[i] != nullptr; }, MAX_SLOTS},
        {"Framer", CreateFramer, DeleteFramer, [](cScene* s) { return s->framerCount; },
         [](cScene* s, int i) { return s->framers[i] != nullptr; }, MAX_SLOTS},
    };
}

// Slots 0, 1 and 2 are filled and 1 is freed. The next create has to search from the bottom and
// find 1 instead of appending at 3.
TEST(RegistryTables, LowestFreeIndexIsReusedAndTheCountStays) {
    for (const TableKind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        // A new scene for each kind keeps the expected indexes starting at 0.
        BareScene bare;
        cScene* s = bare.scene;
        EXPECT_EQ(kind.create(s), 0);
        EXPECT_EQ(kind.create(s), 1);
        EXPECT_EQ(kind.create(s), 2);
        EXPECT_EQ(kind.count(s), 3);
        EXPECT_EQ(kind.remove(s, 1), 1);
        EXPECT_FALSE(kind.occupied(s, 1));
        // Slot 2 is still occupied, so freeing a slot below it leaves the count at 3.
        EXPECT_EQ(kind.count(s), 3);
        EXPECT_EQ(kind.create(s), 1);
        EXPECT_EQ(kind.count(s), 3);
    }
}

// A delete lowers the count past trailing empty slots. Loops that run up to the count must
// therefore still skip null entries in between, and the count alone cannot show that a table is
// empty.
TEST(RegistryTables, CountFollowsTheHighestOccupiedSlot) {
    for (const TableKind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        BareScene bare;
        cScene* s = bare.scene;
        // Asserted, because the deletes below are worked out from slots 0 to 4 being filled in
        // this order.
        for (int i = 0; i < 5; ++i) ASSERT_EQ(kind.create(s), i);
        kind.remove(s, 4);
        EXPECT_EQ(kind.count(s), 4);
        // Leaves a hole below slot 3, so the count cannot move yet.
        kind.remove(s, 2);
        EXPECT_EQ(kind.count(s), 4);
        // Slot 2 is already empty, so the count drops by two at once, from 4 to 2, with slot 1 now
        // the highest in use.
        kind.remove(s, 3);
        EXPECT_EQ(kind.count(s), 2);
        kind.remove(s, 0);
        EXPECT_EQ(kind.count(s), 2);
        kind.remove(s, 1);  // the last one: the count keeps its value
        EXPECT_EQ(kind.count(s), 2);
        // The table is empty while the count is still 2. The search ignores the count and takes
        // slot 0, and the count is not pulled down to 1.
        EXPECT_EQ(kind.create(s), 0);
        EXPECT_EQ(kind.count(s), 2);
    }
}

TEST(RegistryTables, DeletingAnEmptyOrOutsideSlotChangesNothing) {
    for (const TableKind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        BareScene bare;
        cScene* s = bare.scene;
        kind.create(s);
        kind.create(s);
        // The four indexes are below the table, inside it but empty, the first one past its end,
        // and far outside. For lights the third is 8.
        for (int index : {-1, 5, kind.capacity, 100000}) EXPECT_EQ(kind.remove(s, index), 1);
        EXPECT_TRUE(kind.occupied(s, 0));
        EXPECT_TRUE(kind.occupied(s, 1));
        EXPECT_EQ(kind.count(s), 2);
    }
}

// The ninth light and the thousandth element of every other kind.
TEST(RegistryTables, FullTableAnswersMinusOne) {
    // Filling goes through the create call up to the real capacity, so this also checks that
    // indexes come out in unbroken order to the last slot.
    for (const TableKind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        BareScene bare;
        cScene* s = bare.scene;
        for (int i = 0; i < kind.capacity; ++i) ASSERT_EQ(kind.create(s), i);
        // A failed create must leave the table and its count as they were, which the next check
        // confirms.
        EXPECT_EQ(kind.create(s), -1);
        EXPECT_EQ(kind.count(s), kind.capacity);
        // Index 7 exists in every kind. It is the last slot of the eight lights, where the count
        // falls to 7 and rises again, and a hole in the middle of the larger tables.
        kind.remove(s, 7);
        EXPECT_EQ(kind.create(s), 7);
    }
}

// Kinds with a single slot answer 1 or 0 for success instead of an index, so 0 here means that the
// slot was taken, not that slot 0 was used.
TEST(RegistrySingleSlots, SecondCreateAnswersZeroAndKeepsTheFirst) {
    BareScene bare;
    cScene* s = bare.scene;
    EXPECT_EQ(CreateSkybox(s), 1);
    cSkybox* skybox = s->skybox;
    EXPECT_EQ(CreateSkybox(s), 0);
    // Comparing the pointer shows that the refused create neither freed nor replaced the existing
    // record.
    EXPECT_EQ(s->skybox, skybox);
    EXPECT_EQ(CreateBlur(s), 1);
    EXPECT_EQ(CreateBlur(s), 0);
    EXPECT_EQ(CreateGlow(s), 1);
    EXPECT_EQ(CreateGlow(s), 0);
    EXPECT_EQ(CreateBloom(s), 1);
    EXPECT_EQ(CreateBloom(s), 0);
    EXPECT_EQ(DeleteSkybox(s), 1);
    EXPECT_EQ(s->skybox, nullptr);
    EXPECT_EQ(DeleteSkybox(s), 1);  // empty: still 1
    EXPECT_EQ(CreateSkybox(s), 1);
    // Blur, glow and bloom are freed by the first call and find an empty slot on the second. No
    // radiosity record was created in this test, so both DeleteRadio calls meet an empty slot.
    for (auto remove : {DeleteBlur, DeleteGlow, DeleteBloom, DeleteRadio}) {
        EXPECT_EQ(remove(s), 1);
        EXPECT_EQ(remove(s), 1);
    }
    EXPECT_EQ(s->blur, nullptr);
    EXPECT_EQ(s->glow, nullptr);
    EXPECT_EQ(s->bloom, nullptr);
}

// Unlike the skybox and the post effects, a second CreateRadio succeeds: it drops the old record
// and starts over from the defaults. Pointers to the old record must not be kept across the call.
TEST(RegistrySingleSlots, RadiosityIsReplacedByAFreshRecord) {
    BareScene bare;
    cScene* s = bare.scene;
    EXPECT_EQ(CreateRadio(s), 1);
    // Set away from the default of 4, so a record that was merely kept would fail the check
    // further down.
    s->radio->lightPower = 9.0f;
    // The buffer is handed over to the record and not freed by the test. The replacing record must
    // start with a null readBack and not inherit this pointer.
    s->radio->readBack = static_cast<uint8_t*>(std::malloc(16));
    EXPECT_EQ(CreateRadio(s), 1);
    ASSERT_NE(s->radio, nullptr);
    EXPECT_FLOAT_EQ(s->radio->lightPower, 4.0f);
    EXPECT_EQ(s->radio->readBack, nullptr);
    // The lock belongs to creation: it has to exist before anything else uses the record.
    EXPECT_NE(s->radio->lock, nullptr);
}

TEST(RegistryDefaults, EachKindStartsWithItsDefaults) {
    BareScene bare;
    cScene* s = bare.scene;
    // Kinds with a timer add 10 to this clock when they are created, which gives the 5010 expected
    // in several places below.
    s->frameClock = 5000;
    s->farClip = 80000.0f;
    s->flareDepthTest = 1;
    s->drawMode = 1;

    // The index returned by create is used directly as a subscript here and below. That holds only
    // because every table has room; a full table would give -1.
    cObject* object = s->objects[CreateObject(s, nullptr)];
    EXPECT_EQ(object->drawMode, 1);
    EXPECT_EQ(object->active, 0);
    EXPECT_EQ(object->scene, s);

    cShadow* shadow = s->shadows[CreateShadow(s, 3, 65535)];  // 16-bit -1: the same object
    EXPECT_EQ(shadow->transformObject, 3);
    EXPECT_EQ(shadow->geometryObject, 3);
    EXPECT_EQ(shadow->extrude, 100);
    EXPECT_FLOAT_EQ(shadow->color[3], 0.6f);
    // An explicit second index is kept, so the transform comes from object 3 and the geometry from
    // object 5.
    EXPECT_EQ(s->shadows[CreateShadow(s, 3, 5)]->geometryObject, 5);

    cFlare* flare = s->flares[CreateFlare(s)];
    EXPECT_EQ(flare->occlusion, 2);
    EXPECT_EQ(flare->object, -1);
    EXPECT_EQ(flare->nextFrameTime, 5010);
    EXPECT_EQ(flare->segments, 6);
    EXPECT_EQ(flare->fadeStep, 25);
    // The scene switch is read when a flare is created: with it on, occlusion starts at 2, and
    // with it off at 1.
    s->flareDepthTest = 0;
    EXPECT_EQ(s->flares[CreateFlare(s)]->occlusion, 1);

    cCSG* csg = s->csgs[CreateCSG(s, 70000, 2)];  // first object cut to 16 bits with sign
    // 70000 - 65536 = 4464, so the pairing refers to object 4464 and not to the number passed in.
    EXPECT_EQ(csg->first, static_cast<int16_t>(70000));
    EXPECT_EQ(csg->second, 2);
    EXPECT_EQ(csg->opmode, 1);
    EXPECT_EQ(csg->applied, 0);

    cWater* water = s->waters[CreateWater(s)];
    EXPECT_EQ(water->side, 16);
    EXPECT_EQ(water->dropX, -1);
    EXPECT_FLOAT_EQ(water->waveHeight, 30.0f);
    EXPECT_EQ(water->nextDropTime, 5010);
    // A new water has its side length but no velocity buffer yet, so code that runs on a fresh
    // record must expect null here.
    EXPECT_EQ(water->velocity, nullptr);

    cFluide* fluid = s->fluids[CreateFluid(s, 0)];
    EXPECT_EQ(fluid->sourcesOn, 1);
    EXPECT_EQ(fluid->duration, 2000);
    EXPECT_FLOAT_EQ(fluid->wavetime, 0.004f);

    cTexgfx* texgfx = s->texgfxs[CreateTexgfx(s)];
    EXPECT_EQ(texgfx->renderFov, -1);
    EXPECT_EQ(texgfx->nextRenderTime, 5010);
    EXPECT_EQ(texgfx->frameDelay, 10);

    cParticle* particle = s->particles[CreateParticleSystem(s)];
    EXPECT_EQ(particle->count, 50);
    EXPECT_EQ(particle->life, 20);
    EXPECT_FLOAT_EQ(particle->size, 10.0f);
    EXPECT_EQ(particle->object, -1);
    EXPECT_EQ(particle->nextTick, 5010);
    EXPECT_FLOAT_EQ(particle->endColor[3], 1.0f);

    cDeform* deform = s->deforms[CreateDeformer(s)];
    EXPECT_EQ(deform->nextStepTime, 5010);
    EXPECT_FLOAT_EQ(deform->frameSpeed, 0.25f);
    EXPECT_FLOAT_EQ(deform->colorStep[0], 1.0f);

    cFramer* framer = s->framers[CreateFramer(s)];
    // The framer starts at the clock itself, without the 10 that the other timers add, so its
    // first step is due at once.
    EXPECT_EQ(framer->nextStepTime, 5000);
    EXPECT_EQ(framer->object, -1);
    EXPECT_FLOAT_EQ(framer->positionTension, 0.7f);

    CreateSkybox(s);
    // Half of the far clip distance set above: 80000 / 2 = 40000.
    EXPECT_EQ(s->skybox->halfSize, 40000);
    CreateBlur(s);
    EXPECT_EQ(s->blur->frameTexture, -1);
    EXPECT_FLOAT_EQ(s->blur->scale[0], 1.0f);
    CreateGlow(s);
    EXPECT_EQ(s->glow->size, 512);
    CreateBloom(s);
    EXPECT_FLOAT_EQ(s->bloom->color[0], 0.5f);
    EXPECT_EQ(s->bloom->fullscreen, 0);
    // The two switches get different values before CreateRadio copies the scene's settings, so
    // entries 0 and 5 of savedSwitches can be told apart.
    s->bumpMaps = 0;
    s->normalMaps = 1;
    CreateRadio(s);
    EXPECT_EQ(s->radio->lightmapSize, 256);
    EXPECT_EQ(s->radio->viewAngle, 120);
    EXPECT_EQ(s->radio->savedSwitches[0], 0);
    EXPECT_EQ(s->radio->savedSwitches[5], 1);
    // Objects made during a lightmap run take its settings.
    s->radio->viewAngle = 90;
    // Neither this value nor the angle of 90 is what a new record holds by chance: the angle
    // starts at 120, so finding 90 in the object shows that it was read from the live record.
    s->radio->subdivision = 3;
    cObject* later = s->objects[CreateObject(s, nullptr)];
    EXPECT_EQ(later->lightmapAngle, 90);
    EXPECT_EQ(later->polygonDivision, 3);
}

TEST(RegistryCsg, DeleteClearsTheMarksOfBothObjects) {
    BareScene bare;
    cScene* s = bare.scene;
    CreateObject(s, nullptr);
    CreateObject(s, nullptr);
    const int pairing = CreateCSG(s, 0, 1);
    // The marks are set by hand, so the zeros checked later can only come from DeleteCSG following
    // the pairing to both of its objects.
    s->objects[0]->csgMark = 1;
    s->objects[1]->csgMark = 1;
    DeleteCSG(s, pairing);
    EXPECT_EQ(s->objects[0]->csgMark, 0);
    EXPECT_EQ(s->objects[1]->csgMark, 0);
    // A pairing naming empty or outside slots deletes cleanly.
    DeleteCSG(s, CreateCSG(s, 500, -3));
    // The first pairing had been deleted, so the second one took slot 0 again and this checks that
    // it is gone too.
    EXPECT_EQ(s->csgs[0], nullptr);
}

// Takes the place of the real close function. The handle is the address of an int, which goes up
// by one for each call.
void CloseCounter(void* handle) { ++*static_cast<int*>(handle); }

TEST(RegistryDeleteAll, EmptiesEveryTableAndZeroesEveryCount) {
    BareScene bare;
    cScene* s = bare.scene;
    for (const TableKind& kind : Kinds()) {
        for (int i = 0; i < 4; ++i) kind.create(s);
        // Empties the first slot of each table. A sweep that stopped at the first null entry would
        // leave slots 1 to 3 behind.
        kind.remove(s, 0);  // counts stay at 4
    }
    CreateSkybox(s);
    CreateBlur(s);
    CreateGlow(s);
    CreateBloom(s);
    CreateRadio(s);
    // Lives on the stack and is reached through the script's handle, so it has to outlast the
    // DeleteAllAndQueue call that closes the script.
    int closed = 0;
    // Ownership passes to the scene: DeleteAllAndQueue is expected to close the handle once and
    // clear the pointer, and the test never deletes the script.
    s->script = new cScript();
    s->script->handle = &closed;
    s->script->closeHandle = CloseCounter;
    s->objects[3]->csgMark = 1;

    DeleteAllAndQueue(s);

    EXPECT_EQ(closed, 1);
    for (const TableKind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        EXPECT_EQ(kind.count(s), 0);
        // Walks the whole capacity and not the count, which is already 0 and would hide leftover
        // elements.
        for (int i = 0; i < kind.capacity; ++i) ASSERT_FALSE(kind.occupied(s, i)) << i;
    }
    EXPECT_EQ(s->unusedCount, 0);
    EXPECT_EQ(s->skybox, nullptr);
    EXPECT_EQ(s->blur, nullptr);
    EXPECT_EQ(s->glow, nullptr);
    EXPECT_EQ(s->bloom, nullptr);
    EXPECT_EQ(s->radio, nullptr);
    EXPECT_EQ(s->script, nullptr);
    EXPECT_EQ(s->sceneCubeMap, 0);
    // Also leaves one object behind, so the second sweep works on a scene that is empty except for
    // slot 0.
    EXPECT_EQ(CreateObject(s, nullptr), 0);
    DeleteAllAndQueue(s);  // twice is harmless
}

// Objects are read from OBJ models of the data folder.
class RegistryModels : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folder. The closing slash is needed because file names are appended directly.
        folder = testing::TempDir() + "registry_models_" + std::to_string(::getpid()) + "/";
        ::mkdir(folder.c_str(), 0755);
        std::snprintf(bare->dataFolder, sizeof(bare->dataFolder), "%s", folder.c_str());
        // A slanted quad of four vertices and two triangles. Its x range of -1.5 to 1.5 is
        // fractional on purpose for the check of the truncated box.
        Write("Box.obj", "v -1.5 -1 -1\nv 1.5 -1 -1\nv 1.5 1 1\nv -1.5 1 1\nf 1 2 3\nf 1 3 4\n");
    }
    void TearDown() override {
        // The file goes first because rmdir removes only an empty folder. A test that writes
        // another model has to remove it as well.
        std::remove((folder + "Box.obj").c_str());
        ::rmdir(folder.c_str());
    }
    void Write(const std::string& name, const std::string& text) {
        FILE* file = std::fopen((folder + name).c_str(), "wb");
        // A failed assertion leaves only this helper, not the test that called it.
        ASSERT_NE(file, nullptr);
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
    BareScene bare;
    std::string folder;
};

TEST_F(RegistryModels, ObjectIsReadAndPosedAtTheOrigin) {
    // The file is Box.obj and the name given is "box", so the lookup has to add the extension and
    // ignore case.
    const int index = CreateObject(bare.scene, "box");
    ASSERT_EQ(index, 0);
    cObject* object = bare->objects[index];
    EXPECT_STREQ(object->modelName, "box");
    ASSERT_EQ(object->surfaceCount, 1);
    EXPECT_EQ(object->surfaces[0].faceGroups[0].faceCount, 2);
    // A fresh object is marked as moved, which makes its first draw test it against the view.
    EXPECT_EQ(object->transformChanged, 1);
    EXPECT_EQ(object->active, 0);
    EXPECT_EQ(object->cubeMap, 0);
    EXPECT_FLOAT_EQ(object->localBox[BOX_MAXX_MAXY_MAXZ][0], 1.0f);  // 1.5 truncated
    // With no position or rotation the world box equals the local box in all 24 values.
    for (int c = 0; c < 8; ++c)
        for (int a = 0; a < 3; ++a) EXPECT_FLOAT_EQ(object->worldBox[c][a], object->localBox[c][a]);
    SetPosition(object, 0, 10, 0);
    // The top of the box is at 1 and the object moved up by 10. SetPosition has to refresh the
    // world box itself, since nothing is drawn here.
    EXPECT_FLOAT_EQ(object->worldBox[BOX_MAXX_MAXY_MAXZ][1], 11.0f);
}

// A valid index does not mean that a model was loaded. Callers that need geometry have to look at
// surfaceCount.
TEST_F(RegistryModels, MissingModelStillTakesTheSlot) {
    const int index = CreateObject(bare.scene, "nothing");
    ASSERT_EQ(index, 0);
    EXPECT_EQ(bare->objects[0]->surfaceCount, 0);
    EXPECT_EQ(bare->objectCount, 1);
}

// A real GL context: lights drive GL lights, objects can be built from
// the shipped models, textured and deleted.
class RegistryGlTest : public EngineTest {};

TEST_F(RegistryGlTest, LightsTakeGlLightsByTheCount) {
    for (int i = 0; i < MAX_LIGHTS; ++i) {
        ASSERT_EQ(CreateLight(scene), i);
        EXPECT_EQ(scene->lights[i]->glLight, GL_LIGHT0 + i);
        // A new light is off both in GL and in its record, and belongs to no object until one is
        // set.
        EXPECT_FALSE(glIsEnabled(GL_LIGHT0 + i));
        EXPECT_EQ(scene->lights[i]->enabled, 0);
        EXPECT_EQ(scene->lights[i]->object, -1);
    }
    EXPECT_EQ(CreateLight(scene), -1);
    // Each GL light got its record's defaults: white colours and the
    // positional (1, 1, 1, 1).
    const GLenum parameters[] = {GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_POSITION};
    for (int i = 0; i < MAX_LIGHTS; ++i) {
        for (GLenum parameter : parameters) {
            // Zeroed first, so a query that wrote nothing would fail the comparison with 1.
            float value[4] = {};
            glGetLightfv(GL_LIGHT0 + i, parameter, value);
            for (int c = 0; c < 4; ++c)
                EXPECT_FLOAT_EQ(value[c], 1.0f) << "light " << i << " parameter 0x" << std::hex
                                                << parameter << " component " << c;
        }
    }
    // GL's own default for this setting is 0, so reading 1 shows that the engine turned it on.
    float localViewer = 0.0f;
    glGetFloatv(GL_LIGHT_MODEL_LOCAL_VIEWER, &localViewer);
    EXPECT_FLOAT_EQ(localViewer, 1.0f);

    // Enabled directly in GL, so that the delete has something to switch off.
    glEnable(GL_LIGHT5);
    DeleteLight(scene, 5);
    EXPECT_FALSE(glIsEnabled(GL_LIGHT5));
    // Slots 6 and 7 are still in use, so the count stays at 8.
    EXPECT_EQ(scene->lightCount, 8);
}

TEST_F(RegistryGlTest, FreedLightSlotDrivesAGlLightOfItsOwn) {
    for (int i = 0; i < 3; ++i) CreateLight(scene);
    // The count stays at 3 with slot 1 free. A GL light chosen by the count would be GL_LIGHT3
    // here, and the light created next in slot 3 would share it; the slot index gives each its
    // own.
    DeleteLight(scene, 1);
    EXPECT_EQ(scene->lightCount, 3);
    ASSERT_EQ(CreateLight(scene), 1);
    EXPECT_EQ(scene->lights[1]->glLight, GL_LIGHT1);
    ASSERT_EQ(CreateLight(scene), 3);
    EXPECT_EQ(scene->lights[3]->glLight, GL_LIGHT3);

    // A full table with a slot freed in the middle: still eight distinct,
    // valid GL lights.
    for (int i = 4; i < 8; ++i) CreateLight(scene);
    // With the count still at 8, numbering by the count would ask for GL_LIGHT0 + 8, one beyond
    // the eight lights that GL guarantees.
    DeleteLight(scene, 5);
    ASSERT_EQ(CreateLight(scene), 5);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(scene->lights[i]->glLight, GL_LIGHT0 + i);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RegistryGlTest, ShippedCubeIsPosedScaledColouredTexturedAndDeleted) {
    const int index = CreateObject(scene, "cube");
    ASSERT_GE(index, 0);
    cObject* cube = scene->objects[index];
    ASSERT_GT(cube->surfaceCount, 0);
    // Read before scaling, because ScaleGeometry rewrites the local box.
    const float half = cube->localBox[BOX_MAXX_MAXY_MAXZ][0];
    EXPECT_GT(half, 0.0f);
    SetPosition(cube, 5, 6, 7);
    SetRotation(cube, 0, 0, 90);
    ScaleGeometry(cube, 0.5f);
    // The box is cut to whole numbers after scaling: a half size of 25 would become 12.5 and be
    // stored as 12.
    EXPECT_FLOAT_EQ(cube->localBox[BOX_MAXX_MAXY_MAXZ][0], std::trunc(half * 0.5f));
    SetColor(cube, 1, 0, 0, 1);
    const int16_t plain = 200;  // an in-use table entry stands for a loaded texture
    scene->textures[plain].inUse = 1;
    SetTexture(cube, plain, 0);
    EXPECT_EQ(cube->surfaces[0].faceGroups[0].baseTexture, plain);
    // Max corner (h, h, h) turned 90 degrees about z lands at (-h, h, h), moved by the position.
    const float h = cube->localBox[BOX_MAXX_MAXY_MAXZ][0];
    EXPECT_NEAR(cube->worldBox[BOX_MAXX_MAXY_MAXZ][0], 5 - h, 1e-3f);
    EXPECT_NEAR(cube->worldBox[BOX_MAXX_MAXY_MAXZ][1], 6 + h, 1e-3f);
    EXPECT_NEAR(cube->worldBox[BOX_MAXX_MAXY_MAXZ][2], 7 + h, 1e-3f);
    EXPECT_EQ(DeleteObject(scene, index), 1);
    EXPECT_EQ(scene->objects[index], nullptr);
}

TEST_F(RegistryGlTest, ModelCubeMapIsFreedWithItsObject) {
    // Counts the entries in use over the whole texture table, so a leaked texture shows up
    // whichever slot it took.
    auto texturesInUse = [this] {
        int used = 0;
        for (const cTextureEntry& entry : scene->textures) used += entry.inUse ? 1 : 0;
        return used;
    };
    // Each load makes the model's cube map afresh (its other textures are
    // found again by name); a delete must give the cube map back, or the
    // table fills after a few hundred loads.
    int settled = -1;
    for (int round = 0; round < 3; ++round) {
        const int index = CreateObject(scene, "fxshiny");
        ASSERT_GE(index, 0);
        cObject* object = scene->objects[index];
        ASSERT_GT(object->cubeMap, 0);
        EXPECT_TRUE(scene->textures[object->cubeMap].inUse);
        const int loaded = texturesInUse();
        // Loading the model again over the object replaces its cube map.
        ASSERT_EQ(LoadModel(object, "fxshiny"), 1);
        // The second load must free the old cube map when it makes the new one; otherwise the
        // count would be one higher.
        EXPECT_EQ(texturesInUse(), loaded);
        EXPECT_EQ(DeleteObject(scene, index), 1);
        // Just the cube map is given back. The model's other textures stay in the table for the
        // next load to find by name.
        EXPECT_EQ(texturesInUse(), loaded - 1);
        // The first round fixes the level that the later rounds have to return to; a leak would
        // raise it by at least one each time.
        if (settled < 0) settled = texturesInUse();
        EXPECT_EQ(texturesInUse(), settled);
    }
}

}  // namespace
