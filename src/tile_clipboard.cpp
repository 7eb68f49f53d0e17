// Blocks of cells and the run's clipboard: copies of a map's cells, their
// flips and quarter turns, which move both the cells and each tile's picture.
// Relies on the map record's cell values and orientation helpers alone.
#include "tile_clipboard.hpp"

#include <cassert>
#include <memory>

namespace {

// Kept on the heap for the whole run: a New or a Load replaces the map, not this.
std::unique_ptr<tile_block> clipboard;

// Every held layer's grid rebuilt by one rule: out(x, y) = in(source of (x, y)),
// each value passed through `turn`.
template <typename Source, typename Turn>
void tile_block_rearrange(tile_block* b, int32_t width, int32_t height, Source source, Turn turn) {
    const int32_t slots = tile_block_layer_count(b);
    std::vector<int32_t> cells((size_t)slots * (size_t)width * (size_t)height);
    for (int32_t slot = 0; slot < slots; slot++)
        for (int32_t y = 0; y < height; y++)
            for (int32_t x = 0; x < width; x++) {
                int32_t sx = 0, sy = 0;
                source(x, y, &sx, &sy);
                cells[((size_t)slot * (size_t)height + (size_t)y) * (size_t)width + (size_t)x] =
                    turn(tile_block_cell_at(b, slot, sx, sy));
            }
    b->width = width;
    b->height = height;
    b->cells = std::move(cells);
}

}  // namespace

int32_t tile_block_layer_count(const tile_block* b) {
    return __builtin_popcountll(b->layers);
}

bool tile_block_is_empty(const tile_block* b) {
    for (int32_t value : b->cells)
        if (value > 0) return false;
    return true;
}

int32_t* tile_block_cell(tile_block* b, int32_t slot, int32_t x, int32_t y) {
    assert(slot >= 0 && slot < tile_block_layer_count(b) && x >= 0 && y >= 0 && x < b->width && y < b->height);
    return &b->cells[((size_t)slot * (size_t)b->height + (size_t)y) * (size_t)b->width + (size_t)x];
}

int32_t tile_block_cell_at(const tile_block* b, int32_t slot, int32_t x, int32_t y) {
    return *tile_block_cell(const_cast<tile_block*>(b), slot, x, y);
}

void tile_block_take(tile_block* out, const map* m, int32_t x0, int32_t y0, int32_t width, int32_t height,
                     uint64_t layers) {
    out->width = width > 0 ? width : 0;
    out->height = height > 0 ? height : 0;
    out->layers = layers;
    out->cells.assign((size_t)tile_block_layer_count(out) * (size_t)out->width * (size_t)out->height, 0);
    const int64_t layer_cells = (int64_t)m->width * m->height;
    int32_t slot = 0;
    for (int32_t layer = 0; layer < MAP_LAYERS; layer++) {
        if (!(layers >> layer & 1u)) continue;
        for (int32_t y = 0; y < out->height; y++) {
            const int32_t row = y0 + y;
            if (row < 0 || row >= m->height) continue;
            for (int32_t x = 0; x < out->width; x++) {
                const int32_t column = x0 + x;
                if (column < 0 || column >= m->width) continue;
                *tile_block_cell(out, slot, x, y) = m->tiles[layer * layer_cells + (int64_t)row * m->width + column];
            }
        }
        slot++;
    }
}

void tile_block_single(tile_block* out, int32_t tile) {
    out->width = 1;
    out->height = 1;
    out->layers = 1;
    out->cells.assign(1, tile);
}

void tile_block_flip_h(tile_block* b) {
    const int32_t w = b->width;
    tile_block_rearrange(
        b, b->width, b->height,
        [w](int32_t x, int32_t y, int32_t* sx, int32_t* sy) {
            *sx = w - 1 - x;
            *sy = y;
        },
        map_tile_flipped_h);
}

void tile_block_flip_v(tile_block* b) {
    const int32_t h = b->height;
    tile_block_rearrange(
        b, b->width, b->height,
        [h](int32_t x, int32_t y, int32_t* sx, int32_t* sy) {
            *sx = x;
            *sy = h - 1 - y;
        },
        map_tile_flipped_v);
}

// Turned clockwise, the new top row is the old left column read bottom to top.
void tile_block_turn_cw(tile_block* b) {
    const int32_t old_height = b->height;
    tile_block_rearrange(
        b, b->height, b->width,
        [old_height](int32_t x, int32_t y, int32_t* sx, int32_t* sy) {
            *sx = y;
            *sy = old_height - 1 - x;
        },
        map_tile_turned_cw);
}

void tile_clipboard_set(const tile_block* b) {
    if (!clipboard) clipboard = std::make_unique<tile_block>();
    *clipboard = *b;
}

const tile_block* tile_clipboard_get() {
    return clipboard.get();
}

void tile_clipboard_clear() {
    clipboard.reset();
}
