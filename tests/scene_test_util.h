// A bare engine context (no window, no GL context) for the registry and
// object tests that need only its tables and switches.
#pragma once

#include <memory>

#include "app/scene_context.h"
#include "core/scene.h"
#include "assets/image_reader.h"
#include "physics/physics_world.h"
#include "registry/registry.h"

struct BareScene {
    cScene* scene = new cScene();
    BareScene() { ResetScene(scene); }
    BareScene(const BareScene&) = delete;
    BareScene& operator=(const BareScene&) = delete;
    ~BareScene() {
        DeleteAllAndQueue(scene);
        DestroyPhysicsWorld(scene);
        ReleaseImageLibrary();
        delete scene;
    }
    cScene* operator->() const { return scene; }
};
