// libFuzzer target for Tiled's tileset files: the first byte picks the .tsx
// (XML) or JSON form, the rest is the file. Any bytes must parse or give one
// reason, never crash, leak or recurse past the nesting limit.
#include "map_tiled.hpp"

#include <cstdio>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return freopen("/dev/null", "w", stdout) ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const char* path = data[0] & 1 ? "fuzz.tsj" : "fuzz.tsx";
    char problem[256];
    if (!map_tiled_check_tileset(reinterpret_cast<const char*>(data + 1), size - 1, path, problem, sizeof problem) &&
        (problem[0] == 0 || !memchr(problem, 0, sizeof problem)))
        __builtin_trap();  // a refusal always says why
    return 0;
}
