// 4-connected flood fill: a stack of cells in an arrbuf, so a whole 256 x 256
// layer fills without deep recursion. The caller's take decides and records.
#include "flood_fill.hpp"

namespace {

struct fill_cell {
    int32_t x, y;
};

bool inside(const flood_box* box, int32_t x, int32_t y) {
    return x >= box->x0 && y >= box->y0 && x <= box->x1 && y <= box->y1;
}

}  // namespace

void flood_fill(arrbuf* stack, const flood_box* box, int32_t x, int32_t y, flood_take_fn take, void* user_data) {
    arrbuf_clear(stack);
    const fill_cell start{x, y};
    arrbuf_insert(stack, sizeof start, &start);
    while (const auto* top = static_cast<const fill_cell*>(arrbuf_peektop(stack, sizeof(fill_cell)))) {
        const fill_cell c = *top;
        arrbuf_poptop(stack, sizeof(fill_cell));
        if (!inside(box, c.x, c.y) || !take(c.x, c.y, user_data)) continue;
        // The cell below goes last, so it is examined first.
        const fill_cell next[4] = {{c.x - 1, c.y}, {c.x + 1, c.y}, {c.x, c.y - 1}, {c.x, c.y + 1}};
        arrbuf_insert(stack, sizeof next, next);
    }
}
