// The platform contract: all the engine asks of the operating system, and
// so the complete list of what a port provides: one GL window with its
// context, its events, time, a lock and data files (the shared command
// queue has its own header). This build keeps it on SDL2; nothing above
// this folder sees SDL or knows which system it runs on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct PlatformWindow;     // the engine's one top-level window
struct PlatformDC;         // the drawing surface of that window
struct PlatformGLContext;  // its OpenGL rendering context
struct PlatformLock;       // a recursive lock

// ---- key codes
// The engine binds virtual-key numbers (the command layer and the key
// table store them); letters and digits are their ASCII upper-case codes
// ('A'..'Z', '0'..'9'). A port maps its own key codes onto these.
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

// Mouse buttons: the button of a button event, and bits of the mask of
// buttons held.
constexpr int32_t VD_BUTTON_LEFT = 1;
constexpr int32_t VD_BUTTON_RIGHT = 2;

// ---- events
enum PlatformEventType : int {
    EVENT_NONE = 0,
    EVENT_KEY_DOWN,     // key; auto-repeat gives more of these
    EVENT_KEY_UP,       // key
    EVENT_MOUSE_MOVE,   // x, y in client pixels; buttons held
    EVENT_BUTTON_DOWN,  // key: VD_BUTTON_LEFT or _RIGHT; x, y; buttons held after it
    EVENT_BUTTON_UP,    // as EVENT_BUTTON_DOWN
    EVENT_WHEEL,        // wheel: one notch, +1 away from the user, -1 towards; x, y; buttons
    EVENT_RESIZE,       // x, y: the new client width and height
    EVENT_CLOSE,        // the close box, an interrupt, the session ending or a posted close
};

struct PlatformEvent {
    PlatformEventType type;
    int32_t key;      // virtual-key code (key events) or the button (button events)
    int32_t x, y;     // pointer position, or the client size of EVENT_RESIZE
    int32_t wheel;    // notches of EVENT_WHEEL
    int32_t buttons;  // VD_BUTTON_* bits held
};

// ---- the GL window
// What the engine wants of its window. The port picks the pixel format:
// first every bit count with exactly `samples` samples, then the same
// without multisampling (said once, as information), else the plain
// colour, depth and stencil bits without alpha (a warning).
struct PlatformWindowRequest {
    const char* title;
    int x, y;           // top-left corner of a window; full screen: ignored
    int width, height;  // client size; full screen: the display's replaces it
    int fullScreen;     // 1: borderless, covering the display
    int colorBits, alphaBits, depthBits, stencilBits;  // always double-buffered
    int samples;        // >0: multisampled with exactly this many samples
};

struct PlatformRect {
    int left, top, right, bottom;
};

// What opening made. The context is current; the sizes are the ones the
// window really got.
struct PlatformOpened {
    PlatformWindow* window;
    PlatformDC* dc;
    PlatformGLContext* context;
    int x, y, width, height;
};

// ---- lifetime of the layer itself
// On POSIX systems, without DISPLAY, WAYLAND_DISPLAY and SDL_VIDEODRIVER it
// draws off screen (EGL); SDL_VIDEODRIVER, when set, names the driver to use.
int PlatformInit();  // 1 ok, 0 no video (the reason is logged)
// Closes the window and lets go of the video system; PlatformInit may follow.
void PlatformShutdown();
// Name of the video driver in use ("x11", "wayland", "offscreen"); "" before
// PlatformInit.
const char* PlatformVideoDriver();

// ---- window and context
// Opens the one window with a GL context made current on it, shown, in
// front and with the keyboard focus (the video system starts if it has
// not). 1 on success; 0 when one is already open or any step fails: said
// once, with what and why, and nothing is left open.
int PlatformOpenWindow(const PlatformWindowRequest* request, PlatformOpened* out);
// Makes no context current, deletes the window's context and the window,
// and drops the events posted to it. A window not open is ignored.
void PlatformCloseWindow(PlatformWindow* window);
// Shows the window again, brings it to the front and gives it the focus.
void PlatformRaiseWindow(PlatformWindow* window);
// The client area: (0, 0, width, height). 0 when the window is not open.
int PlatformGetClientRect(PlatformWindow* window, PlatformRect* rect);
// The title the window was opened with; null when it is not open.
const char* PlatformGetWindowTitle(PlatformWindow* window);
// Null, null: no context current. Cheap when nothing changes (called
// before every texture upload); a failure is logged once.
int PlatformMakeCurrent(PlatformDC* dc, PlatformGLContext* context);
// Presents the frame. Off screen, where a swap shows nothing, the frame is
// also finished here, so that frames do not pile up in the driver.
int PlatformSwapBuffers(PlatformDC* dc);
// A GL entry point by name, null when the driver has none (or before init).
void* PlatformGetProcAddress(const char* name);
int PlatformHasSwapControl();  // the driver lets the swap interval be set
int PlatformSetSwapInterval(int interval);
int PlatformGetSwapInterval();
// The colour buffer (GL_FRONT or GL_BACK) that holds the last presented
// frame after a swap. Some software drivers keep no readable front buffer
// but leave the back buffer intact on swap.
unsigned PlatformPresentedBuffer();

// ---- events
// Takes the next event: posted ones first, then the device's, in order.
// A wheel turned several notches gives one event per notch. 1 when one was
// taken; events of other windows are dropped.
int PlatformPollEvent(PlatformEvent* event);
// Queues an event ahead of the device's (the engine closes its window this
// way). 0 when no window is open.
int PlatformPostEvent(const PlatformEvent* event);

// ---- memory
// The GL driver allocates and frees large blocks on texture changes: the
// allocator keeps freed memory for reuse instead of handing it back to the
// system each time. Called when the engine starts.
void PlatformKeepFreedMemory();

// ---- time, lock, files
uint32_t PlatformGetTickCount();  // monotonic milliseconds; wraps at 32 bits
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
// What tells a file's content changed without reading it: while every field
// stays, the file is the one it was. 1 when path names an existing entry.
struct PlatformFileStamp {
    uint64_t device, inode;
    int64_t size;
    int64_t modifiedSeconds, modifiedNanoseconds;  // the content's last change
    int64_t changedSeconds, changedNanoseconds;    // the entry's last change
    bool operator==(const PlatformFileStamp&) const = default;
};
int PlatformStampFile(const char* path, PlatformFileStamp* stamp);
int64_t PlatformCalendarSeconds();  // seconds since 1970 by the wall clock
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
// translated like the ones a person makes. 0 when the window is not open.
int PlatformInjectKey(PlatformWindow* window, const char* keyName, int down);
int PlatformInjectMouseMove(PlatformWindow* window, int x, int y);
int PlatformInjectMouseButton(PlatformWindow* window, int button, int down, int x, int y);
int PlatformInjectMouseWheel(PlatformWindow* window, int steps);  // >0 away from the user
int PlatformInjectClose(PlatformWindow* window);
