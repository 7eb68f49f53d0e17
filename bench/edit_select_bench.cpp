// The selection's heaviest steps on the largest map (256 x 256, one layer):
// a paste of the whole layer, a move of it by one cell, and the undo of each,
// through the editor's own calls (every cell recorded for undo). Each must
// fit one frame at 60 FPS. The paste is set beside a plain loop copying the
// same cells into the layer with no undo record: the price of the history.
#include "bench_compare.hpp"
#include "edit_select.hpp"
#include "tile_map_editor.hpp"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int32_t SIDE = 256;  // the map limit's side
constexpr double FRAME_BUDGET_MS = 1000.0 / 60.0;
constexpr int ROUNDS = 15;
// The paste records an undo difference per cell (12 bytes, written, then
// copied into its step) where the bare loop only stores: within twenty times
// the bare loop, a 256 x 256 paste stays under a tenth of a frame.
constexpr double PASTE_TARGET_SPEEDUP = 0.05;

int32_t* layer0() {
    return editor.map->tiles;
}

// Tiles 1 to 255 on layer 0, and a block of other tiles to paste over them, so every cell changes.
void set_up(tile_block* block) {
    map_free(editor.map);
    editor.map = map_alloc(SIDE, SIDE);
    if (!editor.map) exit(1);
    for (int32_t i = 0; i < SIDE * SIDE; i++) layer0()[i] = i % 255 + 1;
    editor_history_start();
    editor_history_restart();
    block->width = SIDE;
    block->height = SIDE;
    block->layers = 1;
    block->cells.resize((size_t)SIDE * SIDE);
    for (int32_t i = 0; i < SIDE * SIDE; i++) block->cells[(size_t)i] = (i + 7) % 255 + 1;
}

double paste_ms(const tile_block* block) {
    const double start = bench_now_ns();
    editor_edit_begin();
    edit_select_put(block, 0, 0, 0);
    editor_edit_end();
    return (bench_now_ns() - start) / 1e6;
}

// The bare copy: the same cells, the same empty-cell rule, straight into the layer.
double loop_ms(const tile_block* block) {
    const double start = bench_now_ns();
    int32_t* tiles = layer0();
    for (int32_t y = 0; y < SIDE; y++)
        for (int32_t x = 0; x < SIDE; x++) {
            const int32_t value = block->cells[(size_t)y * SIDE + (size_t)x];
            if (value > 0) tiles[y * SIDE + x] = value;
        }
    const double ms = (bench_now_ns() - start) / 1e6;
    for (int32_t i = 0; i < SIDE * SIDE; i++) tiles[i] = i % 255 + 1;  // untimed: the layer as it was
    return ms;
}

double undo_ms() {
    const double start = bench_now_ns();
    if (!editor_undo()) exit(1);
    return (bench_now_ns() - start) / 1e6;
}

// The whole layer selected, then dragged one cell right: the lift at the
// press and the put-down at the release are the move.
double move_ms() {
    edit_select_drop();
    edit_select_press(0, 0, 0, false);
    edit_select_release(SIDE - 1, SIDE - 1, 0);
    const double start = bench_now_ns();
    edit_select_press(10, 10, 0, false);
    edit_select_motion(11, 10);
    edit_select_release(11, 10, 0);
    return (bench_now_ns() - start) / 1e6;
}

}  // namespace

int main() {
    tile_block block;
    set_up(&block);
    std::vector<double> paste_undo, move, move_undo;
    const bench_medians paste = bench_interleave(
        ROUNDS,
        [&] {
            const double ms = paste_ms(&block);
            paste_undo.push_back(undo_ms());
            return ms;
        },
        [&] { return loop_ms(&block); });
    for (int round = 0; round < ROUNDS; round++) {
        move.push_back(move_ms());
        move_undo.push_back(undo_ms());
    }
    const double figures[4] = {paste.ours, bench_median(paste_undo), bench_median(move), bench_median(move_undo)};
    const char* names[4] = {"paste", "paste's undo", "move", "move's undo"};
    bool within = true;
    for (int i = 0; i < 4; i++) {
        printf("select %dx%d %s: %.3f ms (frame budget %.1f ms)\n", SIDE, SIDE, names[i], figures[i], FRAME_BUDGET_MS);
        within = within && figures[i] < FRAME_BUDGET_MS;
    }
    bench_report("select_paste_256x256_vs_plain_copy", paste, "ms", PASTE_TARGET_SPEEDUP);
    map_free(editor.map);
    editor.map = nullptr;
    if (!within) {
        printf("select: a step took more than a frame\n");
        return 1;
    }
    return 0;
}
