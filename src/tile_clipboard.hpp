// Blocks of cells lifted out of a map: what the selection copies, pastes and
// moves, and the pencil's stamp. A block is W x H cells of one or more layers,
// each cell a tile value with its orientation bits; the empty tile (0 or less)
// means "leave what is under it" when the block is put down. Also the one
// clipboard of the program run. No GL, no UI: plain grids.
#pragma once

#include "map.hpp"

#include <cstdint>
#include <vector>

struct tile_block {
    int32_t width = 0, height = 0;  // cells; a block with either 0 is empty
    uint64_t layers = 0;            // bit per map layer the block holds, lowest layer first in `cells`
    std::vector<int32_t> cells;     // per held layer, W x H values row by row
};

// --- building and reading ---
int32_t tile_block_layer_count(const tile_block* b);  // layers held (bits of `layers`)
bool tile_block_is_empty(const tile_block* b);        // no cell, or none above 0
int32_t* tile_block_cell(tile_block* b, int32_t slot, int32_t x,
                         int32_t y);  // slot: index among the held layers, 0 the lowest
int32_t tile_block_cell_at(const tile_block* b, int32_t slot, int32_t x, int32_t y);  // the value, as above
void tile_block_take(tile_block* out, const map* m, int32_t x0, int32_t y0, int32_t width, int32_t height,
                     uint64_t layers);  // copies the map's cells (those outside it empty) of those layers
void tile_block_single(tile_block* out, int32_t tile);  // one cell of layer 0 holding tile

// --- flips and turns: the arrangement of the cells and each tile's own picture ---
void tile_block_flip_h(tile_block* b);   // left to right
void tile_block_flip_v(tile_block* b);   // top to bottom
void tile_block_turn_cw(tile_block* b);  // a quarter turn clockwise: W x H becomes H x W

// --- the clipboard: one block for the whole run, kept across New and Load ---
void tile_clipboard_set(const tile_block* b);  // replaces what was copied
const tile_block* tile_clipboard_get();        // null until something is copied
void tile_clipboard_clear();                   // tests: back to nothing copied
