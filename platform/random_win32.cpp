// rand() and srand() for Windows builds: the generator of the GNU C library
// (additive feedback over 31 words, seeded by a Lehmer generator), in place
// of the Microsoft run-time library's 15-bit one. The engine draws its
// random numbers from rand(), so a seeded run (--seed) builds the same
// scene and draws the same pictures as on Linux. Linked before the
// run-time library, these definitions are the ones every caller gets.
#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace {

constexpr int DEGREE = 31;
constexpr int SEPARATION = 3;
constexpr int DISCARDED = 310;  // the first values, which still show the seed

std::mutex sMutex;
uint32_t sState[DEGREE];
int sFront = SEPARATION;
int sRear = 0;
bool sSeeded = false;

uint32_t Next() {
    sState[sFront] += sState[sRear];
    const uint32_t result = sState[sFront] >> 1;
    sFront = (sFront + 1) % DEGREE;
    sRear = (sRear + 1) % DEGREE;
    return result;
}

void Seed(unsigned seed) {
    int32_t word = seed == 0 ? 1 : static_cast<int32_t>(seed);
    sState[0] = static_cast<uint32_t>(word);
    for (int i = 1; i < DEGREE; ++i) {
        // 16807 * word mod (2^31 - 1) without overflow.
        const int32_t high = word / 127773;
        const int32_t low = word % 127773;
        word = 16807 * low - 2836 * high;
        if (word < 0) word += 2147483647;
        sState[i] = static_cast<uint32_t>(word);
    }
    sFront = SEPARATION;
    sRear = 0;
    for (int i = 0; i < DISCARDED; ++i) Next();
    sSeeded = true;
}

}  // namespace

extern "C" {

void __cdecl srand(unsigned int seed) {
    std::lock_guard<std::mutex> hold(sMutex);
    Seed(seed);
}

// 0 .. 2^31 - 1; unseeded it runs as seeded with 1.
int __cdecl rand(void) {
    std::lock_guard<std::mutex> hold(sMutex);
    if (!sSeeded) Seed(1);
    return static_cast<int>(Next());
}

}  // extern "C"
