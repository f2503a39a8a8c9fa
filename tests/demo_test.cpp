// The demonstration scene: composition, the random draws, the bodies, and
// the room holding the cubes while they fall and bounce.
#include <FreeImage.h>
#include <GL/gl.h>
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "scene/camera.h"
#include "assets/image_reader.h"
#include "assets/screenshot.h"
#include "engine_fixture.h"
#include "app/demo_scene.h"
#include "physics/physics_world.h"
#include "physics/rigid_body.h"
#include "scene/light.h"
#include "scene/object.h"

namespace {

// Checks the demonstration scene from its construction to its picture. One fixture lets engine
// start-up build it; the others seed rand() and build it themselves, so that a run can be
// repeated. The tests compare the objects, their rigid bodies and the GL state with the expected
// layout, replay the random draws independently, step the physics on an artificial clock, and
// finally read a saved screenshot. Slots 0 to 2 hold the room and the cubes follow, so cube i is
// object ROOM_PIECES + i.
constexpr int ROOM_PIECES = 3;
constexpr int CUBES = 256;

// The engine as delivered: the demo built by start-up.
class DemoStartupTest : public EngineTest {
protected:
    EngineOptions Options() const override {
        EngineOptions options = EngineTest::Options();
        options.buildDemo = 1;
        return options;
    }
};

TEST_F(DemoStartupTest, StartUpBuildsTheRoomAndTheCubes) {
    // Fatal on a wrong count, since the loop tells floor pieces from cubes by slot number alone.
    ASSERT_EQ(scene->objectCount, ROOM_PIECES + CUBES);
    for (int i = 0; i < scene->objectCount; ++i) {
        const cObject* object = scene->objects[i];
        ASSERT_NE(object, nullptr) << "slot " << i;
        EXPECT_STREQ(object->modelName, i < ROOM_PIECES ? "floor" : "cube") << "slot " << i;
        // An object can exist without geometry when its model file was not found, so the slot
        // being filled is not enough.
        EXPECT_GT(object->surfaceCount, 0) << "model of slot " << i << " not found";
        EXPECT_EQ(object->active, 1);
        EXPECT_EQ(object->unlit, 0);
        ASSERT_NE(object->body, nullptr) << "slot " << i;
        EXPECT_EQ(object->poseFixed, i < ROOM_PIECES ? 1 : 0);
    }
    EXPECT_EQ(scene->lightCount, 1);
}

// An engine without the demo, which each test builds from a seed of its own.
class DemoTest : public EngineTest {
protected:
    void Build(unsigned seed) {
        ASSERT_NE(scene->dynamicsWorld, nullptr);
        // Seeded directly before building: any rand() call in between would shift every position,
        // rotation and colour that follows.
        std::srand(seed);
        ASSERT_EQ(BuildDemoScene(scene), CUBES);
        ASSERT_EQ(scene->objectCount, ROOM_PIECES + CUBES);
    }
    cObject* Object(int i) const { return scene->objects[i]; }
};

TEST_F(DemoTest, CameraBackgroundLightAndGravity) {
    Build(7);
    EXPECT_FLOAT_EQ(scene->moveSpeed, 30.0f);
    EXPECT_FLOAT_EQ(scene->turnSpeed, 1.0f);
    EXPECT_EQ(scene->keyboardControl, 1);
    EXPECT_FLOAT_EQ(scene->fov, 45.0f);
    EXPECT_FLOAT_EQ(scene->nearClip, 1.0f);
    EXPECT_FLOAT_EQ(scene->farClip, 80000.0f);
    // The float comparison treats -0.0 and 0.0 as equal, so the sign of the zero does not matter.
    const float camera[3] = {-0.0f, -2000.0f, -2000.0f};
    for (int a = 0; a < 3; ++a) EXPECT_FLOAT_EQ(scene->cameraPosition[a], camera[a]);
    EXPECT_FLOAT_EQ(scene->cameraRotation[0], 40.0f);
    EXPECT_FLOAT_EQ(scene->cameraRotation[1], 0.0f);
    EXPECT_FLOAT_EQ(scene->cameraRotation[2], 0.0f);
    EXPECT_EQ(scene->focus, -2);

    const float clear[4] = {0.0f, 0.3f, 0.5f, 1.0f};
    GLfloat glClear[4];
    // Read back from GL as well, because the scene's copy of the colour does not prove that it was
    // sent.
    glGetFloatv(GL_COLOR_CLEAR_VALUE, glClear);
    for (int c = 0; c < 4; ++c) {
        EXPECT_FLOAT_EQ(scene->clearColor[c], clear[c]);
        EXPECT_NEAR(glClear[c], clear[c], 1e-6);
    }

    ASSERT_EQ(scene->lightCount, 1);
    const cLight* light = scene->lights[0];
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->enabled, 1);
    EXPECT_EQ(light->object, -1);
    // The glLight field holds the GL light name itself, so it can be passed straight to GL here
    // and in the queries below.
    EXPECT_TRUE(glIsEnabled(static_cast<GLenum>(light->glLight)));
    const float position[3] = {-4000.0f, 0.0f, 8000.0f};  // free-standing: z reversed
    for (int a = 0; a < 3; ++a) EXPECT_FLOAT_EQ(light->position[a], position[a]);
    for (int c = 0; c < 3; ++c) {
        EXPECT_FLOAT_EQ(light->diffuse[c], 1.0f);
        EXPECT_FLOAT_EQ(light->ambient[c], 0.5f);
        EXPECT_FLOAT_EQ(light->specular[c], 0.2f);
    }
    GLfloat sent[4];
    glGetLightfv(static_cast<GLenum>(light->glLight), GL_AMBIENT, sent);
    EXPECT_FLOAT_EQ(sent[0], 0.5f);
    glGetLightfv(static_cast<GLenum>(light->glLight), GL_SPECULAR, sent);
    EXPECT_FLOAT_EQ(sent[0], 0.2f);

    ASSERT_NE(scene->dynamicsWorld, nullptr);
    const btVector3 g = scene->dynamicsWorld->getGravity();
    EXPECT_FLOAT_EQ(g.y(), -1000.0f);
    // Bodies made before the change fall with the new gravity too.
    EXPECT_FLOAT_EQ(Object(ROOM_PIECES)->body->getGravity().y(), -1000.0f);
}

TEST_F(DemoTest, RoomPiecesAreStaticBouncySlabsMeetingInACorner) {
    Build(11);
    struct Piece {
        float position[3];
        float rotation[3];
    };
    // All three pieces are the same slab, 2000 by 100 by 2000. Turning it -90 degrees about z
    // makes x the thin axis, so around x = -1000 it spans -1050 to -950; 90 degrees about x does
    // the same for z. A centre at y = 1000 puts the lower edge of each wall at y = 0.
    const Piece pieces[ROOM_PIECES] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{-1000, 1000, 0}, {0, 0, -90}},
        {{0, 1000, -1000}, {90, 0, 0}},
    };
    for (int i = 0; i < ROOM_PIECES; ++i) {
        const cObject* object = Object(i);
        for (int a = 0; a < 3; ++a) {
            EXPECT_FLOAT_EQ(object->position[a], pieces[i].position[a]) << "piece " << i;
            EXPECT_FLOAT_EQ(object->rotation[a], pieces[i].rotation[a]) << "piece " << i;
        }
        EXPECT_TRUE(object->body->isStaticObject());
        EXPECT_FLOAT_EQ(object->body->getRestitution(), 1.0f);
        const cFaceGroup& group = object->surfaces[0].faceGroups[0];
        EXPECT_FLOAT_EQ(group.ambient[0], 0.5f);
        EXPECT_FLOAT_EQ(group.specular[0], 1.0f);
        EXPECT_FLOAT_EQ(group.shininess, 1.0f);
        EXPECT_FLOAT_EQ(group.shininessExtra[0], 1.0f);
        EXPECT_FLOAT_EQ(group.shininessExtra[1], 1.0f);
        // The field is an index into the scene's texture table, with 0 standing for no texture.
        EXPECT_NE(group.baseTexture, 0);
        EXPECT_STREQ(scene->textures[group.baseTexture].name, "Plain");
    }
    // The walls stand on the floor at its edges: floor top at y = 50, inner
    // wall faces at x = -950 and z = -950.
    float lo[3], hi[3];
    // The world box is kept as corners, so it is reduced to a minimum and maximum per axis before
    // the faces are compared.
    BoundsOfCorners(Object(0)->worldBox, lo, hi);
    EXPECT_NEAR(hi[1], 50.0f, 1e-3);
    EXPECT_NEAR(lo[0], -1000.0f, 1e-3);
    EXPECT_NEAR(hi[0], 1000.0f, 1e-3);
    BoundsOfCorners(Object(1)->worldBox, lo, hi);
    EXPECT_NEAR(hi[0], -950.0f, 1e-3);
    EXPECT_NEAR(lo[1], 0.0f, 1e-3);
    EXPECT_NEAR(hi[1], 2000.0f, 1e-3);
    BoundsOfCorners(Object(2)->worldBox, lo, hi);
    EXPECT_NEAR(hi[2], -950.0f, 1e-3);
    EXPECT_NEAR(hi[1], 2000.0f, 1e-3);
}

// The demo's draws, written from their definition: one rand() as a float,
// reduced in double precision by the float constant widened.
float Draw(double m) { return static_cast<float>(std::fmod(static_cast<double>(static_cast<float>(std::rand())), m)); }

TEST_F(DemoTest, DrawsHappenInTheStatedOrderAndPrecision) {
    const unsigned seed = 424242;
    // The same seed is set again inside Build, so the draws made here by hand and those made by
    // the demo come from the same sequence.
    std::srand(seed);
    float roomColour[ROOM_PIECES][3];
    for (auto& c : roomColour) {
        // The modulus is 1.1f widened to double, not 1.1. The two differ by only 2.4e-8, but a
        // draw near 2e9 contains the modulus about 1.8e9 times, which adds up to some 43 and
        // leaves an unrelated remainder.
        c[2] = Draw(1.100000023841858);  // blue first
        c[1] = Draw(1.100000023841858);
        c[0] = Draw(1.100000023841858);
    }
    // Two cubes are replayed, not one: the second matches only if the first consumed exactly nine
    // draws, three each for position, rotation and colour.
    struct Cube {
        float position[3], rotation[3], colour[3];
    } first[2];
    for (Cube& cube : first) {
        // These commas separate declarators, which are initialised from left to right, so a is
        // drawn first. As function arguments the three calls would have no fixed order. The first
        // draw ends up in z and the last in x.
        const float a = Draw(1100.0), b = Draw(3298.89990234375), c = Draw(1100.0);
        cube.position[0] = c - 500.0f;
        cube.position[1] = b + 1.0f;
        // The offset is taken before the sign is turned: a draw of 100 gives -(100 - 500) = 400.
        cube.position[2] = -(a - 500.0f);
        const float d = Draw(198.0), e = Draw(198.0), f = Draw(198.0);
        cube.rotation[0] = f - 90.0f;
        cube.rotation[1] = e - 90.0f;
        cube.rotation[2] = -(d - 90.0f);
        const float g = Draw(1.100000023841858), h = Draw(1.100000023841858), i = Draw(1.100000023841858);
        cube.colour[0] = i;
        cube.colour[1] = h;
        cube.colour[2] = g;
    }

    Build(seed);
    for (int k = 0; k < ROOM_PIECES; ++k) {
        const float* diffuse = Object(k)->surfaces[0].faceGroups[0].diffuse;
        // Exact equality is intended: the same operations in the same precision must give the same
        // bits, and a tolerance would hide a change of precision.
        for (int c = 0; c < 3; ++c) EXPECT_EQ(diffuse[c], roomColour[k][c]) << "piece " << k;
        EXPECT_EQ(diffuse[3], 1.0f);
    }
    for (int k = 0; k < 2; ++k) {
        const cObject* object = Object(ROOM_PIECES + k);
        for (int a = 0; a < 3; ++a) {
            EXPECT_EQ(object->position[a], first[k].position[a]) << "cube " << k << " axis " << a;
            EXPECT_EQ(object->rotation[a], first[k].rotation[a]) << "cube " << k << " axis " << a;
            EXPECT_EQ(object->surfaces[0].faceGroups[0].diffuse[a], first[k].colour[a]) << "cube " << k;
        }
    }
}

// Runs the range checks once per seed, each as a separate test on a freshly built scene.
class DemoSeedTest : public DemoTest, public ::testing::WithParamInterface<unsigned> {};

TEST_P(DemoSeedTest, CubesLieWithinTheirRanges) {
    Build(GetParam());
    for (int i = ROOM_PIECES; i < ROOM_PIECES + CUBES; ++i) {
        const cObject* object = Object(i);
        const float* p = object->position;
        const float* r = object->rotation;
        // The limits follow from the draws: a remainder in [0, 1100) less 500 gives x in [-500,
        // 600), and one in [0, 198) less 90 gives an angle in [-90, 108).
        EXPECT_TRUE(p[0] >= -500.0f && p[0] < 600.0f) << "x " << p[0];
        EXPECT_TRUE(p[1] >= 1.0f && p[1] < 3299.9f) << "y " << p[1];
        // Reversing z also swaps the open end: a draw of 0 gives exactly 500, while -600 is
        // approached but not reached. The z rotation below behaves the same way.
        EXPECT_TRUE(p[2] > -600.0f && p[2] <= 500.0f) << "z " << p[2];
        EXPECT_TRUE(r[0] >= -90.0f && r[0] < 108.0f) << "rx " << r[0];
        EXPECT_TRUE(r[1] >= -90.0f && r[1] < 108.0f) << "ry " << r[1];
        EXPECT_TRUE(r[2] > -108.0f && r[2] <= 90.0f) << "rz " << r[2];
        for (int s = 0; s < object->surfaceCount; ++s) {
            for (int g = 0; g < object->surfaces[s].groupCount; ++g) {
                const cFaceGroup& group = object->surfaces[s].faceGroups[g];
                for (int c = 0; c < 3; ++c) {
                    EXPECT_TRUE(group.diffuse[c] >= 0.0f && group.diffuse[c] < 1.1f) << group.diffuse[c];
                    EXPECT_FLOAT_EQ(group.ambient[c], 0.5f);
                    EXPECT_FLOAT_EQ(group.specular[c], 0.1f);
                }
                EXPECT_FLOAT_EQ(group.diffuse[3], 1.0f);
                EXPECT_FLOAT_EQ(group.shininess, 0.0f);
                EXPECT_NE(group.baseTexture, 0);
                EXPECT_STREQ(scene->textures[group.baseTexture].name, "Plain");
            }
        }
        // Edge 100 scaled by 0.6: a dynamic box of half extent 30, mass 1.
        float half[3];
        BoxHalfExtents(object->localBox, 1.0f, half);
        for (int a = 0; a < 3; ++a) EXPECT_NEAR(half[a], 30.0f, 1e-4);
        const btRigidBody* body = object->body;
        EXPECT_FLOAT_EQ(body->getInvMass(), 1.0f);
        EXPECT_FLOAT_EQ(body->getRestitution(), 1.0f);
        EXPECT_FLOAT_EQ(body->getLinearDamping(), 0.0f);
        EXPECT_FLOAT_EQ(body->getAngularDamping(), 0.0f);
        // No physics step has run yet, so the body must still stand exactly where the object was
        // placed.
        const btVector3 origin = body->getWorldTransform().getOrigin();
        EXPECT_FLOAT_EQ(origin.x(), p[0]);
        EXPECT_FLOAT_EQ(origin.y(), p[1]);
        EXPECT_FLOAT_EQ(origin.z(), p[2]);
    }
}

// The last seed is larger than a signed int can hold; srand takes an unsigned value, so it is
// passed on unchanged.
INSTANTIATE_TEST_SUITE_P(Seeds, DemoSeedTest, ::testing::Values(1u, 2u, 31337u, 2024u, 4000000000u));

// Does the segment from a to b touch the box [lo, hi]?
bool SegmentTouchesBox(const btVector3& a, const btVector3& b, const float lo[3], const float hi[3]) {
    // The segment is a + t * (b - a) for t in [0, 1]. Each axis narrows this interval to the part
    // between the box's two faces, and the segment touches the box if something is left after all
    // three. Falling from y = 80 to -20 through a plane at y = 0 gives t = 0.8.
    double t0 = 0.0, t1 = 1.0;
    for (int axis = 0; axis < 3; ++axis) {
        const double start = a[axis], delta = b[axis] - a[axis];
        // Parallel to this pair of faces there is no t to solve for, and dividing would blow up.
        // The segment is either between them for its whole length or misses the box.
        if (std::fabs(delta) < 1e-12) {
            if (start < lo[axis] || start > hi[axis]) return false;
            continue;
        }
        double enter = (lo[axis] - start) / delta, leave = (hi[axis] - start) / delta;
        // A segment running towards lower coordinates meets the upper face first, so the two
        // values come out reversed.
        if (enter > leave) std::swap(enter, leave);
        t0 = std::max(t0, enter);
        t1 = std::min(t1, leave);
        if (t0 > t1) return false;
    }
    return true;
}

TEST_F(DemoTest, NoCubePassesThroughTheFloorOrAWall) {
    Build(99);
    // Each slab's middle plane: a falling cube may sink into a slab for one
    // step before the contact pushes it back, but one whose centre crosses
    // the middle is pushed out on the far side.
    float lo[ROOM_PIECES][3], hi[ROOM_PIECES][3];
    for (int k = 0; k < ROOM_PIECES; ++k) {
        BoundsOfCorners(Object(k)->worldBox, lo[k], hi[k]);
        // Finds the slab's thickness axis by size instead of assuming it per piece: y for the
        // floor, x and z for the walls.
        int thin = 0;
        for (int a = 1; a < 3; ++a) {
            if (hi[k][a] - lo[k][a] < hi[k][thin] - lo[k][thin]) thin = a;
        }
        ASSERT_NEAR(hi[k][thin] - lo[k][thin], 100.0f, 1e-2);
        // Flattens the box to its middle plane but keeps its extent on the other two axes, so a
        // cube that leaves past an open edge does not count as a crossing.
        lo[k][thin] = hi[k][thin] = (lo[k][thin] + hi[k][thin]) / 2;
    }
    btVector3 previous[CUBES];
    for (int i = 0; i < CUBES; ++i) previous[i] = Object(ROOM_PIECES + i)->body->getWorldTransform().getOrigin();

    // Twenty simulated seconds of 1/60 s loop iterations.
    double clock = 1.0e6;
    // Starts the physics clock level with the test's own, so that the first iteration covers 1/60
    // s and not the whole jump to 1.0e6 milliseconds.
    lastPhysicsTime = clock;
    int bounced = 0;
    for (int step = 0; step < 1200; ++step) {
        clock += 1000.0 / 60.0;
        StepPhysicsAt(scene, clock);
        for (int i = 0; i < CUBES; ++i) {
            const btRigidBody* body = Object(ROOM_PIECES + i)->body;
            const btVector3 now = body->getWorldTransform().getOrigin();
            for (int k = 0; k < ROOM_PIECES; ++k) {
                // Tests the path between two steps, not just the end point, since a fast cube
                // could be on one side before a step and on the other after it.
                ASSERT_FALSE(SegmentTouchesBox(previous[i], now, lo[k], hi[k]))
                    << "cube " << i << " crossed slab " << k << " at step " << step << " at (" << now.x()
                    << ", " << now.y() << ", " << now.z() << ")";
            }
            // Gravity pulls down only, so an upward speed above 100 near the floor must come from
            // a contact. One bounce may be counted in several steps; the check below needs just
            // one. Without it, cubes that never came back up would pass.
            if (body->getLinearVelocity().y() > 100.0f && now.y() < 300.0f) ++bounced;
            previous[i] = now;
        }
    }
    EXPECT_GT(bounced, 0);
}

// The demo at its delivered size, drawn for a while.
class DemoPictureTest : public DemoTest {
protected:
    EngineOptions Options() const override {
        EngineOptions options = EngineTest::Options();
        // Half the delivered size and the trilinear filter: the picture is
        // the same, and the software rasteriser draws it in a fraction of
        // the time (the sanitizer build runs this too).
        options.width = 600;
        options.height = 400;
        options.textureFilter = 5;
        return options;
    }
};

TEST_F(DemoPictureTest, FramesKeepCubesInTheRoomAndTheShotShowsIt) {
    Build(5);
    // Adds up what the loop returns instead of counting passes, so an iteration that returns 0
    // does not count towards the 300.
    for (int frame = 0; frame < 300;) frame += RunLoopIteration();
    // After a few hundred frames no cube is below the floor while above it
    // (the floor's middle is y = 0; cubes may leave over the open edges).
    for (int i = ROOM_PIECES; i < ROOM_PIECES + CUBES; ++i) {
        btTransform pose;
        // Asks the motion state, which receives the pose meant for drawing, and not the body's own
        // transform used in the test above.
        Object(i)->body->getMotionState()->getWorldTransform(pose);
        const btVector3& p = pose.getOrigin();
        const bool overFloor = std::fabs(p.x()) < 1000.0f && std::fabs(p.z()) < 1000.0f;
        if (overFloor) {
            EXPECT_GT(p.y(), 0.0f) << "cube " << i - ROOM_PIECES;
        }
    }

    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/vandrel_demo_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    // The screenshot goes to the scene's data folder, so this must be redirected before saving.
    // The folder is given with its trailing slash.
    std::snprintf(scene->dataFolder, sizeof scene->dataFolder, "%s/", folder);
    ASSERT_EQ(SaveScreenshot(scene), 1);
    const std::string file = std::string(folder) + "/screen1.png";
    // Comes before the direct FreeImage calls and is paired with the release at the end of the
    // test.
    InitImageLibrary();
    FIBITMAP* image = FreeImage_Load(FIF_PNG, file.c_str(), 0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(FreeImage_GetWidth(image), 600u);
    EXPECT_EQ(FreeImage_GetHeight(image), 400u);
    // Nothing is drawn along the top corners (above and beside the walls):
    // the clear colour. The room fills the lower middle of both eyes.
    int background = 0, total = 0;
    for (unsigned y = 0; y < 400; y += 2) {
        for (unsigned x = 0; x < 600; x += 2) {
            RGBQUAD c;
            FreeImage_GetPixelColor(image, x, y, &c);
            // The clear colour 0, 0.3, 0.5 scales to 0, 76.5 and 127.5 in bytes. The halves may
            // round either way, hence the tolerance of one.
            const bool clear = c.rgbRed == 0 && std::abs(c.rgbGreen - 77) <= 1 && std::abs(c.rgbBlue - 128) <= 1;
            background += clear;
            ++total;
        }
    }
    RGBQUAD corner, middle;
    // FreeImage counts rows from the bottom, so y = 399 is the top row and this is the top right
    // corner. The other probe, x = 150 and y = 100, lies at the centre of the left half, in the
    // lower part of the picture.
    FreeImage_GetPixelColor(image, 599, 399, &corner);
    FreeImage_GetPixelColor(image, 150, 100, &middle);
    EXPECT_EQ(corner.rgbRed, 0);
    EXPECT_NEAR(corner.rgbGreen, 77, 1);
    EXPECT_NEAR(corner.rgbBlue, 128, 1);
    EXPECT_FALSE(middle.rgbRed == 0 && middle.rgbGreen == 77 && middle.rgbBlue == 128);
    // Every second pixel in both directions makes 60000 samples. More than 3000 and fewer than
    // 45000 of them must be background, which rules out both a picture filled entirely by the room
    // and an almost empty one.
    EXPECT_GT(background, total / 20);
    EXPECT_LT(background, total * 3 / 4);
    FreeImage_Unload(image);
    // Setting this variable to a path keeps a copy of the picture for a look by eye. The copy has
    // to be made before the temporary folder is removed.
    if (const char* keep = std::getenv("VANDREL_KEEP_SHOT")) {
        std::filesystem::copy_file(file, keep, std::filesystem::copy_options::overwrite_existing);
    }
    std::filesystem::remove_all(folder);
    ReleaseImageLibrary();
}

}  // namespace
