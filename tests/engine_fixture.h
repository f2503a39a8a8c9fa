// A real engine with a real GL context (Mesa under Xvfb in CI) and an empty
// scene, for tests that draw or upload. Each test gets a fresh engine.
#pragma once

#include <gtest/gtest.h>

#include "app/main_loop.h"
#include "core/scene.h"

class EngineTest : public ::testing::Test {
protected:
    // Small windowed engine without the demonstration; override to change.
    virtual EngineOptions Options() const {
        EngineOptions options;
        options.windowed = 1;
        options.width = 320;
        options.height = 200;
        options.buildDemo = 0;
        return options;
    }
    void SetUp() override {
        ASSERT_TRUE(StartEngine(Options())) << "no GL context: see the engine's message above";
        scene = gScene;
    }
    void TearDown() override { ShutdownEngine(); }

    cScene* scene = nullptr;
};
