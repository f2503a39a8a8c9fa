// The dispatcher's keyword tables through ExecuteCommand with a real GL
// context: substring order, the element check, categories without
// commands, the scene, object and light rows, load, new, delete and status,
// and records with hostile numbers and names.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "assets/asset_name.h"
#include "assets/texture.h"
#include "command/execute.h"
#include "command/keyword_table.h"
#include "core/csg.h"
#include "core/deform.h"
#include "core/flare.h"
#include "core/fluid.h"
#include "core/framer.h"
#include "core/particle.h"
#include "core/post_effects.h"
#include "core/radio.h"
#include "core/script.h"
#include "core/shadow.h"
#include "core/skybox.h"
#include "core/texgfx.h"
#include "core/water.h"
#include "engine_fixture.h"
#include "gl/gl_state.h"
#include "platform/log.h"
#include "registry/registry.h"
#include "render_test_util.h"
#include "scene/camera.h"
#include "scene/light.h"
#include "texture_test_images.h"

namespace {

constexpr float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();
constexpr float INFINITE = std::numeric_limits<float>::infinity();

struct cOutcome {
    int status;
    int32_t result;
};

class CommandTables : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_FALSE(data.path().empty());
        std::snprintf(scene->dataFolder, sizeof scene->dataFolder, "%s", data.path().c_str());
        scene->stereo = 0;
    }

    // Commands run between frames, so GL must be back at rest after them.
    void TearDown() override {
        char what[128] = "";
        EXPECT_TRUE(CheckRestingGLState(what, sizeof what)) << what;
        while (glGetError() != GL_NO_ERROR) {
        }
        EngineTest::TearDown();
    }

    // The result starts at a value no command answers, so a command that
    // must answer 0 is seen to write it.
    cOutcome Run(int category, const char* name, float a0 = 0, float a1 = 0, float a2 = 0,
                 float a3 = 0, float a4 = 0) {
        int32_t result = 12345;
        const int status = ExecuteCommand(scene, static_cast<uint8_t>(category), name, a0, a1, a2,
                                          a3, a4, &result);
        return {status, result};
    }

    // An object with one quad surface of four vertices and texture
    // coordinates; its slot.
    int AddQuadObject() {
        cObject* object = render_test::AddQuad(scene, -50.0f, 10.0f);
        if (!object) return -1;
        for (int i = 0; i < MAX_SLOTS; ++i) {
            if (scene->objects[i] == object) return i;
        }
        return -1;
    }

    void WriteFile(const std::string& name, const std::string& text) {
        ASSERT_TRUE(WriteBytes(data.File(name), text.data(), text.size())) << name;
    }

    cTempDataFolder data;
    int closedHandles = 0;  // outlives the test body: shutdown closes the script's handle
};

void CountClose(void* handle) { ++*static_cast<int*>(handle); }

// ---- shared rules

TEST_F(CommandTables, FirstMatchingKeywordInTableOrderWins) {
    const int index = AddQuadObject();
    ASSERT_EQ(index, 0);
    cObject* object = scene->objects[0];
    const uint8_t texel[64 * 64 * 3] = {};
    const int texture = TextureFromPixels(scene, texel, 64, 64, GL_REPEAT);
    ASSERT_GT(texture, 0);
    cFaceGroup& group = object->surfaces[0].faceGroups[0];

    // "fogrange" is tried before "color".
    EXPECT_EQ(Run(0, "fograngecolor", 10, 20, 0.5f).status, 0);
    EXPECT_FLOAT_EQ(scene->fogStart, 10.0f);
    EXPECT_FLOAT_EQ(scene->fogEnd, 20.0f);
    EXPECT_NE(scene->clearColor[2], 0.5f);
    // Both colour rows set the clear colour, which is also the fog colour.
    EXPECT_EQ(Run(0, "fogcolor", 0.1f, 0.2f, 0.3f).status, 0);
    EXPECT_FLOAT_EQ(scene->clearColor[2], 0.3f);
    GLfloat fog[4];
    glGetFloatv(GL_FOG_COLOR, fog);
    EXPECT_FLOAT_EQ(fog[2], 0.3f);
    EXPECT_EQ(Run(0, "xcolor", 0.4f, 0.5f, 0.6f).status, 0);
    EXPECT_FLOAT_EQ(scene->clearColor[0], 0.4f);
    EXPECT_FLOAT_EQ(scene->clearColor[3], 0.0f);
    // An equal range switches fog off again.
    EXPECT_EQ(Run(0, "fogrange", 1, 1).status, 0);
    EXPECT_EQ(scene->fogOn, 0);

    // "texture" before "deftex": slot 1 (environment) is not used.
    EXPECT_EQ(Run(1, "deftexture", 0, static_cast<float>(texture), 1).status, 0);
    EXPECT_EQ(group.baseTexture, texture);
    EXPECT_EQ(group.environmentMap, 0);
    EXPECT_EQ(Run(1, "deftex", 0, static_cast<float>(texture), 1).status, 0);
    EXPECT_EQ(group.environmentMap, texture);
    // A keyword followed by further letters still runs.
    EXPECT_EQ(Run(1, "matcolrXYZ", 0, 0, 0, 0.25f).status, 0);
    EXPECT_FLOAT_EQ(group.diffuse[0], 0.25f);
    EXPECT_FLOAT_EQ(group.diffuse[1], 1.0f);
    // Matching is case-sensitive.
    EXPECT_EQ(Run(1, "ACTIVE", 0, 1).status, 1);

    // Status spells texture graphics "cTextgfx"; "cTexgfx" is no status.
    ASSERT_EQ(CreateTexgfx(scene), 0);
    scene->texgfxs[0]->active = 1;
    EXPECT_EQ(Run(53, "cTexgfx", 0).status, 1);
    const cOutcome status = Run(53, "cTextgfx", 0);
    EXPECT_EQ(status.status, 0);
    EXPECT_EQ(status.result, 1);
    // "cRad" is the last row of new and matches "cRadio".
    EXPECT_EQ(Run(52, "cRadio").result, 1);
    EXPECT_NE(scene->radio, nullptr);
}

TEST_F(CommandTables, ElementCheckComesBeforeAnyKeyword) {
    // Every kind with an index, on an empty scene, with indices that name
    // no element; then the single-record kinds while absent.
    const float indices[] = {0, -1, 999, 8, 1e9f, -1e9f, NOT_A_NUMBER, INFINITE};
    for (int category = 1; category <= 16; ++category) {
        for (float index : indices) {
            const cOutcome outcome = Run(category, "no such keyword", index, 1, 1, 1, 1);
            EXPECT_EQ(outcome.status, 0) << category << " " << index;
            EXPECT_EQ(outcome.result, 0) << category << " " << index;
        }
    }
    // Each kind's category addresses its own slots: an unknown name
    // succeeds while the kind's element is absent and fails once it exists,
    // also in the kinds that have no commands yet.
    struct cKindCategory {
        int category;
        int (*create)(cScene*);
    };
    const cKindCategory kinds[] = {
        {1, [](cScene* s) { return CreateObject(s, nullptr); }},
        {2, CreateTexgfx},
        {3, CreateWater},
        {4, CreateParticleSystem},
        {5, CreateFlare},
        {6, CreateLight},
        {7, CreateSkybox},
        {8, CreateFramer},
        {9, CreateDeformer},
        {10, CreateRadio},
        {11, CreateBloom},
        {12, CreateBlur},
        {13, [](cScene* s) { return CreateShadow(s, 0, -1); }},
        {14, [](cScene* s) { return CreateCSG(s, 0, 0); }},
        {15, [](cScene* s) { return CreateFluid(s, 0); }},
        {16, CreateGlow},
    };
    for (const cKindCategory& kind : kinds) {
        EXPECT_EQ(Run(kind.category, "no such keyword", 0).status, 0) << kind.category;
        kind.create(scene);
        EXPECT_EQ(Run(kind.category, "no such keyword", 0).status, 1) << kind.category;
    }

    // Lights have eight slots: index 8 is outside even when 0..7 are full.
    for (int i = 1; i < MAX_LIGHTS; ++i) ASSERT_EQ(CreateLight(scene), i);
    EXPECT_EQ(Run(6, "nonsense", 8).status, 0);
    EXPECT_EQ(Run(6, "nonsense", 7).status, 1);
}

// The rows naming kinds in delete, new and status are tried in the
// vocabulary's order: with a name holding two keywords the first row wins.
TEST(CommandTableOrder, KindRowsAreTriedInTheVocabularysOrder) {
    const struct {
        const cKeywordTable* table;
        std::vector<std::string> keywords;
    } tables[] = {
        {&DELETE_COMMANDS,
         {"cObject", "cShadow", "cBlur", "cGlow", "cBloom", "cCSG", "cLight", "cFlare", "cWater",
          "cFluide", "cTexgfx", "cParticle", "cSkybox", "cDeform", "cFramer", "cRadio", "all"}},
        {&NEW_COMMANDS,
         {"cFramer", "cDeform", "cParticle", "cLight", "cFlare", "cWater", "cBloom", "cGlow",
          "cBlur", "cShadow", "cCSG", "cFluide", "cTexgfx", "cSkybox", "cRad"}},
        {&STATUS_COMMANDS,
         {"cFramer", "cDeform", "cParticle", "cLight", "cFlare", "cWater", "cFluide", "cBloom",
          "cGlow", "cBlur", "cShadow", "cCSG", "cTextgfx", "cSkybox", "cObject", "cObjPX",
          "cObjPY", "cObjPZ", "cObjRX", "cObjRY", "cObjRZ", "cCamPX", "cCamPY", "cCamPZ",
          "cCamRX", "cCamRY", "cCamRZ", "keystate", "selection"}},
    };
    for (const auto& t : tables) {
        std::vector<std::string> keywords;
        for (int i = 0; i < t.table->count; ++i) {
            ASSERT_NE(t.table->rows[i].keyword, nullptr) << i;
            EXPECT_NE(t.table->rows[i].run, nullptr) << t.table->rows[i].keyword;
            keywords.push_back(t.table->rows[i].keyword);
        }
        EXPECT_EQ(keywords, t.keywords);
    }
}

TEST_F(CommandTables, CategoriesWithoutCommandsSucceedWithResultZero) {
    for (int category : {17, 20, 49, 54, 98, 100, 255}) {
        const cOutcome outcome = Run(category, "start", 1, 2, 3, 4, 5);
        EXPECT_EQ(outcome.status, 0) << category;
        EXPECT_EQ(outcome.result, 0) << category;
    }
    EXPECT_EQ(Run(0, "no such keyword").status, 1);
    // A null name or result is no record the queue sends, but is harmless.
    EXPECT_EQ(ExecuteCommand(scene, 0, nullptr, 0, 0, 0, 0, 0, nullptr), 1);
    EXPECT_EQ(ExecuteCommand(scene, 0, "stop", 0, 0, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(scene->running, 0);
    EXPECT_EQ(Run(0, "start").status, 0);
    EXPECT_EQ(scene->running, 1);
}

// ---- scene commands

TEST_F(CommandTables, DrawTruncatesWhileObjectFlagsTestTheFloat) {
    ASSERT_EQ(AddQuadObject(), 0);
    ASSERT_EQ(AddQuadObject(), 1);
    EXPECT_EQ(Run(0, "draw", 0.9f).status, 0);
    EXPECT_EQ(scene->drawMode, 1);
    EXPECT_EQ(scene->objects[0]->drawMode, 1);
    EXPECT_EQ(scene->objects[1]->drawMode, 1);
    EXPECT_EQ(Run(0, "draw", -1.0f).status, 0);
    EXPECT_EQ(scene->drawMode, 4);
    EXPECT_EQ(scene->objects[1]->drawMode, 4);

    // Object flags: 0.9 is not 0, -0.0 is.
    EXPECT_EQ(Run(1, "drawmode", 1, 0.0f).status, 0);
    EXPECT_EQ(scene->objects[1]->drawMode, 1);
    EXPECT_EQ(Run(1, "drawmode", 1, 0.9f).status, 0);
    EXPECT_EQ(scene->objects[1]->drawMode, 4);
    EXPECT_EQ(Run(1, "smooth", 1, -0.0f).status, 0);
    EXPECT_EQ(scene->objects[1]->smooth, 0);
    EXPECT_EQ(Run(1, "smooth", 1, NOT_A_NUMBER).status, 0);
    EXPECT_EQ(scene->objects[1]->smooth, 1);
    // "active" truncates first.
    EXPECT_EQ(Run(1, "active", 1, 0.9f).status, 0);
    EXPECT_EQ(scene->objects[1]->active, 0);
    EXPECT_EQ(scene->objects[0]->drawMode, 4);  // the index picks one object
}

TEST_F(CommandTables, SceneRowsReachTheirFields) {
    scene->fps = 50;
    scene->frameCount = 7;
    scene->frameInterval = 9;
    struct cCase {
        const char* name;
        float a0, a1;
        bool (*holds)(const cScene* s);
    };
    const cCase cases[] = {
        {"wantfps", 30, 0,
         [](const cScene* s) {
             return s->wantFps == 30 && s->fps == 0 && s->frameCount == 0 && s->frameInterval == 0;
         }},
        {"geometry", 3.7f, 0, [](const cScene* s) { return s->geometryMode == 3; }},
        {"transp", 0.25f, 0, [](const cScene* s) { return s->alphaThreshold == 0.25f; }},
        {"keybd", 0.5f, 0, [](const cScene* s) { return s->keyboardControl == 0; }},
        {"keybd", 2, 0, [](const cScene* s) { return s->keyboardControl == 1; }},
        {"speed", 3, 4, [](const cScene* s) { return s->moveSpeed == 3 && s->turnSpeed == 4; }},
        {"focus", -2.5f, 0, [](const cScene* s) { return s->focus == -2; }},
        {"collide", 7, 0, [](const cScene* s) { return s->collide == 1; }},
        {"fov", 0, 0, [](const cScene* s) { return s->fov == 60.0f; }},
        {"clip", 0.5f, 900, [](const cScene* s) { return s->nearClip == 1 && s->farClip == 900; }},
        {"camera", 2, 800,
         [](const cScene* s) { return s->nearClip == 2 && s->farClip == 800 && s->fov == 60; }},
        // Beyond 16 bits the size saturates rather than wrapping negative.
        {"size", 40000, 3e9f,
         [](const cScene* s) {
             return s->windowWidth == INT16_MAX && s->windowHeight == INT16_MAX;
         }},
        {"size", 300, 180,
         [](const cScene* s) { return s->windowWidth == 300 && s->windowHeight == 180; }},
        {"tfilter", 6, 0, [](const cScene* s) { return s->textureFilter == 6; }},
        {"stop", 0, 0, [](const cScene* s) { return s->running == 0; }},
    };
    for (const cCase& c : cases) {
        const cOutcome outcome = Run(0, c.name, c.a0, c.a1);
        EXPECT_EQ(outcome.status, 0) << c.name;
        EXPECT_EQ(outcome.result, 0) << c.name;
        EXPECT_TRUE(c.holds(scene)) << c.name << " " << c.a0;
    }

    // Camera setters store (-x, -y, z) and (-x, y, z); status reads them.
    EXPECT_EQ(Run(0, "position", 1.5f, 2.5f, 3.5f).status, 0);
    EXPECT_EQ(Run(0, "rotation", 10.9f, 20.9f, -30.9f).status, 0);
    const struct {
        const char* name;
        int32_t result;
    } camera[] = {{"cCamPX", -1},  {"cCamPY", -2}, {"cCamPZ", 3},
                  {"cCamRX", -10}, {"cCamRY", 20}, {"cCamRZ", -30}};
    for (const auto& c : camera) EXPECT_EQ(Run(53, c.name).result, c.result) << c.name;

    // Orbit at radius 0 only turns the camera.
    SetCameraPosition(0, 0, 0);
    EXPECT_EQ(Run(0, "setspin", 0, 30).status, 0);
    EXPECT_FLOAT_EQ(scene->spinAzimuth, 90.0f);
    EXPECT_NEAR(scene->cameraRotation[0], -30.0f, 1e-4);
    EXPECT_EQ(Run(0, "spincam", 10, 0).status, 0);
    EXPECT_FLOAT_EQ(scene->spinAzimuth, 100.0f);
    EXPECT_NEAR(scene->cameraRotation[1], -10.0f, 1e-4);
}

TEST_F(CommandTables, CleanupAndDeleteAllKeepTheQueueOwner) {
    for (const char* name : {"cleanup", "all"}) {
        SCOPED_TRACE(name);
        cScript* owner = scene->script;
        if (!owner) {
            owner = new cScript();
            owner->handle = &closedHandles;
            owner->closeHandle = CountClose;
            owner->enabled = 1;
            scene->script = owner;
        }
        ASSERT_EQ(AddQuadObject(), 0);
        ASSERT_EQ(CreateLight(scene), 0);
        ASSERT_EQ(CreateFlare(scene), 0);
        ASSERT_EQ(CreateSkybox(scene), 1);

        const cOutcome outcome = std::string(name) == "all" ? Run(51, name) : Run(0, name);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.result, std::string(name) == "all" ? 1 : 0);
        EXPECT_EQ(scene->script, owner);
        EXPECT_EQ(owner->enabled, 1);
        EXPECT_EQ(closedHandles, 0);
        EXPECT_EQ(scene->objects[0], nullptr);
        EXPECT_EQ(scene->lights[0], nullptr);
        EXPECT_EQ(scene->flares[0], nullptr);
        EXPECT_EQ(scene->skybox, nullptr);
        EXPECT_EQ(scene->objectCount, 0);
        EXPECT_EQ(scene->lightCount, 0);
    }
    // Shutdown still frees it: DeleteAllAndQueue is the clear plus the owner.
    DeleteAllAndQueue(scene);
    EXPECT_EQ(scene->script, nullptr);
    EXPECT_EQ(closedHandles, 1);
}

// ---- object commands

TEST_F(CommandTables, ObjectPoseStoresNegatedZAndStatusReadsIt) {
    ASSERT_EQ(AddQuadObject(), 0);
    cObject* object = scene->objects[0];
    EXPECT_EQ(Run(1, "position", 0, 0, 0, 2.7f).status, 0);
    EXPECT_FLOAT_EQ(object->position[2], -2.7f);
    EXPECT_FLOAT_EQ(object->matrix[14], -2.7f);  // rebuilt at once
    EXPECT_EQ(Run(53, "cObjPZ", 0).result, -2);
    EXPECT_EQ(Run(1, "rotation", 0, 10.5f, -20.5f, 30.5f).status, 0);
    EXPECT_EQ(Run(53, "cObjRX", 0).result, 10);
    EXPECT_EQ(Run(53, "cObjRY", 0).result, -20);
    EXPECT_EQ(Run(53, "cObjRZ", 0).result, -30);
    EXPECT_EQ(Run(1, "active", 0, 1).status, 0);
    EXPECT_EQ(Run(53, "cObject", 0).result, 1);
    // Empty or impossible slots answer 0.
    for (float index : {1.0f, -1.0f, 999.0f, 1e10f}) {
        EXPECT_EQ(Run(53, "cObjPZ", index).result, 0) << index;
        EXPECT_EQ(Run(53, "cObject", index).result, 0) << index;
    }

    // Program rows: "glsl" reads a1 and maps below -1 to -1.
    EXPECT_EQ(Run(1, "glsl", 0, -7).status, 0);
    EXPECT_EQ(object->glslProgram, -1);
    EXPECT_EQ(Run(1, "glsl", 0, 5).status, 0);
    EXPECT_EQ(object->glslProgram, 5);
    EXPECT_EQ(Run(1, "matrix", 0, 1, 2, 3, 4).status, 0);
    EXPECT_EQ(object->useScale, 1);
    EXPECT_FLOAT_EQ(object->scale[2], 4.0f);
    EXPECT_EQ(Run(1, "fixed", 0, 70000).status, 0);
    EXPECT_EQ(object->fixedMode, 4464);  // short(): the low 16 bits
}

TEST_F(CommandTables, VertexCommandsWriteOnlyVerticesThatExist) {
    ASSERT_EQ(AddQuadObject(), 0);
    cObject* object = scene->objects[0];
    const cSurface& surface = object->surfaces[0];
    ASSERT_EQ(surface.vertexCount, 4);
    const std::vector<float> before(surface.positions, surface.positions + 12);

    struct cCase {
        const char* name;
        float a1, a2, a3, a4;
        std::vector<int> written;  // vertex * 3 + axis
        float value;
    };
    const cCase cases[] = {
        {"vertex", 4, 7, 7, 7, {}, 7},
        {"vertex", -1, 7, 7, 7, {}, 7},
        {"vertex", 1e10f, 7, 7, 7, {}, 7},
        {"vertex", 3, 7, 7, 7, {9, 10, 11}, 7},
        {"x_value", -1, 5, 0, 0, {}, 5},
        {"y_value", 4, 5, 0, 0, {}, 5},
        {"z_value", 2, 5, 0, 0, {8}, 5},
        {"x_array", 5, 5, 1.5f, 0, {}, 1.5f},
        {"x_array", 2, 1, 1.5f, 0, {}, 1.5f},
        {"x_array", 0, 3, 1.5f, 0, {0, 3, 6}, 1.5f},
        {"y_array", -5, 2, 2.5f, 0, {1, 4}, 2.5f},
        {"z_array", 2, 1e10f, 3.5f, 0, {8, 11}, 3.5f},
        {"z_array", -INFINITE, INFINITE, 4.5f, 0, {2, 5, 8, 11}, 4.5f},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.a1) + " " + std::to_string(c.a2));
        std::copy(before.begin(), before.end(), surface.positions);
        object->transformChanged = 0;
        EXPECT_EQ(Run(1, c.name, 0, c.a1, c.a2, c.a3, c.a4).status, 0);
        for (int i = 0; i < 12; ++i) {
            const bool written =
                std::find(c.written.begin(), c.written.end(), i) != c.written.end();
            EXPECT_FLOAT_EQ(surface.positions[i], written ? c.value : before[i]) << i;
        }
        EXPECT_EQ(object->transformChanged, 0);
    }

    // An object without surfaces takes them all without effect.
    ASSERT_EQ(CreateObject(scene, nullptr), 1);
    for (const char* name : {"vertex", "x_value", "y_array"})
        EXPECT_EQ(Run(1, name, 1, 0, 3, 1).status, 0) << name;
}

// ---- lights

TEST_F(CommandTables, LightRowsDriveTheirGLLight) {
    const cOutcome created = Run(52, "cLight", -1);
    ASSERT_EQ(created.result, 0);
    cLight* light = scene->lights[0];
    EXPECT_EQ(light->object, -1);
    EXPECT_EQ(Run(6, "active", 0, 0.5f).status, 0);  // a flag, not truncated
    EXPECT_EQ(light->enabled, 1);
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    EXPECT_EQ(Run(53, "cLight", 0).result, 1);

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    EXPECT_EQ(Run(6, "position", 0, 10, 20, 30).status, 0);
    EXPECT_FLOAT_EQ(light->position[2], -30.0f);
    GLfloat sent[4];
    glGetLightfv(GL_LIGHT0, GL_POSITION, sent);
    EXPECT_FLOAT_EQ(sent[2], -30.0f);

    struct cCase {
        const char* name;
        GLenum parameter;
        float value;
    };
    const cCase cases[] = {
        {"diffuse", GL_DIFFUSE, 0.25f},          {"ambient", GL_AMBIENT, 0.5f},
        {"specular", GL_SPECULAR, 0.75f},        {"exponent", GL_SPOT_EXPONENT, 12.0f},
        {"cutoff", GL_SPOT_CUTOFF, 45.0f},       {"attenuation", GL_CONSTANT_ATTENUATION, 2.0f},
        {"direction", GL_SPOT_DIRECTION, -1.0f},
    };
    for (const cCase& c : cases) {
        EXPECT_EQ(Run(6, c.name, 0, c.value, c.value, c.value).status, 0) << c.name;
        GLfloat values[4] = {};
        glGetLightfv(GL_LIGHT0, c.parameter, values);
        EXPECT_FLOAT_EQ(values[0], c.value) << c.name;
    }
    EXPECT_EQ(Run(6, "object", 0, 3.9f).status, 0);
    EXPECT_EQ(light->object, 3);
    EXPECT_EQ(Run(6, "active", 0, 0).status, 0);
    EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
}

// ---- new, delete, status

TEST_F(CommandTables, NewLightNineTimesAnswersSlotsThenMinusOne) {
    for (int i = 0; i < MAX_LIGHTS; ++i) {
        const cOutcome outcome = Run(52, "cLight", 2);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.result, i);
        EXPECT_EQ(scene->lights[i]->object, 2);
    }
    const cOutcome full = Run(52, "cLight", 2);
    EXPECT_EQ(full.status, 0);
    EXPECT_EQ(full.result, -1);
}

TEST_F(CommandTables, NewStoresItsFieldAndDeleteAndStatusFollow) {
    // One row per kind: the keywords of new, delete and status, the first
    // number, what the new record holds, and how to switch its flag on.
    struct cKind {
        const char* made;
        const char* deleted;
        const char* status;
        float a0, a1;
        int32_t firstAnswer, secondAnswer;
        bool (*holds)(const cScene* s);  // the stored field of the new record
        void (*activate)(cScene* s);
        bool (*gone)(const cScene* s);
    };
    const cKind kinds[] = {
        {"cFramer", "cFramer", "cFramer", -1, 0, 0, 1,
         [](const cScene* s) { return s->framers[0]->object == -1; },
         [](cScene* s) { s->framers[0]->active = 1; },
         [](const cScene* s) { return !s->framers[0]; }},
        {"cDeform", "cDeform", "cDeform", 70000, 0, 0, 1,
         [](const cScene* s) { return s->deforms[0]->object == 4464; },
         [](cScene* s) { s->deforms[0]->active = 1; },
         [](const cScene* s) { return !s->deforms[0]; }},
        {"cParticle", "cParticle", "cParticle", 5.5f, 0, 0, 1,
         [](const cScene* s) { return s->particles[0]->object == 5; },
         [](cScene* s) { s->particles[0]->active = 1; },
         [](const cScene* s) { return !s->particles[0]; }},
        {"cFlare", "cFlare", "cFlare", 6, 0, 0, 1,
         [](const cScene* s) { return s->flares[0]->object == 6; },
         [](cScene* s) { s->flares[0]->active = 1; },
         [](const cScene* s) { return !s->flares[0]; }},
        {"cWater", "cWater", "cWater", 7, 0, 0, 1,
         // Object 7 is empty: the water attaches to nothing and stays unready.
         [](const cScene* s) { return s->waters[0]->ready == 0; },
         [](cScene* s) { s->waters[0]->active = 1; },
         [](const cScene* s) { return !s->waters[0]; }},
        {"cTexgfx", "cTexgfx", "cTextgfx", 300, 0, 0, 1,
         [](const cScene* s) { return s->texgfxs[0]->object == 44; },
         [](cScene* s) { s->texgfxs[0]->active = 1; },
         [](const cScene* s) { return !s->texgfxs[0]; }},
        {"cShadow", "cShadow", "cShadow", 3, -1, 0, 1,
         [](const cScene* s) {
             return s->shadows[0]->transformObject == 3 && s->shadows[0]->geometryObject == 3;
         },
         [](cScene* s) { s->shadows[0]->active = 1; },
         [](const cScene* s) { return !s->shadows[0]; }},
        {"cCSG", "cCSG", "cCSG", 70000, 9, 0, 1,
         [](const cScene* s) { return s->csgs[0]->first == 4464 && s->csgs[0]->second == 9; },
         [](cScene* s) { s->csgs[0]->applied = 1; }, [](const cScene* s) { return !s->csgs[0]; }},
        {"cFluide", "cFluide", "cFluide", 0, 0, 0, 1, [](const cScene*) { return true; },
         [](cScene* s) { s->fluids[0]->active = 1; },
         [](const cScene* s) { return !s->fluids[0]; }},
        {"cBloom", "cBloom", "cBloom", 0, 0, 1, 0, [](const cScene*) { return true; },
         [](cScene* s) { s->bloom->active = 1; }, [](const cScene* s) { return !s->bloom; }},
        {"cGlow", "cGlow", "cGlow", 0, 0, 1, 0, [](const cScene*) { return true; },
         [](cScene* s) { s->glow->active = 1; }, [](const cScene* s) { return !s->glow; }},
        {"cBlur", "cBlur", "cBlur", 0, 0, 1, 0, [](const cScene*) { return true; },
         [](cScene* s) { s->blur->active = 1; }, [](const cScene* s) { return !s->blur; }},
        {"cSkybox", "cSkybox", "cSkybox", 0, 0, 1, 0, [](const cScene*) { return true; },
         [](cScene* s) { s->skybox->active = 1; }, [](const cScene* s) { return !s->skybox; }},
    };
    for (const cKind& kind : kinds) {
        SCOPED_TRACE(kind.made);
        EXPECT_EQ(Run(53, kind.status, 0).result, 0);  // nothing there yet
        const cOutcome first = Run(52, kind.made, kind.a0, kind.a1);
        EXPECT_EQ(first.status, 0);
        ASSERT_EQ(first.result, kind.firstAnswer);
        EXPECT_TRUE(kind.holds(scene));
        EXPECT_EQ(Run(52, kind.made, kind.a0, kind.a1).result, kind.secondAnswer);
        EXPECT_EQ(Run(53, kind.status, 0).result, 0);
        kind.activate(scene);
        EXPECT_EQ(Run(53, kind.status, 0).result, 1);
        EXPECT_EQ(Run(53, kind.status, NOT_A_NUMBER).result, 1);  // NaN is index 0
        // Single records (answering 1, then 0) take no index.
        const bool single = kind.firstAnswer == 1;
        EXPECT_EQ(Run(53, kind.status, -1).result, single ? 1 : 0);
        const cOutcome removed = Run(51, kind.deleted, 0);
        EXPECT_EQ(removed.status, 0);
        EXPECT_EQ(removed.result, 1);
        EXPECT_TRUE(kind.gone(scene));
        // Deleting an empty slot answers 1 as well.
        EXPECT_EQ(Run(51, kind.deleted, 0).result, 1);
        EXPECT_EQ(Run(51, kind.deleted, 5000).result, 1);
    }
    EXPECT_EQ(Run(51, "cObject", 0).result, 1);
    EXPECT_EQ(Run(52, "cRad").result, 1);
    EXPECT_EQ(Run(52, "cRad").result, 1);  // replaced, still one
    EXPECT_NE(scene->radio, nullptr);
    EXPECT_EQ(Run(51, "cRadio").result, 1);
    EXPECT_EQ(scene->radio, nullptr);
    for (int category : {51, 52, 53}) EXPECT_EQ(Run(category, "cNothing").status, 1) << category;
}

TEST_F(CommandTables, StatusOfKeysAndPicking) {
    scene->mouseButton = 'G';
    EXPECT_EQ(Run(53, "keystate", 71).result, 1);
    EXPECT_EQ(Run(53, "keystate", 70).result, 0);
    scene->mouseButton = -1;
    EXPECT_EQ(Run(53, "keystate", -1.5f).result, 1);
    // Nothing drawn at the centre: no object.
    EXPECT_EQ(Run(53, "selection").result, -1);
}

// ---- load

TEST_F(CommandTables, LoadProbesModelsBeforeTextures) {
    const std::string quad = "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nf 1 2 3\nf 1 3 4\n";
    WriteFile("both.obj", quad);
    ASSERT_TRUE(WriteTestImage(data.File("both.png"), 64, 64, 24, SolidColour(1, 2, 3)));
    ASSERT_TRUE(WriteTestImage(data.File("wall.png"), 64, 64, 24, SolidColour(1, 2, 3)));
    WriteFile("broken.gfx", "this is no model\n");
    WriteFile("glow.vp", "!!ARBvp1.0\nEND\n");

    const cOutcome model = Run(50, "both");
    EXPECT_EQ(model.status, 0);
    ASSERT_EQ(model.result, 0);
    ASSERT_NE(scene->objects[0], nullptr);
    EXPECT_EQ(scene->objects[0]->surfaceCount, 1);
    EXPECT_EQ(FindTexture(scene, "both"), -1);

    const cOutcome texture = Run(50, "wall");
    EXPECT_EQ(texture.status, 0);
    EXPECT_GT(texture.result, 0);
    EXPECT_EQ(texture.result, FindTexture(scene, "wall"));

    // The probe found a file: the slot is answered though the model is
    // unreadable, and the object stays without geometry.
    const cOutcome broken = Run(50, "broken");
    EXPECT_EQ(broken.status, 0);
    ASSERT_EQ(broken.result, 1);
    ASSERT_NE(scene->objects[1], nullptr);
    EXPECT_EQ(scene->objects[1]->surfaceCount, 0);

    EXPECT_GT(Run(50, "glow").result, 0);

    // Nothing found, and names that leave the data folder, fail.
    for (const char* name :
         {"missing", "../both", "sub/../both", "..\\both", "/etc/passwd", "\\both", "C:both", ""}) {
        const cOutcome outcome = Run(50, name);
        EXPECT_EQ(outcome.status, 1) << name;
        EXPECT_EQ(outcome.result, 0) << name;
    }
    EXPECT_EQ(scene->objects[2], nullptr);

    // A full table answers -1.
    while (CreateObject(scene, nullptr) >= 0) {
    }
    const cOutcome full = Run(50, "both");
    EXPECT_EQ(full.status, 0);
    EXPECT_EQ(full.result, -1);
}

// The load command and the model readers share this rule.
TEST(CommandTablesLoadNames, StayInsideTheDataFolder) {
    const struct {
        const char* name;
        int safe;
    } cases[] = {
        {"wall", 1},    {"maps/wall", 1},   {"maps\\wall", 1}, {"a..b", 1},
        {"...", 1},     {"./wall", 1},      {"..", 0},         {"../wall", 0},
        {"maps/..", 0}, {"maps\\..\\x", 0}, {"/wall", 0},      {"\\wall", 0},
        {"C:wall", 0},  {"c:/wall", 0},     {"", 0},           {nullptr, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSafeAssetName(c.name), c.safe) << (c.name ? c.name : "null");
}

std::vector<std::string>* gLogLines = nullptr;
void CatchLine(int, const char* line) {
    if (gLogLines) gLogLines->push_back(line);
}

// "cleanup" releases the font and frees slot 0; a texture must never take
// it, since id 0 reads as a failed load.
TEST_F(CommandTables, TexturesLoadedAfterCleanupAnswerRealIds) {
    ASSERT_TRUE(WriteTestImage(data.File("wall.png"), 64, 64, 24, SolidColour(1, 2, 3)));
    EXPECT_EQ(Run(0, "cleanup").status, 0);
    const cOutcome texture = Run(50, "wall");
    EXPECT_EQ(texture.status, 0);
    EXPECT_GT(texture.result, 0);
    EXPECT_FALSE(scene->textures[0].inUse);
}

// Texts the driver refuses answer -1 and are said once per file.
TEST_F(CommandTables, ProgramLoadsAnswerMinusOneAndSaySoOnce) {
    WriteFile("a.vp", "!!ARBvp1.0\nMOV result.color, vertex.nothing;\nEND\n");
    WriteFile("b.frag", "void main() { x }\n");
    std::vector<std::string> lines;
    gLogLines = &lines;
    SetLogSink(CatchLine);
    ClearLogOnce();
    EXPECT_EQ(Run(50, "a").result, -1);
    EXPECT_EQ(Run(50, "b").result, -1);
    EXPECT_EQ(Run(50, "a").result, -1);
    SetLogSink(nullptr);
    gLogLines = nullptr;
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("a.vp"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("b.frag"), std::string::npos) << lines[1];
}

// ---- hostile records

// Every row of every built table, with NaN, infinities and huge values in
// each of the five numbers, and overlong names: no crash, no undefined
// behaviour (the sanitizer build checks), and GL back at rest.
TEST_F(CommandTables, HostileNumbersAndNamesAreHarmless) {
    ASSERT_EQ(AddQuadObject(), 0);
    ASSERT_EQ(CreateLight(scene), 0);
    const float hostile[] = {NOT_A_NUMBER, INFINITE, -INFINITE, 3e9f, -3e9f, 1e30f, 998.0f};
    struct cCategoryTable {
        int category;
        const cKeywordTable* table;
    };
    // Deletes last, so the others still find their elements.
    const cCategoryTable tables[] = {
        {1, &OBJECT_COMMANDS},  {6, &LIGHT_COMMANDS}, {0, &SCENE_COMMANDS},
        {53, &STATUS_COMMANDS}, {52, &NEW_COMMANDS},  {51, &DELETE_COMMANDS},
    };
    const std::string keep[] = {"save", "cleanup", "all"};  // read no numbers
    for (const cCategoryTable& t : tables) {
        for (int row = 0; row < t.table->count; ++row) {
            const std::string name = t.table->rows[row].keyword;
            if (std::find(std::begin(keep), std::end(keep), name) != std::end(keep)) continue;
            for (int position = 0; position < 5; ++position) {
                for (float value : hostile) {
                    float a[5] = {0, 1, 1, 1, 1};
                    a[position] = value;
                    int32_t result = 0;
                    const int status =
                        ExecuteCommand(scene, static_cast<uint8_t>(t.category), name.c_str(), a[0],
                                       a[1], a[2], a[3], a[4], &result);
                    EXPECT_EQ(status, 0) << t.category << " " << name;
                }
            }
            // A hostile size leaves a window the next rows can use.
            if (name == "size") Resize(0, 320, 200);
        }
    }
    const std::string longName(2000, 'x');
    for (int category : {0, 50, 51, 52, 53})
        EXPECT_EQ(Run(category, longName.c_str(), 0).status, 1) << category;
    const std::string longClimb = std::string(300, 'a') + "/../../../etc/passwd";
    EXPECT_EQ(Run(50, longClimb.c_str()).status, 1);

    EXPECT_EQ(Run(0, "fogrange", 1, 1).status, 0);  // NaN ranges left fog on
}

}  // namespace
