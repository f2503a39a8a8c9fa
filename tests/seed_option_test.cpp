// The --seed option: what it accepts, and that two starts with one seed
// build the same demonstration and draw the same frames.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/main_loop.h"
#include "app/options.h"
#include "core/object.h"
#include "core/scene.h"

namespace {

int Parse(std::vector<const char*> args, cCommandLine* line) {
    args.insert(args.begin(), "vandrel");
    return ParseOptions(static_cast<int>(args.size()), const_cast<char**>(args.data()), line);
}

TEST(SeedOption, ParsesWholeNumbersInRange) {
    struct Case {
        const char* text;
        int accepted;
        unsigned seed;
    };
    const Case cases[] = {
        {"0", 1, 0u},  {"7", 1, 7u},          {"2147483647", 1, 2147483647u},
        {"-1", 0, 0u}, {"2147483648", 0, 0u}, {"7x", 0, 0u},
        {"", 0, 0u},
    };
    for (const Case& c : cases) {
        cCommandLine line;
        EXPECT_EQ(Parse({"--seed", c.text}, &line), c.accepted) << c.text;
        if (!c.accepted) continue;
        EXPECT_EQ(line.engine.seeded, 1) << c.text;
        EXPECT_EQ(line.engine.seed, c.seed) << c.text;
    }
    cCommandLine line;
    EXPECT_EQ(Parse({"--seed"}, &line), 0);  // the number is missing
    ASSERT_EQ(Parse({"--mono"}, &line), 1);
    EXPECT_EQ(line.engine.seeded, 0);
}

// Poses and colours of every object, and the pixels of a few frames.
struct DemoRun {
    std::vector<float> poses;
    std::vector<unsigned char> pixels;
};

DemoRun RunSeeded(unsigned seed, int frames) {
    DemoRun run;
    EngineOptions options;
    options.windowed = 1;
    options.width = 160;
    options.height = 100;
    options.seeded = 1;
    options.seed = seed;
    if (!StartEngine(options)) {
        ADD_FAILURE() << "no GL context";
        ShutdownEngine();
        return run;
    }
    cScene* scene = gScene;
    for (int i = 0; i < scene->objectCount; ++i) {
        const cObject* object = scene->objects[i];
        if (!object) continue;
        run.poses.insert(run.poses.end(), object->position, object->position + 3);
        run.poses.insert(run.poses.end(), object->rotation, object->rotation + 3);
        const float* diffuse = object->surfaces[0].faceGroups[0].diffuse;
        run.poses.insert(run.poses.end(), diffuse, diffuse + 4);
    }
    int drawn = 0;
    for (int i = 0; i < 1000 && drawn < frames; ++i) drawn += RunLoopIteration();
    run.pixels.resize(static_cast<size_t>(scene->windowWidth) * scene->windowHeight * 4);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, scene->windowWidth, scene->windowHeight, GL_RGBA, GL_UNSIGNED_BYTE,
                 run.pixels.data());
    ShutdownEngine();
    return run;
}

TEST(SeedOption, OneSeedBuildsAndDrawsTheSameScene) {
    // The other seed first: a seeded run's physics clock goes on from the
    // last reading of the one before, which after earlier tests in this
    // process is a wall-clock tick; from then on seeded runs follow each other.
    const DemoRun other = RunSeeded(8, 5);
    const DemoRun first = RunSeeded(7, 5);
    const DemoRun again = RunSeeded(7, 5);
    ASSERT_EQ(first.poses.size(), 259u * 10u);
    EXPECT_EQ(first.poses, again.poses);
    EXPECT_NE(first.poses, other.poses);
    ASSERT_FALSE(first.pixels.empty());
    EXPECT_TRUE(first.pixels == again.pixels) << "two runs with seed 7 drew different frames";
}

}  // namespace
