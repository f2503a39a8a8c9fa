// Fuzz target: image files decoded from memory with the size limits, under
// each of the names that choose a format when the bytes do not, and with
// and without a side limit.
#include <cstdint>

#include "assets/image_reader.h"
#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int started = [] {
        QuietLog();
        return InitImageLibrary();
    }();
    (void)started;
    // The last byte picks the name (for formats known only by their
    // extension, like TGA) and the side limit.
    static const char* const NAMES[] = {"fuzz.tga", "fuzz.png", "fuzz.gif", "fuzz.bmp",
                                        "fuzz.pcx", "fuzz.ppm", "fuzz.sgi", "fuzz"};
    const uint8_t choice = size > 0 ? data[size - 1] : 0;
    const char* name = NAMES[choice % 8];
    const int limit = (choice & 0x80) ? 64 : 0;
    cImage image;
    if (ReadImageBytes(data, size, name, limit, &image)) {
        // Every pixel the answer claims is there.
        const size_t bytes = static_cast<size_t>(image.width) * image.height * image.components;
        volatile uint8_t sum = 0;
        for (size_t i = 0; i < bytes; i += 61) sum = sum + image.pixels[i];
        if (bytes) sum = sum + image.pixels[bytes - 1];
        ReleaseImage(&image);
    }
    return 0;
}
