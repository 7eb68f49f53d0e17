// libFuzzer target for the Tiled readers: the first byte picks TMX or JSON,
// the rest is the file. Any bytes must give a map within the size limit or
// null, never a crash, a leak or an allocation the file's numbers asked for;
// a map that loads must also write out in both Tiled formats and ours.
#include "map.hpp"
#include "map_tiled.hpp"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The readers report on standard output; keep the fuzzer's own log readable.
    return freopen("/dev/null", "w", stdout) ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    map_format format = data[0] & 1 ? MAP_FORMAT_TMJ : MAP_FORMAT_TMX;
    char problem[512];
    map* m =
        map_tiled_parse(reinterpret_cast<const char*>(data + 1), size - 1, format, "fuzz", problem, sizeof problem);
    if (!m) return 0;
    int64_t cells = (int64_t)m->width * m->height;
    if (m->width < 0 || m->height < 0 || cells > MAP_MAX_CELLS) abort();
    uint64_t len = 0;
    free(map_export(m, &len));
    free(map_tiled_export(m, MAP_FORMAT_TMX, "fuzz.tmx", &len, problem, sizeof problem));
    free(map_tiled_export(m, MAP_FORMAT_TMJ, "fuzz.tmj", &len, problem, sizeof problem));
    map_free(m);
    return 0;
}
