// The engine context's reset: defaults plus the physics world, the image
// library and the key table.
#include "app/scene_context.h"

#include <cstdlib>
#include <ctime>

#include "app/input.h"
#include "assets/texture.h"
#include "physics/physics_world.h"
#include "platform/platform.h"
#include "registry/registry.h"

bool ResetScene(cScene* s) {
    // The physics world and the library reference are made together, so a
    // world means this scene was reset before.
    if (s->dynamicsWorld) {
        DeleteAllAndQueue(s);
        DeleteAllTextures(s);
        DestroyPhysicsWorld(s);
        ReleaseImageLibrary();
    }
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    SetSceneDefaults(s, PlatformGetTickCount());
    FillKeyTable(s);
    const float gravity[3] = {0, -10, 0};
    CreatePhysicsWorld(s, gravity);
    InitImageLibrary();
    return true;
}
