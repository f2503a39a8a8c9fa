// Helpers of the post-effect and texture-graphics tests: a mono engine with
// a dark clear colour, whole frames through the loop's passes and picture
// read-back.
#pragma once

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app/main_loop.h"
#include "assets/texture.h"
#include "core/scene.h"
#include "effects/post_effects.h"
#include "engine_fixture.h"
#include "gl/gl_state.h"
#include "platform/platform.h"
#include "render_test_util.h"
#include "scene/camera.h"
#include "scene/object.h"

namespace effect_test {

struct cPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    render_test::cPixel At(int x, int y) const {
        const size_t i = (static_cast<size_t>(y) * width + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
    int Red(int x, int y) const { return At(x, y).r; }
};

inline cPicture ReadPicture(const cScene* scene, GLenum buffer) {
    cPicture picture;
    picture.width = scene->windowWidth;
    picture.height = scene->windowHeight;
    picture.rgb.assign(static_cast<size_t>(picture.width) * picture.height * 3, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(buffer);
    glReadPixels(0, 0, picture.width, picture.height, GL_RGB, GL_UNSIGNED_BYTE, picture.rgb.data());
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return picture;
}

// One frame in the order of the loop, read back just before the swap; the
// swap and the after-swap pass follow as at the end of a frame.
inline cPicture DrawFrame(cScene* scene) {
    glViewport(0, 0, scene->windowWidth, scene->windowHeight);
    int began = 0;
    for (int i = 0; i < 100 && !began; ++i) began = BeginFrame();
    EXPECT_EQ(began, 1);
    RenderScene();
    PostEffectEndPasses(scene);
    glViewport(0, 0, scene->windowWidth, scene->windowHeight);
    FadePass(scene);
    cPicture picture = ReadPicture(scene, GL_BACK);
    PlatformSwapBuffers(scene->deviceContext);
    BloomAfterSwapPass(scene);
    return picture;
}

inline void ExpectResting() {
    char what[200] = "";
    EXPECT_EQ(CheckRestingGLState(what, sizeof what), 1) << what;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Mono 320 x 200 engine, camera at the origin looking down -z, clear
// colour dark grey.
class EffectTest : public EngineTest {
protected:
    EngineOptions Options() const override {
        EngineOptions options = EngineTest::Options();
        options.mono = 1;
        return options;
    }
    void SetUp() override {
        EngineTest::SetUp();
        if (!scene) return;
        scene->stereo = 0;
        SetClearColor(0.1f, 0.1f, 0.1f);
        render_test::LookDownNegativeZ(scene);
    }
    // A square at distance 500 of the given grey; x shifts it sideways.
    cObject* AddSquare(float x, float grey, float half = 60.0f) {
        cObject* object = render_test::AddQuad(scene, -500.0f, half);
        if (!object) return nullptr;
        render_test::SetGroupDiffuse(object, grey, grey, grey, 1.0f);
        SetPosition(object, x, 0.0f, -500.0f);
        return object;
    }
    // An RGB texture of one colour; slot 0 is filled first so the id is
    // never the font's.
    int SolidTexture(uint8_t r, uint8_t g, uint8_t b, int side = 64) {
        std::vector<uint8_t> pixels(static_cast<size_t>(side) * side * 3);
        for (size_t i = 0; i < pixels.size(); i += 3) {
            pixels[i] = r;
            pixels[i + 1] = g;
            pixels[i + 2] = b;
        }
        if (!scene->textures[0].inUse)
            TextureFromPixels(scene, pixels.data(), side, side, GL_REPEAT);
        return TextureFromPixels(scene, pixels.data(), side, side, GL_REPEAT);
    }
};

// The rightmost column of row y whose red channel is at least level.
inline int RightEdge(const cPicture& picture, int y, int level) {
    int edge = -1;
    for (int x = 0; x < picture.width; ++x) {
        if (picture.Red(x, y) >= level) edge = x;
    }
    return edge;
}

}  // namespace effect_test
