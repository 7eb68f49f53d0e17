// Renderer benchmarks in an offscreen GLES context: recording quads into the
// instance records, and whole batches recorded, flushed and finished.
// Run from the repository root (the shaders are read from shaders/).
#include "bench_gl.hpp"
#include "graphics.hpp"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <glad/gles2.h>

#include <cstdio>
#include <cstdlib>

namespace {

void record_quads(int64_t count) {
    const vec4 white = {1, 1, 1, 1};
    for (int64_t i = 0; i < count; i++) {
        vec2 position = {(float)(i % 800), (float)(i % 600)};
        vec2 size = {4, 4};
        gfx_draw_texture_rect(gfx_white_texture(), &position, &size, 0.5f, &white);
    }
}

// Recording alone: the cost of one gfx_draw_texture_rect into the records.
void BM_RecordQuads(benchmark::State& state) {
    const int64_t count = state.range(0);
    for (auto _ : state) {
        gfx_draw_begin(nullptr);
        record_quads(count);
        state.PauseTiming();
        gfx_draw_end();
        glFinish();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_RecordQuads)->Arg(1000)->Arg(10000);

// A whole batch: record, one instanced draw, wait for the GPU (llvmpipe here).
void BM_BatchDrawn(benchmark::State& state) {
    const int64_t count = state.range(0);
    for (auto _ : state) {
        gfx_draw_begin(nullptr);
        record_quads(count);
        gfx_draw_end();
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_BatchDrawn)->Arg(1000)->Arg(10000);

}  // namespace

int main(int argc, char** argv) {
    bench_gl gl = bench_gl_open();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench_gl_close(&gl);
    return 0;
}
