// The terrain tools at the size limit, through the editor's entry points (so
// every change is recorded for undo, as in the editor): a terrain fill of a
// whole 256 x 256 layer of grass with water, which must stay within 50 ms,
// against a plain loop writing the same cells through the same history; and
// one brush step (a 3 x 3 square inside the water it filled) against a plain
// loop writing only the cells that step changed, with the count of cells it
// wrote beside the count of cells whose tile can change at all (a step must
// stay within 1 ms, see BRUSH_LIMIT_US). Run from the
// repository root (the shipped terrain definitions are read from textures/).
// Ends with one "bench:" line per comparison.
#include "bench_compare.hpp"
#include "edit_terrain.hpp"
#include "editor_core.hpp"
#include "map.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t SIDE = 256;
constexpr int64_t CELLS = (int64_t)SIDE * SIDE;
constexpr int ROUNDS = 9;
constexpr double FILL_LIMIT_MS = 50;
// A fast stroke walks a dozen cells or so a frame, each a brush step, and the
// frame is 16 ms: a step within 1 ms leaves the frame its drawing time.
constexpr double BRUSH_LIMIT_US = 1000;
constexpr int32_t BRUSH_HALF = 1;              // a 3 x 3 square
constexpr int32_t BRUSH_X = 40, BRUSH_Y = 40;  // far from the layer's edge

int32_t grass, water, dirt;

void meadow(map* m) {
    for (int64_t i = 0; i < CELLS; i++) m->tiles[i] = grass;
}

double fill_ours(map* m) {
    meadow(m);
    const double t = bench_now_ns();
    editor_edit_begin();
    edit_terrain_choose((uint8_t)water);
    const int32_t changed = edit_terrain_fill(0, SIDE / 2, SIDE / 2);
    editor_edit_end();
    const double ms = (bench_now_ns() - t) / 1e6;
    if (changed != CELLS) {
        fprintf(stderr, "terrain_bench: the fill changed %d cells, not every one\n", changed);
        exit(1);
    }
    return ms;
}

double fill_plain(map* m, const std::vector<int32_t>& result) {
    meadow(m);
    const double t = bench_now_ns();
    editor_edit_begin();
    for (int32_t y = 0; y < SIDE; y++)
        for (int32_t x = 0; x < SIDE; x++) editor_set_tile(0, x, y, result[(size_t)y * SIDE + x]);
    editor_edit_end();
    return (bench_now_ns() - t) / 1e6;
}

struct cell_change {
    int32_t x, y, value;
};

// The brush step on the filled water; in microseconds.
double brush_ours(map* m, const std::vector<int32_t>& filled, int32_t* changed) {
    memcpy(m->tiles, filled.data(), sizeof(int32_t) * CELLS);
    const double t = bench_now_ns();
    editor_edit_begin();
    edit_terrain_choose((uint8_t)dirt);
    *changed = edit_terrain_paint(0, BRUSH_X, BRUSH_Y, BRUSH_HALF);
    editor_edit_end();
    return (bench_now_ns() - t) / 1e3;
}

double brush_plain(map* m, const std::vector<int32_t>& filled, const std::vector<cell_change>& changes) {
    memcpy(m->tiles, filled.data(), sizeof(int32_t) * CELLS);
    const double t = bench_now_ns();
    editor_edit_begin();
    for (const cell_change& c : changes) editor_set_tile(0, c.x, c.y, c.value);
    editor_edit_end();
    return (bench_now_ns() - t) / 1e3;
}

}  // namespace

int main() {
    if (!edit_terrain_load()) return 1;
    const terrain_set* set = edit_terrain_set();
    grass = terrain_find(set, "grass");
    water = terrain_find(set, "water");
    dirt = terrain_find(set, "dirt");
    if (!grass || !water || !dirt) {
        fprintf(stderr, "terrain_bench: the shipped set lacks grass, water or dirt\n");
        return 1;
    }
    grass = set->terrains[grass].base;
    map* m = map_alloc(SIDE, SIDE);
    if (!m) return 1;
    editor.map = m;
    editor_history_start();

    // The same work on both sides, checked before timing.
    fill_ours(m);
    const std::vector<int32_t> filled(m->tiles, m->tiles + CELLS);
    std::vector<int32_t> painted;
    int32_t brush_changed = 0;
    brush_ours(m, filled, &brush_changed);
    painted.assign(m->tiles, m->tiles + CELLS);
    std::vector<cell_change> changes;
    for (int32_t y = 0; y < SIDE; y++)
        for (int32_t x = 0; x < SIDE; x++)
            if (painted[(size_t)y * SIDE + x] != filled[(size_t)y * SIDE + x])
                changes.push_back({x, y, painted[(size_t)y * SIDE + x]});
    if ((int32_t)changes.size() != brush_changed) {
        fprintf(stderr, "terrain_bench: the brush reported %d cells and changed %zu\n", brush_changed, changes.size());
        return 1;
    }
    fill_plain(m, filled);
    if (memcmp(m->tiles, filled.data(), sizeof(int32_t) * CELLS) != 0) return 1;

    const bench_medians fill = bench_interleave(
        ROUNDS, [&] { return fill_ours(m); }, [&] { return fill_plain(m, filled); });
    const bench_medians brush = bench_interleave(
        ROUNDS, [&] { return brush_ours(m, filled, &brush_changed); }, [&] { return brush_plain(m, filled, changes); });

    // A square of side s and the ring of cells around it can change: (s + 2)^2.
    const int32_t reach = (2 * BRUSH_HALF + 3) * (2 * BRUSH_HALF + 3);
    printf("terrain_bench: same work both sides: the fill's 65536 cells, then the brush step's %d changed cells "
           "(of the %d its square and rim could change)\n",
           brush_changed, reach);
    printf("terrain fill of 256 x 256: %.2f ms (limit %.0f ms), the plain loop %.2f ms\n", fill.ours, FILL_LIMIT_MS,
           fill.peer);
    // The limits as the speedup over the plain loop they come to on this machine.
    bench_report("terrain-fill-256x256", fill, "ms", fill.peer / FILL_LIMIT_MS);
    bench_report("terrain-brush-step-3x3", brush, "us", brush.peer / BRUSH_LIMIT_US);
    editor.map = nullptr;
    map_free(m);
    edit_terrain_free();
    return fill.ours <= FILL_LIMIT_MS && brush.ours <= BRUSH_LIMIT_US ? 0 : 1;
}
