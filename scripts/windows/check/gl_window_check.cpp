// Proves the Windows toolchain and the SDL2 build: a GL window clears to a known colour
// and reads it back, and a named file mapping (what the command queue shares) opens by name.
// Exit code 0 only when everything matched.
#include <SDL.h>
#include <SDL_opengl.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Runs two independent checks and turns their results into the exit code. check_gl clears a small
// hidden-from-nothing GL back buffer and compares one pixel with these bytes, each being the clear
// colour times 255, as in 0.2 * 255 = 51. check_mapping writes through one view of a named mapping
// and reads through another. Each check releases its own resources, so neither depends on the
// other.
constexpr unsigned char kExpected[3] = {51, 102, 153};  // 0.2, 0.4, 0.6

bool check_gl() {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::printf("SDL_Init failed: %s\n", SDL_GetError());
    return false;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_Window* window = SDL_CreateWindow("vandrel-check", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                        64, 64, SDL_WINDOW_OPENGL);
  if (!window) {
    std::printf("SDL_CreateWindow failed: %s\n", SDL_GetError());
    SDL_Quit();
    return false;
  }
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (!context) {
    std::printf("SDL_GL_CreateContext failed: %s\n", SDL_GetError());
    SDL_DestroyWindow(window);
    SDL_Quit();
    return false;
  }
  std::printf("video driver: %s\n", SDL_GetCurrentVideoDriver());
  std::printf("GL_RENDERER: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
  std::printf("GL_VERSION: %s\n", reinterpret_cast<const char*>(glGetString(GL_VERSION)));

  glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  // The read must come before the swap, after which the back buffer's contents are undefined.
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  unsigned char pixel[4] = {0, 0, 0, 0};
  glReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  // GL holds an error until it is asked for, so this also catches failures in the calls before the
  // read.
  const GLenum error = glGetError();
  std::printf("pixel: %d %d %d %d\n", pixel[0], pixel[1], pixel[2], pixel[3]);

  bool ok = error == GL_NO_ERROR;
  if (!ok) std::printf("GL error 0x%04x\n", error);
  // Alpha is left out, since a framebuffer without alpha bits reads back 1.0 whatever was cleared.
  for (int i = 0; i < 3; ++i) {
    // One step of slack for the float to byte rounding.
    if (std::abs(pixel[i] - kExpected[i]) > 1) ok = false;
  }
  SDL_GL_SwapWindow(window);
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return ok;
}

bool check_mapping() {
  const wchar_t* name = L"Local\\vandrel-check";
  // INVALID_HANDLE_VALUE asks for memory backed by the paging file instead of a real file. Failure
  // is reported as null.
  HANDLE owner = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name);
  if (!owner) {
    std::printf("CreateFileMapping failed: error %lu\n", GetLastError());
    return false;
  }
  bool ok = false;
  // A second handle opened by name must see what the first one wrote.
  HANDLE peer = OpenFileMappingW(FILE_MAP_READ, FALSE, name);
  if (!peer) {
    std::printf("OpenFileMapping failed: error %lu\n", GetLastError());
  } else {
    auto* written = static_cast<volatile unsigned*>(MapViewOfFile(owner, FILE_MAP_WRITE, 0, 0, 4096));
    // Volatile forces a real load through the second view, so the compiler cannot reuse the value
    // just written.
    auto* read = static_cast<const volatile unsigned*>(MapViewOfFile(peer, FILE_MAP_READ, 0, 0, 4096));
    if (written && read) {
      *written = 0x5eedu;
      ok = *read == 0x5eedu;
      std::printf("file mapping Local\\vandrel-check: %s\n", ok ? "shared" : "not shared");
    } else {
      std::printf("MapViewOfFile failed: error %lu\n", GetLastError());
    }
    // Either view may be null if only one mapping succeeded.
    if (written) UnmapViewOfFile(const_cast<unsigned*>(written));
    if (read) UnmapViewOfFile(const_cast<unsigned*>(read));
    CloseHandle(peer);
  }
  CloseHandle(owner);
  return ok;
}

}  // namespace

// SDL may rename main to its own entry point on Windows, which needs exactly these parameters.
int main(int, char**) {
  // Both results are stored first, so a GL failure does not short-circuit the mapping check.
  const bool gl = check_gl();
  const bool mapping = check_mapping();
  std::printf("%s\n", gl && mapping ? "check passed" : "check FAILED");
  std::fflush(stdout);
  return gl && mapping ? 0 : 1;
}
