// Fuzz target: font descriptions parsed from memory, then texts measured
// with the tables they gave.
#include <cstdint>

#include "assets/text.h"
#include "core/scene.h"
#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static cScene* scene = [] {
        QuietLog();
        return new cScene;
    }();
    static const char* const TEXTS[] = {"", "A", "Hello, world", "AVAVAVAVAVAVAVAV",
                                        "\x01\x7f\xff"};
    ParseFontDescription(scene, data, size);
    for (const char* text : TEXTS) MeasureText(scene, text);
    // Every character once, kerning between each pair of neighbours.
    char all[256];
    for (int i = 1; i < 256; ++i) all[i - 1] = static_cast<char>(i);
    all[255] = '\0';
    MeasureText(scene, all);
    ParseFontDescription(scene, nullptr, 0);
    return 0;
}
