// The check that keeps asset names inside the data folder.
#include "assets/asset_name.h"

int IsSafeAssetName(const char* name) {
    if (!name || !name[0]) return 0;
    if (name[0] == '/' || name[0] == '\\') return 0;
    if (name[1] == ':') return 0;  // drive letter
    const char* part = name;
    while (true) {
        const char* end = part;
        while (*end && *end != '/' && *end != '\\') ++end;
        if (end - part == 2 && part[0] == '.' && part[1] == '.') return 0;
        if (!*end) return 1;
        part = end + 1;
    }
}
