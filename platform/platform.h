// The platform layer: everything the engine needs from the operating system
// (windows, GL contexts, messages, time, locks, files). Built on SDL2; no
// other folder sees SDL. Messages use Windows numbering and packing so the
// engine's window procedure reads them the way it always has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct PlatformWindow;     // a top-level window
struct PlatformDC;         // the drawing surface of a window
struct PlatformGLContext;  // an OpenGL rendering context
struct PlatformInstance;   // the module instance handle
struct PlatformLock;       // a critical section

// ---- window messages (values and lParam/wParam packing as on Windows)
constexpr uint32_t VD_WM_SIZE = 0x0005;
constexpr uint32_t VD_WM_CLOSE = 0x0010;
constexpr uint32_t VD_WM_QUIT = 0x0012;
constexpr uint32_t VD_WM_KEYDOWN = 0x0100;
constexpr uint32_t VD_WM_KEYUP = 0x0101;
constexpr uint32_t VD_WM_MOUSEMOVE = 0x0200;
constexpr uint32_t VD_WM_LBUTTONDOWN = 0x0201;
constexpr uint32_t VD_WM_LBUTTONUP = 0x0202;
constexpr uint32_t VD_WM_RBUTTONDOWN = 0x0204;
constexpr uint32_t VD_WM_RBUTTONUP = 0x0205;
constexpr uint32_t VD_WM_MOUSEWHEEL = 0x020A;

constexpr uintptr_t VD_MK_LBUTTON = 0x0001;  // wParam of mouse messages
constexpr uintptr_t VD_MK_RBUTTON = 0x0002;
constexpr int VD_WHEEL_DELTA = 120;

// Virtual-key codes the engine binds; letters and digits are their ASCII
// upper-case codes ('A'..'Z', '0'..'9').
constexpr int32_t VD_VK_BACK = 0x08;
constexpr int32_t VD_VK_TAB = 0x09;
constexpr int32_t VD_VK_RETURN = 0x0D;
constexpr int32_t VD_VK_SHIFT = 0x10;
constexpr int32_t VD_VK_CONTROL = 0x11;
constexpr int32_t VD_VK_MENU = 0x12;
constexpr int32_t VD_VK_PAUSE = 0x13;
constexpr int32_t VD_VK_ESCAPE = 0x1B;
constexpr int32_t VD_VK_SPACE = 0x20;
constexpr int32_t VD_VK_PRIOR = 0x21;
constexpr int32_t VD_VK_NEXT = 0x22;
constexpr int32_t VD_VK_END = 0x23;
constexpr int32_t VD_VK_HOME = 0x24;
constexpr int32_t VD_VK_LEFT = 0x25;
constexpr int32_t VD_VK_UP = 0x26;
constexpr int32_t VD_VK_RIGHT = 0x27;
constexpr int32_t VD_VK_DOWN = 0x28;
constexpr int32_t VD_VK_INSERT = 0x2D;
constexpr int32_t VD_VK_DELETE = 0x2E;
constexpr int32_t VD_VK_NUMPAD0 = 0x60;
constexpr int32_t VD_VK_MULTIPLY = 0x6A;
constexpr int32_t VD_VK_ADD = 0x6B;
constexpr int32_t VD_VK_SUBTRACT = 0x6D;
constexpr int32_t VD_VK_DECIMAL = 0x6E;
constexpr int32_t VD_VK_DIVIDE = 0x6F;
constexpr int32_t VD_VK_F1 = 0x70;

inline intptr_t PlatformMakeLParam(int lo, int hi) {
    return static_cast<intptr_t>(static_cast<uint32_t>((lo & 0xFFFF) | ((hi & 0xFFFF) << 16)));
}
inline int16_t PlatformLoWord(intptr_t v) { return static_cast<int16_t>(v & 0xFFFF); }
inline int16_t PlatformHiWord(intptr_t v) { return static_cast<int16_t>((v >> 16) & 0xFFFF); }

struct PlatformMessage {
    PlatformWindow* window;  // null for thread messages (VD_WM_QUIT)
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};

using PlatformWindowProc = intptr_t (*)(PlatformWindow* window, uint32_t message,
                                        uintptr_t wParam, intptr_t lParam);

// ---- pixel formats
// Integer attribute pairs for PlatformChoosePixelFormat, ended by 0, 0.
enum PlatformPixelAttribute : int {
    VD_PF_DRAW_TO_WINDOW = 1,
    VD_PF_SUPPORT_OPENGL,
    VD_PF_FULL_ACCELERATION,  // value 1: hardware acceleration required
    VD_PF_COLOR_BITS,
    VD_PF_ALPHA_BITS,
    VD_PF_DEPTH_BITS,
    VD_PF_STENCIL_BITS,
    VD_PF_DOUBLE_BUFFER,
    VD_PF_SAMPLE_BUFFERS,
    VD_PF_SAMPLES,
};

// The classic descriptor: double buffer, RGBA, colour/depth/stencil bits.
struct PlatformPixelDescriptor {
    int colorBits;
    int depthBits;
    int stencilBits;
    int doubleBuffer;
};

// ---- window styles
enum PlatformWindowStyle : int {
    WINDOW_OVERLAPPED = 0,  // framed, movable window at the given position
    WINDOW_POPUP = 1,       // borderless pop-up (full screen once maximised)
};

enum PlatformShowMode : int {
    SHOW_NORMAL = 1,
    SHOW_MAXIMIZED = 3,
};

struct PlatformRect {
    int left, top, right, bottom;
};

// ---- lifetime of the layer itself
// Without DISPLAY, WAYLAND_DISPLAY and SDL_VIDEODRIVER the layer draws off
// screen (EGL); SDL_VIDEODRIVER, when set, names the driver to use.
int PlatformInit();       // 1 ok, 0 no video (the reason is logged)
void PlatformShutdown();
// Name of the video driver in use ("x11", "wayland", "offscreen"); "" before
// the first window.
const char* PlatformVideoDriver();
PlatformInstance* PlatformGetInstance();

// ---- windows
int PlatformRegisterClass(const char* className, PlatformWindowProc proc);
PlatformWindow* PlatformCreateWindow(const char* className, const char* title, int style, int x,
                                     int y, int width, int height);
void PlatformDestroyWindow(PlatformWindow* window);
void PlatformShowWindow(PlatformWindow* window, int showMode);
void PlatformSetForegroundWindow(PlatformWindow* window);
void PlatformSetFocus(PlatformWindow* window);
int PlatformGetWindowRect(PlatformWindow* window, PlatformRect* rect);
int PlatformGetClientRect(PlatformWindow* window, PlatformRect* rect);
PlatformDC* PlatformGetDC(PlatformWindow* window);
void PlatformReleaseDC(PlatformWindow* window, PlatformDC* dc);
const char* PlatformGetWindowTitle(PlatformWindow* window);

// ---- pixel format and GL context
int PlatformChooseClassicPixelFormat(PlatformDC* dc, const PlatformPixelDescriptor* desc);
// Finds a format matching every attribute pair (the sample count exactly);
// answers its number or 0.
int PlatformChoosePixelFormat(PlatformDC* dc, const int* attributes);
int PlatformSetPixelFormat(PlatformDC* dc, int format, const PlatformPixelDescriptor* desc);
PlatformGLContext* PlatformCreateContext(PlatformDC* dc);
int PlatformMakeCurrent(PlatformDC* dc, PlatformGLContext* context);  // null, null: none
int PlatformDeleteContext(PlatformGLContext* context);
int PlatformSwapBuffers(PlatformDC* dc);
void* PlatformGetProcAddress(const char* name);
int PlatformHasSwapControl();  // the driver lets the swap interval be set
int PlatformSetSwapInterval(int interval);
int PlatformGetSwapInterval();
// The colour buffer (GL_FRONT or GL_BACK) that holds the last presented
// frame after a swap. Some software drivers keep no readable front buffer
// but leave the back buffer intact on swap.
unsigned PlatformPresentedBuffer();

// ---- messages
// Removes the next waiting message (posted ones first); 1 when one was taken.
int PlatformPeekMessage(PlatformMessage* message);
intptr_t PlatformDispatchMessage(const PlatformMessage* message);
intptr_t PlatformDefWindowProc(PlatformWindow* window, uint32_t message, uintptr_t wParam,
                               intptr_t lParam);
int PlatformPostMessage(PlatformWindow* window, uint32_t message, uintptr_t wParam,
                        intptr_t lParam);
void PlatformPostQuitMessage(int exitCode);

// ---- time, locks, files
uint32_t PlatformGetTickCount();
void PlatformSleep(uint32_t milliseconds);
PlatformLock* PlatformCreateLock();
void PlatformEnterLock(PlatformLock* lock);
void PlatformLeaveLock(PlatformLock* lock);
void PlatformDeleteLock(PlatformLock* lock);
// Folder of the running executable with a trailing separator.
int PlatformGetModuleFolder(char* out, int size);
// 1 when folder names an existing directory.
int PlatformFolderExists(const char* folder);
// Opens folder + name for reading ("r" or "rb") where name is matched
// without regard to case. The name must stay inside the folder: absolute
// names and ".." answer null, and so does a link inside the folder that
// leads out of it (logged once). Files are written with PlatformBeginWrite.
FILE* PlatformOpenDataFile(const char* folder, const char* name, const char* mode);
// Writes the real on-disk path of folder + name (case-insensitive match of
// an existing file) into out; answers 1 when the file exists. The same
// names as PlatformOpenDataFile are refused.
int PlatformFindDataFile(const char* folder, const char* name, char* out, int size);
// 1 when some entry of the folder, of any kind (a file, a folder, a link
// wherever it leads, a FIFO), is called name without regard to case.
int PlatformDataNameTaken(const char* folder, const char* name);
// Lookups list each folder once and remember it while the folder's time
// stamp stays; a writer that makes a file in a folder by other means than
// PlatformOpenDataFile calls this after writing (null forgets every folder).
void PlatformForgetFolder(const char* folder);

// ---- files written whole
// Everything the engine writes goes to a new file beside its target,
// renamed over the target once complete: a failure leaves the old file as
// it was, a link at the target (symbolic or hard) is replaced and never
// written through, and an existing entry that is neither a plain file nor
// a link (a FIFO, a device, a folder) is refused. New files take mode 0644
// less the umask.
constexpr int PLATFORM_PATH_CHARS = 4096;
struct PlatformFileWrite {
    FILE* file = nullptr;  // the new file: write through it
    char target[PLATFORM_PATH_CHARS] = {};
    char temporary[PLATFORM_PATH_CHARS] = {};
    char why[256] = {};  // why the last step failed, for the caller's message
};
enum : int {
    PLATFORM_WRITE_SYNC = 1,  // on disk (file and folder) before answering
};
// Starts writing path. Answers 1, or 0 with why set.
int PlatformBeginWrite(const char* path, PlatformFileWrite* write);
// Starts writing folder + name: an existing entry whose name differs only
// in case is the one replaced (lookups would find it first); names leaving
// the folder are refused as PlatformOpenDataFile refuses them.
int PlatformBeginDataWrite(const char* folder, const char* name, PlatformFileWrite* write);
// The path PlatformBeginDataWrite would replace, for writers that take a
// path; answers 0 when the name is refused or out is too small.
int PlatformDataWritePath(const char* folder, const char* name, char* out, int size);
// Closes the new file and renames it over the target. Answers 1, or 0 with
// why set, the target untouched and the new file gone.
int PlatformFinishWrite(PlatformFileWrite* write, int flags);
// Closes and removes the new file; the target stays as it was.
void PlatformAbandonWrite(PlatformFileWrite* write);
// The whole of bytes as path in one call. Answers 1, or 0 with why set.
int PlatformWriteWholeFile(const char* path, const void* bytes, size_t size, int flags,
                           PlatformFileWrite* write);

// ---- synthetic input for tests: queued as real device events and
// translated like the ones a person makes.
int PlatformInjectKey(PlatformWindow* window, const char* keyName, int down);
int PlatformInjectMouseMove(PlatformWindow* window, int x, int y);
int PlatformInjectMouseButton(PlatformWindow* window, int button, int down, int x, int y);
int PlatformInjectMouseWheel(PlatformWindow* window, int steps);  // >0 away from the user
int PlatformInjectClose(PlatformWindow* window);
