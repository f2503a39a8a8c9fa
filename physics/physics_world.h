// The rigid-body world of the scene: created with the scene, stepped once
// per main-loop iteration with one fixed 1/60 s sub-step at most, destroyed
// at shutdown after the objects.
#pragma once

#include <cstdint>

struct cScene;

// Tick count (ms) of the previous step; 0 before the first step.
extern double lastPhysicsTime;

// Builds configuration, dispatcher, broadphase, solver and world into the
// scene's handles and sets the gravity. Answers 1.
int CreatePhysicsWorld(cScene* scene, const float gravity[3]);
// Gravity of the scene's world (world units per second squared).
void SetGravity(cScene* scene, const float gravity[3]);
// Releases the body of every object still holding one, then the world and
// its parts in reverse order of creation; every handle ends up null.
void DestroyPhysicsWorld(cScene* scene);
// Advances the world to the current tick count.
void StepPhysics(cScene* scene);
// The same step with the tick count given (ms); answers the number of
// fixed sub-steps actually run (0 or 1).
int StepPhysicsAt(cScene* scene, double now);
// Active objects with a dynamic body take their pose from it. Runs once a frame
// after the update pass, before anything is drawn.
void SyncBodies(cScene* scene);
