// The engine window and its GL context (the platform chooses the pixel
// format), the initial GL state and what the context can do.
#pragma once

#include <cstdint>

// Position and size in this order: y, x, height, width (client pixels).
struct cWindowPosition {
    int16_t y, x, height, width;
};

// null position: the scene's window fields keep their values. Answers 1
// on success, 0 on any failure (what exists is left for shutdown).
int CreateGLWindow(const cWindowPosition* position);
// Opens the window as the scene's fields ask and takes its handles; a full
// screen window's size replaces the scene's, its position becomes (0, 0).
int CreateMainWindow(const cWindowPosition* position);
void DestroyWindowAndContext();
// 1 when the GL renderer string names a rasterizer that runs on the CPU.
int IsSoftwareRenderer(const char* renderer);
