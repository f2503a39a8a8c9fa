// The hot paths of the demonstration: drawing its objects on the CPU side,
// one physics step, the drain of a full command queue, and the start-up
// work of finding and loading its 256 cube models. Needs a GL context (run
// under Xvfb).
#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <cstring>

#include "app/main_loop.h"
#include "bench_engine.h"
#include "assets/mesh.h"
#include "assets/model.h"
#include "command/queue.h"
#include "core/command_record.h"
#include "core/object.h"
#include "core/scene.h"
#include "core/script.h"
#include "gl/gl_state.h"
#include "physics/physics_world.h"
#include "platform/platform.h"
#include "scene/camera.h"
#include "scene/render.h"

namespace {

constexpr int DEMO_CUBES = 256;

// The demonstration in a small window, so that the GL driver's pixel work
// stays a small part of what is measured.
bool StartDemo(benchmark::State& state, int buildDemo = 1) {
    return StartBenchEngine(state, 64, 48, buildDemo, 7);
}

// The view and client arrays the scene pass sets up before its objects.
void SetUpObjectPass(cScene* scene) {
    glViewport(0, 0, scene->windowWidth, scene->windowHeight);
    ApplyCameraTransform();
    ReadBackView();
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
}

// One opaque pass over the 259 objects with every transform changed, as
// when the cubes move: transforms, frustum tests, state and draw calls.
// glFinish per pass keeps the driver's queue from growing. Not inlined, so
// that a profiler can count the steady passes alone (callgrind
// --toggle-collect='*ObjectPassOnce*').
[[gnu::noinline]] void ObjectPassOnce(cScene* scene) {
    for (int i = 0; i < scene->objectCount; ++i) {
        if (scene->objects[i]) scene->objects[i]->transformChanged = 1;
    }
    SyncBodies(scene);
    DrawObjectPass(scene, 0);
    glFinish();
}

void BM_DemoObjectPass(benchmark::State& state) {
    if (!StartDemo(state)) return;
    cScene* scene = gScene;
    SetUpObjectPass(scene);
    // The driver builds its programs for the first passes.
    for (int i = 0; i < 3; ++i) {
        DrawObjectPass(scene, 0);
        glFinish();
    }
    for (auto _ : state) ObjectPassOnce(scene);
    state.SetItemsProcessed(state.iterations() * scene->objectCount);
    ShutdownEngine();
}
BENCHMARK(BM_DemoObjectPass)->Unit(benchmark::kMicrosecond);

// The floor under the object pass: the same objects drawn with nothing but
// their matrix, material and one draw call per face group, in the same
// context. The gap to the pass above is what the engine adds per object.
[[gnu::noinline]] void BareObjectPassOnce(cScene* scene) {
    SyncBodies(scene);
    for (int i = 0; i < scene->objectCount; ++i) {
        const cObject* object = scene->objects[i];
        if (!object) continue;
        glPushMatrix();
        glMultMatrixf(object->matrix);
        for (int32_t s = 0; s < object->surfaceCount; ++s) {
            const cSurface& surface = object->surfaces[s];
            glVertexPointer(3, GL_FLOAT, 0, surface.positions);
            glNormalPointer(GL_FLOAT, 0, surface.vertexNormals);
            glTexCoordPointer(2, GL_FLOAT, 0, surface.texCoords);
            for (int32_t g = 0; g < surface.groupCount; ++g) {
                const cFaceGroup& group = surface.faceGroups[g];
                glMaterialfv(GL_FRONT, GL_AMBIENT, group.ambient);
                glMaterialfv(GL_FRONT, GL_DIFFUSE, group.diffuse);
                glMaterialfv(GL_FRONT, GL_SPECULAR, group.specular);
                glMaterialf(GL_FRONT, GL_SHININESS, group.shininess);
                glColor4fv(group.diffuse);
                glDrawElements(GL_TRIANGLES, 3 * group.faceCount, GL_UNSIGNED_SHORT, group.indices);
            }
        }
        glPopMatrix();
    }
    glFinish();
}

void BM_BareObjectPass(benchmark::State& state) {
    if (!StartDemo(state)) return;
    cScene* scene = gScene;
    SetUpObjectPass(scene);
    glEnable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    for (int i = 0; i < 3; ++i) BareObjectPassOnce(scene);
    for (auto _ : state) BareObjectPassOnce(scene);
    state.SetItemsProcessed(state.iterations() * scene->objectCount);
    RestoreRestingGLState();
    ShutdownEngine();
}
BENCHMARK(BM_BareObjectPass)->Unit(benchmark::kMicrosecond);

// One fixed 1/60 s step of the demonstration's world: 256 bouncing cubes in
// the corner of the room.
void BM_DemoPhysicsStep(benchmark::State& state) {
    if (!StartDemo(state)) return;
    cScene* scene = gScene;
    btDiscreteDynamicsWorld* world = scene->dynamicsWorld;
    if (!world) {
        state.SkipWithError("no physics world");
        ShutdownEngine();
        return;
    }
    // The step the main loop makes at 60 frames a second or more.
    const btScalar step = btScalar(1.0) / btScalar(60.0);
    // Let the cubes land and pile up first, as they do in the first seconds.
    for (int i = 0; i < 240; ++i) world->stepSimulation(step, 1, step);
    int64_t steps = 0;
    for (auto _ : state) steps += world->stepSimulation(step, 1, step);
    state.counters["steps_per_call"] =
        static_cast<double>(steps) / static_cast<double>(state.iterations());
    ShutdownEngine();
}
BENCHMARK(BM_DemoPhysicsStep)->Unit(benchmark::kMicrosecond);

// A full ring of 100 object "position" records, posted and drained.
void BM_CommandDrain100(benchmark::State& state) {
    if (!StartDemo(state)) return;
    cScene* scene = gScene;
    if (OpenCommandQueue(scene, nullptr, 0) != OPEN_QUEUE_OK) {
        state.SkipWithError("no command queue");
        ShutdownEngine();
        return;
    }
    cScript* script = scene->script;
    cQueueBlock* ring = CommandQueueBlock();
    std::memset(ring, 0, sizeof *ring);
    DrainCommandQueue(script);  // the first drain takes the zero records
    cCommandRecord record = {};
    record.category = 1;  // object commands
    std::strncpy(record.name, "position", sizeof record.name - 1);
    int64_t posted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < COMMAND_RECORDS; ++i) {
            record.args[0] = static_cast<float>(3 + i);
            record.args[1] = static_cast<float>(i);
            if (PostCommandRecord(script, &record) >= 0) ++posted;
        }
        script->nextDrainTime = static_cast<int32_t>(scene->frameClock);
        state.ResumeTiming();
        DrainCommandQueue(script);
    }
    state.SetItemsProcessed(posted);
    ShutdownEngine();
}
BENCHMARK(BM_CommandDrain100)->Unit(benchmark::kMicrosecond);

// The demonstration's 256 loads of "cube": arg 1 as at start-up (one read,
// then copies), arg 0 with the remembered model forgotten before each load
// (every load reads the file).
void BM_LoadDemoCubes(benchmark::State& state) {
    if (!StartDemo(state, 0)) return;
    const bool copies = state.range(0) != 0;
    static cObject objects[DEMO_CUBES];
    for (auto _ : state) {
        ForgetLoadedModels();
        for (cObject& object : objects) {
            if (!copies) ForgetLoadedModels();
            object.scene = gScene;
            if (!LoadModel(&object, "cube")) state.SkipWithError("no cube model");
        }
        state.PauseTiming();
        for (cObject& object : objects) FreeMesh(&object);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * DEMO_CUBES);
    ForgetLoadedModels();
    ShutdownEngine();
}
BENCHMARK(BM_LoadDemoCubes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The case-insensitive lookup of a name the data folder does not hold (as
// "cube.gfx" and "cube.3ds" at every cube load): arg 1 with the folder's
// listing remembered, arg 0 with it forgotten before each lookup.
void BM_DataFileLookup(benchmark::State& state) {
    if (!StartDemo(state, 0)) return;
    const bool remembered = state.range(0) != 0;
    const char* folder = gScene->dataFolder;
    char path[4096];
    for (auto _ : state) {
        if (!remembered) PlatformForgetFolder(folder);
        benchmark::DoNotOptimize(PlatformFindDataFile(folder, "CUBE.gfx", path, sizeof path));
    }
    ShutdownEngine();
}
BENCHMARK(BM_DataFileLookup)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
