// The engine window and its GL context, made through a throw-away window
// so a multisampled pixel format can be chosen.
#pragma once

#include <cstdint>

// Position and size in this order: y, x, height, width (client pixels).
struct cWindowPosition {
    int16_t y, x, height, width;
};

// null position: the scene's window fields keep their values. Answers 1
// on success, 0 on any failure (what exists is left for shutdown).
int CreateGLWindow(const cWindowPosition* position);
int CreateDummyWindow();
int CreateMainWindow(const cWindowPosition* position);
void DestroyWindowAndContext();
// 1 when the GL renderer string names a rasterizer that runs on the CPU.
int IsSoftwareRenderer(const char* renderer);
