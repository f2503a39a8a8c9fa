// Keeps the GL and EGL drivers loaded for the life of the test process.
// Mesa unloads its driver when the last context goes; allocations the driver keeps would
// then be reported by the leak checker against an unloaded module that no
// suppression can name. Pinned, they show the driver's name.
#include <dlfcn.h>
#include <glob.h>

#if defined(__SANITIZE_ADDRESS__)
namespace {

struct DriverPin {
    DriverPin() {
        glob_t found;
        if (glob("/usr/lib/*/dri/swrast_dri.so", 0, nullptr, &found) == 0) {
            for (size_t i = 0; i < found.gl_pathc; ++i)
                dlopen(found.gl_pathv[i], RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
            globfree(&found);
        }
        // Off screen, SDL loads EGL and unloads it at shutdown: the same
        // holds for what the EGL driver keeps.
        dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        dlopen("libEGL_mesa.so.0", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    }
};

const DriverPin sPin;

}  // namespace
#endif
