// 4-connected flood fill over a box of grid cells with an explicit stack, for
// every tool that fills a region of equal cells (painting, its preview, the
// collision cover). Knows nothing of maps: the caller says which cells join.
#pragma once

#include "util.hpp"

#include <cstdint>

// A box of cells, bounds inclusive; empty when x0 > x1 or y0 > y1.
struct flood_box {
    int32_t x0, y0, x1, y1;
};

// Called once for each cell popped inside the box: true takes the cell into the
// region (its four neighbours are then looked at). A cell taken must stop
// being taken on a second visit (it is changed or marked), or the fill never ends.
using flood_take_fn = bool (*)(int32_t x, int32_t y, void* user_data);

// --- filling ---
void flood_fill(arrbuf* stack, const flood_box* box, int32_t x, int32_t y, flood_take_fn take,
                void* user_data);  // the region around (x, y); stack is the caller's scratch, cleared first

// The same with a callable (a lambda with captures) taking (x, y).
template <typename Take>
void flood_fill_with(arrbuf* stack, const flood_box* box, int32_t x, int32_t y, Take& take) {
    flood_fill(
        stack, box, x, y,
        [](int32_t cx, int32_t cy, void* user_data) { return (*static_cast<Take*>(user_data))(cx, cy); }, &take);
}
