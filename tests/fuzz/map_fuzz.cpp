// libFuzzer target for the map reader: any bytes as a map file must load to a
// map within the size limit or to null, never crash or touch memory it does
// not own; a loaded map must also export. Built with -DTILECAST_FUZZ=ON (clang).
#include "map.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

static std::string fuzz_path;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The reader reports on standard output; keep the fuzzer's own log readable.
    if (!freopen("/dev/null", "w", stdout)) return 1;
    const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    fuzz_path = std::string(dir) + "/tilecast-map-fuzz-" + std::to_string(getpid()) + ".txt";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* file = fopen(fuzz_path.c_str(), "wb");
    if (!file) abort();
    fwrite(data, 1, size, file);
    fclose(file);
    map* m = map_load(fuzz_path.c_str());
    if (m) {
        int64_t cells = (int64_t)m->width * m->height;
        if (m->width < 0 || m->height < 0 || m->width > MAP_MAX_CELLS || m->height > MAP_MAX_CELLS ||
            cells > MAP_MAX_CELLS)
            abort();
        uint64_t len = 0;
        free(map_export(m, &len));
        map_free(m);
    }
    return 0;
}
