// Map file and bindings at the size limit: reading and writing the text file
// of a 256 x 256 map with all 64 layers painted and of a sparse one, and
// binding it to the graphics scene (64 tile maps) and to the physics world.
#include "bench_gl.hpp"
#include "graphics_scene.hpp"
#include "map.hpp"
#include "physics.hpp"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int32_t SIDE = 256;  // 256 x 256 = MAP_MAX_CELLS
static_assert((int64_t)SIDE * SIDE == MAP_MAX_CELLS);
constexpr int32_t RECTANGLES = 1024;  // collision rectangles, a generous level's worth

enum fill : int { FULL = 0, SPARSE = 1 };

struct bench_map {
    std::string path;  // the map's file, written once
    uint64_t bytes;    // its size
    map* loaded;       // the map read back from it
    int64_t painted;   // non-empty cells over all layers
};
bench_map maps[2];

// Full: every cell of every layer holds a tile (values 1 to 255 as the
// terrain sheet has them). Sparse: one cell in 64, spread over the layers,
// as a level that paints a ground layer and some decoration would.
bench_map make_map(int kind) {
    map* m = map_alloc(SIDE, SIDE);
    if (!m) exit(1);
    const int64_t total = (int64_t)MAP_LAYERS * MAP_MAX_CELLS;
    int64_t painted = 0;
    for (int64_t i = 0; i < total; i++) {
        if (kind == SPARSE && i % 64 != (i / MAP_MAX_CELLS) % 64) continue;
        m->tiles[i] = (int32_t)(i % 255) + 1;
        painted++;
    }
    uint64_t len = 0;
    char* text = map_export(m, &len);
    map_free(m);
    bench_map out{};
    out.path = "/tmp/tilecast_map_bench_" + std::to_string(getpid()) + (kind == FULL ? "_full" : "_sparse");
    FILE* f = fopen(out.path.c_str(), "wb");
    if (!f || fwrite(text, 1, len, f) != len) exit(1);
    free(text);
    for (int r = 0; r < RECTANGLES; r++) {
        fprintf(f, "collision %f %f %f %f\n", 8.0 + (r % 32) * 8, 8.0 + (r / 32) * 8, 2.0, 1.5);
    }
    out.bytes = (uint64_t)ftell(f);
    fclose(f);
    out.loaded = map_load(out.path.c_str());
    if (!out.loaded) exit(1);
    out.painted = painted;
    return out;
}

const char* fill_name(int kind) { return kind == FULL ? "full" : "sparse"; }

void report_bytes(benchmark::State& state, uint64_t bytes) {
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes);
    state.counters["MB"] = (double)bytes / 1e6;
}

void BM_MapLoad(benchmark::State& state) {
    const bench_map& b = maps[state.range(0)];
    state.SetLabel(fill_name((int)state.range(0)));
    for (auto _ : state) {
        map* m = map_load(b.path.c_str());
        if (!m || m->width != SIDE || m->tiles[MAP_MAX_CELLS * 63 + 63] != b.loaded->tiles[MAP_MAX_CELLS * 63 + 63]) {
            state.SkipWithError("map_load read a different map");
            break;
        }
        benchmark::DoNotOptimize(m->tiles);
        map_free(m);
    }
    report_bytes(state, b.bytes);
}
BENCHMARK(BM_MapLoad)->Arg(FULL)->Arg(SPARSE)->Unit(benchmark::kMillisecond);

void BM_MapExport(benchmark::State& state) {
    const bench_map& b = maps[state.range(0)];
    state.SetLabel(fill_name((int)state.range(0)));
    for (auto _ : state) {
        uint64_t len = 0;
        char* text = map_export(b.loaded, &len);
        if (!text || len != b.bytes) {  // the file holds exactly what the writer gave
            state.SkipWithError("map_export wrote a different text");
            free(text);
            break;
        }
        benchmark::DoNotOptimize(text);
        free(text);
    }
    report_bytes(state, b.bytes);
}
BENCHMARK(BM_MapExport)->Arg(FULL)->Arg(SPARSE)->Unit(benchmark::kMillisecond);

// 64 static tile buffers built from the layers; glFinish so the upload counts.
void BM_MapSetGfxScene(benchmark::State& state) {
    const bench_map& b = maps[state.range(0)];
    state.SetLabel(fill_name((int)state.range(0)));
    for (auto _ : state) {
        map_set_gfx_scene(b.loaded);
        glFinish();
    }
    int64_t instances = 0;
    for (int32_t layer = 0; layer < MAP_LAYERS; layer++) {
        const gfx_tmap* t = gfx_scene_tilemap(layer);
        instances += t ? t->count : 0;
    }
    if (instances != b.painted) state.SkipWithError("the scene's tile maps miss painted cells");
    state.counters["tiles"] = (double)instances;
}
BENCHMARK(BM_MapSetGfxScene)->Arg(FULL)->Arg(SPARSE)->Unit(benchmark::kMillisecond);

// One static body per rectangle; the world is emptied between calls untimed.
void BM_MapSetPhxScene(benchmark::State& state) {
    const bench_map& b = maps[FULL];
    uint32_t last = 0;
    for (auto _ : state) {
        state.PauseTiming();
        phx_reset();
        state.ResumeTiming();
        map_set_phx_scene(b.loaded);
        last = phx_new();  // the next free handle: one past the rectangles
        benchmark::DoNotOptimize(last);
    }
    if (last != RECTANGLES + 1) state.SkipWithError("not one body per rectangle");
    state.counters["bodies"] = RECTANGLES;
}
BENCHMARK(BM_MapSetPhxScene)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    bench_gl gl = bench_gl_open();
    gfx_scene_setup();
    phx_init();
    maps[FULL] = make_map(FULL);
    maps[SPARSE] = make_map(SPARSE);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (bench_map& b : maps) {
        map_free(b.loaded);
        unlink(b.path.c_str());
    }
    gfx_scene_reset();
    phx_end();
    bench_gl_close(&gl);
    return 0;
}
