// Text cost for one 100-character line of the game's bitmap font: measuring
// its extents alone, and laying it out into the current sprite batch.
#include "bench_gl.hpp"
#include "graphics_font.hpp"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

// 100 printable characters with spaces, digits and punctuation, as a status
// line or a dialog sentence has them.
constexpr const char LINE[] =
    "Tilecast 0.1: press Ctrl and turn the wheel to zoom, right-drag to pan; layer 12 of 64, tile 137 ok!";
static_assert(sizeof(LINE) - 1 == 100);

void BM_FontSize(benchmark::State& state) {
    vec2 size{};
    for (auto _ : state) {
        gfx_font_size(&size, 1, 1.0f, "%s", LINE);
        benchmark::DoNotOptimize(size);
    }
    if (size.x <= 0 || size.y <= 0) state.SkipWithError("the line measured empty: no font loaded?");
    state.SetItemsProcessed(state.iterations() * 100);
    state.counters["half_width_px"] = size.x;
}
BENCHMARK(BM_FontSize);

// The measuring entry without formatting, as the widgets call it.
void BM_FontSizeView(benchmark::State& state) {
    strview text;
    to_strview(&text, LINE);
    vec2 size{};
    for (auto _ : state) {
        gfx_font_size_view(&size, 1, 1.0f, &text);
        benchmark::DoNotOptimize(size);
    }
    if (size.x <= 0) state.SkipWithError("the line measured empty: no font loaded?");
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_FontSizeView);

// Layout into the batch: one record per glyph. The batch is flushed
// untimed every 100 lines so it stays at a working size.
void BM_FontDraw(benchmark::State& state) {
    strview text;
    to_strview(&text, LINE);
    const vec2 origin{10, 300};
    const vec4 white{1, 1, 1, 1};
    int64_t lines = 0;
    uint32_t per_line = 0;
    gfx_draw_begin(nullptr);
    for (auto _ : state) {
        gfx_draw_font(1, &origin, 1.0f, &white, &text);
        if (++lines == 1) per_line = gfx_debug_sprite_count();
        if (lines % 100 == 0) {
            state.PauseTiming();
            gfx_draw_end();
            glFinish();
            gfx_draw_begin(nullptr);
            state.ResumeTiming();
        }
    }
    gfx_draw_end();
    glFinish();
    // One record per character (a space's is an empty quad).
    if (per_line < 100) state.SkipWithError("fewer glyph records than characters");
    state.counters["records_per_line"] = per_line;
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_FontDraw);

}  // namespace

int main(int argc, char** argv) {
    bench_gl gl = bench_gl_open();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench_gl_close(&gl);
    return 0;
}
