// The tile editor's per-frame drawing of the map being edited: every cell of
// every layer becomes a sprite record, each frame. A 16 x 16 map and one at
// the size limit (256 x 256), all 64 layers painted, the whole map in view.
#include "bench_gl.hpp"
#include "edit_tiles.hpp"
#include "map.hpp"
#include "tile_map_editor.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

namespace {

map* painted_map(int32_t side) {
    map* m = map_alloc(side, side);
    if (!m) exit(1);
    const int64_t total = (int64_t)MAP_LAYERS * side * side;
    for (int64_t i = 0; i < total; i++) m->tiles[i] = (int32_t)(i % 255) + 1;
    return m;
}

// The editor's camera with the whole map on the 800 x 600 frame.
void view_whole_map(int32_t side) {
    const float zoom = std::floor((float)BENCH_HEIGHT / (float)side);
    const vec2 offset{(BENCH_WIDTH - zoom * (float)side) / 2, 0}, scale{zoom, zoom};
    gfx_set_camera(&offset, &scale);
    gfx_camera_set_enabled(true);
}

void use_map(benchmark::State& state) {
    map_free(editor.map);
    editor.map = painted_map((int32_t)state.range(0));
    view_whole_map((int32_t)state.range(0));
    // One untimed frame grows the instance buffer to the map's size, as the
    // editor's first frame does; later frames reuse it.
    gfx_draw_begin(nullptr);
    editor_view_draw_layers(editor.map, MAP_LAYERS - 1, 1.0f);
    gfx_draw_end();
    glFinish();
}

int64_t cells_per_frame(benchmark::State& state) {
    return (int64_t)MAP_LAYERS * state.range(0) * state.range(0);
}

// Recording only: the loop over 64 x W x H cells into the mapped buffer.
void BM_EditorLayersRecord(benchmark::State& state) {
    use_map(state);
    uint32_t records = 0;
    for (auto _ : state) {
        gfx_draw_begin(nullptr);
        editor_view_draw_layers(editor.map, MAP_LAYERS - 1, 1.0f);
        state.PauseTiming();
        records = gfx_debug_sprite_count();
        gfx_draw_end();
        glFinish();
        state.ResumeTiming();
    }
    if (records != cells_per_frame(state)) state.SkipWithError("not one record per painted cell");
    state.counters["sprites"] = records;
    state.SetItemsProcessed(state.iterations() * cells_per_frame(state));
}
BENCHMARK(BM_EditorLayersRecord)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond);

// A whole frame of it: recording, the instanced draw and the GPU's finish
// (llvmpipe rasterises on the CPU here).
void BM_EditorLayersFrame(benchmark::State& state) {
    use_map(state);
    for (auto _ : state) {
        gfx_debug_reset();
        gfx_draw_begin(nullptr);
        editor_view_draw_layers(editor.map, MAP_LAYERS - 1, 1.0f);
        gfx_draw_end();
        glFinish();
    }
    if (gfx_debug_sprites_rendered() != cells_per_frame(state)) state.SkipWithError("not every cell was drawn");
    state.SetItemsProcessed(state.iterations() * cells_per_frame(state));
}
BENCHMARK(BM_EditorLayersFrame)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    bench_gl gl = bench_gl_open();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    map_free(editor.map);
    editor.map = nullptr;
    bench_gl_close(&gl);
    return 0;
}
