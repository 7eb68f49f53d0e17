// UI dispatch cost through a tree of about 200 widgets: eight decorated
// windows, each a vertical layout of five rows holding a label, a labelled
// button and a slider. One pointer motion and one whole draw of the tree.
#include "bench_gl.hpp"
#include "widgets/widgets.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

constexpr int WINDOWS = 8;
constexpr int ROWS = 5;

uint32_t make_label(const char* text) {
    uint32_t l = ui_label_new();
    ui_label_set_text(l, text);
    return l;
}

uint32_t make_row() {
    uint32_t row = ui_layout_new();
    ui_layout_append(row, make_label("Speed"));
    uint32_t button = ui_button_new();
    ui_button_set_label(button, make_label("Apply"));
    ui_layout_append(row, button);
    ui_layout_append(row, ui_slider_new());
    return row;
}

// Windows side by side in two rows of four, 190 x 280 pixels each, so the
// pointer's path crosses every one of them.
uint32_t build_tree() {
    for (int w = 0; w < WINDOWS; w++) {
        uint32_t window = ui_window_new();
        const int row = w / 4;
        const vec2 half{90, 130}, centre{100.0f + 200.0f * (float)(w % 4), 150.0f + 300.0f * (float)row};
        ui_window_set_size(window, &half);
        ui_window_set_position(window, UI_ANCHOR_ABSOLUTE, &centre);
        ui_window_set_title(window, "Settings");
        uint32_t column = ui_layout_new();
        ui_layout_set_order(column, 1);
        for (int r = 0; r < ROWS; r++) ui_layout_append(column, make_row());
        ui_window_append_child(window, column);
        ui_map(window);
    }
    ui_cleanup();  // the queued attachments take effect, as at the end of a frame
    return 0;
}

// Objects linked under h, h included.
int count_tree(uint32_t h) {
    int n = 1;
    for (uint32_t c = ui_child(h); c; c = ui_child_next(c)) n += count_tree(c);
    return n;
}

// The pointer sweeps a diagonal over all windows, landing on widgets.
void BM_UiMouseMotion(benchmark::State& state) {
    int64_t i = 1, over_widget = 0;  // step 0 is the corner, outside every window
    for (auto _ : state) {
        const float x = (float)(i * 37 % BENCH_WIDTH), y = (float)(i * 53 % BENCH_HEIGHT);
        ui_mouse_motion(x, y);
        over_widget += ui_get_hot() != 0;
        i++;
    }
    if (over_widget == 0) state.SkipWithError("the pointer never found a widget");
    state.counters["objects"] = count_tree(ui_root());
    state.counters["over_widget"] = (double)over_widget / (double)state.iterations();
}
BENCHMARK(BM_UiMouseMotion)->Unit(benchmark::kMicrosecond);

// Dispatch and recording of the whole tree (one batch); the GPU's finish is
// left out, as the frame's other work overlaps it.
void BM_UiDraw(benchmark::State& state) {
    uint32_t records = 0;
    for (auto _ : state) {
        ui_draw();
        state.PauseTiming();
        glFinish();
        state.ResumeTiming();
    }
    gfx_debug_reset();
    ui_draw();
    records = (uint32_t)gfx_debug_sprites_rendered();
    if (records < 200) state.SkipWithError("the draw recorded fewer quads than widgets");
    state.counters["quads"] = records;
}
BENCHMARK(BM_UiDraw)->Unit(benchmark::kMicrosecond);

// The same draw with the GPU's work (llvmpipe rasterising on the CPU here).
void BM_UiDrawFinished(benchmark::State& state) {
    for (auto _ : state) {
        ui_draw();
        glFinish();
    }
}
BENCHMARK(BM_UiDrawFinished)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    bench_gl gl = bench_gl_open();
    ui_init();
    build_tree();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ui_terminate();
    bench_gl_close(&gl);
    return 0;
}
