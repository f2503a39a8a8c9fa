// Lookups across the scene's data folders, in their order.
#include "assets/data_folders.h"

#include "core/scene.h"
#include "platform/platform.h"

// Tries the folders in the order GetDataFolders lists them and stops at the first success; the
// caller closes the returned file.
FILE* OpenDataFile(const cScene* scene, const char* name, const char** folder) {
    const char* folders[MAX_DATA_FOLDERS];
    const int count = GetDataFolders(scene, folders);
    for (int i = 0; i < count; ++i) {
        if (FILE* file = PlatformOpenDataFile(folders[i], name, "rb")) {
            if (folder) *folder = folders[i];
            return file;
        }
    }
    return nullptr;
}

int ReadDataImage(const cScene* scene, const char* name, int limit, cImage* image) {
    const char* folders[MAX_DATA_FOLDERS];
    const int count = GetDataFolders(scene, folders);
    for (int i = 0; i < count; ++i) {
        // ReadImage empties *image before each try, so a failed folder leaves no pixels behind for
        // the next.
        if (ReadImage(folders[i], name, limit, image)) return 1;
    }
    return 0;
}
