// Screenshots through FreeImage's PNG writer, written whole into place.
#include "assets/screenshot.h"

#include <FreeImage.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "assets/image_io.h"
#include "core/scene.h"
#include "gl/gl_state.h"
#include "platform/log.h"
#include "platform/platform.h"

namespace {
constexpr int PNG_BEST_COMPRESSION = 9;

void ScreenshotName(int n, char* out, int size) { std::snprintf(out, size, "screen%d.png", n); }

// The picture on screen as a PNG file through write; 0 when it cannot be
// read or encoded.
int CapturePng(cScene* scene, PlatformFileWrite* write) {
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    int w = viewport[2];
    int h = viewport[3];
    // The "size" command can set a viewport far larger than the window
    // (up to the driver's 16384 a side, 800 MB of pixels): nothing beyond
    // the window is on screen to be read.
    PlatformRect client;
    if (scene->window && PlatformGetClientRect(scene->window, &client)) {
        w = std::min(w, client.right - client.left);
        h = std::min(h, client.bottom - client.top);
    }
    if (w <= 0 || h <= 0) return 0;
    const int pitch = ScreenshotRowPitch(w);
    auto* pixels = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(pitch) * h));
    if (!pixels) return 0;

    // Rows are padded to four bytes; make sure the pack alignment says so.
    GLint packAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    SetPackAlignment(4);
    // The picture on screen: the front buffer, or the back buffer on
    // software drivers that keep no readable front buffer but leave the
    // shown frame behind on swap.
    // Only this read and the platform's probe choose a read buffer; the one
    // found is put back below.
    GLint readBuffer = GL_BACK;
    glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    glReadBuffer(PlatformPresentedBuffer());
    glFinish();
    // Always from the window's lower-left corner, whatever the viewport's origin.
    glReadPixels(0, 0, w, h, GL_BGR, GL_UNSIGNED_BYTE, pixels);
    glReadBuffer(static_cast<GLenum>(readBuffer));
    SetPackAlignment(packAlignment);

    int saved = 0;
    FIBITMAP* bitmap =
        FreeImage_ConvertFromRawBits(pixels, w, h, pitch, 24, 0xFF0000, 0x00FF00, 0x0000FF, FALSE);
    if (bitmap) {
        FreeImageIO io = MakeFileImageIO();
        saved =
            FreeImage_SaveToHandle(FIF_PNG, bitmap, &io, write->file, PNG_BEST_COMPRESSION) ? 1 : 0;
        FreeImage_Unload(bitmap);
    }
    std::free(pixels);
    return saved;
}

// Fills the write begun by the caller and puts the file in place; logs
// where it went or why it did not.
int FinishScreenshot(cScene* scene, PlatformFileWrite* write, const char* shownName) {
    if (!CapturePng(scene, write)) {
        PlatformAbandonWrite(write);
        LogMessage(LOG_ERROR,
                   "cannot write screenshot %s: the picture could not be read or encoded",
                   shownName);
        return 0;
    }
    if (!PlatformFinishWrite(write, 0)) {
        LogMessage(LOG_ERROR, "cannot write screenshot %s: %s", shownName, write->why);
        return 0;
    }
    LogMessage(LOG_INFO, "screenshot written to %s", write->target);
    return 1;
}

}  // namespace

int ScreenshotRowPitch(int width) { return (3 * width + 3) / 4 * 4; }

int FindFreeScreenshotNumber(const char* folder) {
    char name[32];
    for (int n = 1; n < INT_MAX; ++n) {
        ScreenshotName(n, name, sizeof name);
        if (!PlatformDataNameTaken(folder, name)) return n;
    }
    return 0;
}

int SaveScreenshot(cScene* scene) {
    const char* folder = GetOutputFolder(scene);
    const int n = FindFreeScreenshotNumber(folder);
    if (n == 0) return 0;
    char name[32];
    ScreenshotName(n, name, sizeof name);
    PlatformFileWrite write;
    if (!PlatformBeginDataWrite(folder, name, &write)) {
        LogMessage(LOG_ERROR, "cannot write screenshot %s%s: %s", folder, name, write.why);
        return 0;
    }
    return FinishScreenshot(scene, &write, write.target) ? n : 0;
}

int SaveScreenshotAs(cScene* scene, const char* path) {
    if (!path) return SaveScreenshot(scene) != 0;
    PlatformFileWrite write;
    if (!PlatformBeginWrite(path, &write)) {
        LogMessage(LOG_ERROR, "cannot write screenshot %s: %s", path, write.why);
        return 0;
    }
    return FinishScreenshot(scene, &write, path);
}
