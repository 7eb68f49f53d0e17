// Blocks of cells on plain grids: what is taken from a map, and how flips and
// quarter turns move the cells and turn each tile's own picture.
#include "tile_clipboard.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A block of one layer from rows of values.
tile_block block_of(int32_t width, const std::vector<int32_t>& values) {
    tile_block b;
    b.width = width;
    b.height = (int32_t)values.size() / width;
    b.layers = 1;
    b.cells = values;
    return b;
}

std::string describe(const tile_block& b) {
    std::string out = std::to_string(b.width) + "x" + std::to_string(b.height) + ":";
    for (int32_t v : b.cells)
        out += " " + std::to_string(map_tile_id(v)) + "/" + std::to_string(map_tile_orientation(v));
    return out;
}

TEST(TileBlock, TakeCopiesTheChosenLayersAndLeavesCellsOutsideTheMapEmpty) {
    map* m = map_alloc(4, 3);
    auto at = [m](int32_t layer, int32_t x, int32_t y) -> int32_t& { return m->tiles[layer * 12 + y * 4 + x]; };
    at(0, 3, 2) = 5;
    at(2, 2, 1) = MAP_TILE_FLIP_H | 7;
    at(1, 3, 2) = 9;  // a layer not asked for
    tile_block b;
    tile_block_take(&b, m, 2, 1, 3, 2, (1ull << 0) | (1ull << 2));
    EXPECT_EQ(tile_block_layer_count(&b), 2);
    ASSERT_EQ(b.cells.size(), 2u * 3u * 2u);
    const std::vector<int32_t> expected = {
        0,
        0,
        0,
        0,
        5,
        0,  // layer 0: (3, 2) is block cell (1, 1); column 4 is off the map
        MAP_TILE_FLIP_H | 7,
        0,
        0,
        0,
        0,
        0  // layer 2
    };
    EXPECT_EQ(b.cells, expected);
    EXPECT_FALSE(tile_block_is_empty(&b));
    tile_block off;
    tile_block_take(&off, m, -5, -5, 2, 2, 1);
    EXPECT_TRUE(tile_block_is_empty(&off)) << "wholly outside the map";
    map_free(m);
}

// A 3 x 2 block of plain tiles 1 to 6, rearranged: the arrangement and every
// tile's orientation bits, against the picture each tile shows afterwards.
TEST(TileBlock, FlipsAndTurnsMoveTheCellsAndTurnEachTile) {
    const tile_block plain = block_of(3, {1, 2, 3, 4, 5, 6});
    const int32_t H = MAP_TILE_FLIP_H, V = MAP_TILE_FLIP_V, D = MAP_TILE_FLIP_D;
    struct turn_case {
        const char* name;
        void (*turn)(tile_block*);
        tile_block expected;
    } cases[] = {
        {"flip h", tile_block_flip_h, block_of(3, {H | 3, H | 2, H | 1, H | 6, H | 5, H | 4})},
        {"flip v", tile_block_flip_v, block_of(3, {V | 4, V | 5, V | 6, V | 1, V | 2, V | 3})},
        // Clockwise: the left column, read bottom to top, becomes the top row.
        {"turn", tile_block_turn_cw, block_of(2, {D | H | 4, D | H | 1, D | H | 5, D | H | 2, D | H | 6, D | H | 3})},
    };
    for (const turn_case& c : cases) {
        tile_block b = plain;
        c.turn(&b);
        EXPECT_EQ(describe(b), describe(c.expected)) << c.name;
    }
}

TEST(TileBlock, FourTurnsOrTwoFlipsGiveTheBlockBackAndTwoTurnsAreBothFlips) {
    tile_block start = block_of(3, {1, MAP_TILE_FLIP_V | 2, 0, 4, 5, MAP_TILE_FLIP_D | 6});
    start.cells.insert(start.cells.end(), {7, 0, 8, 0, 9, 0});  // a second layer turns with the first
    start.layers = (1ull << 3) | (1ull << 9);
    tile_block b = start;
    for (int i = 0; i < 4; i++) tile_block_turn_cw(&b);
    EXPECT_EQ(describe(b), describe(start)) << "four quarter turns";
    b = start;
    tile_block_flip_h(&b);
    tile_block_flip_h(&b);
    EXPECT_EQ(describe(b), describe(start)) << "two flips";
    tile_block half = start, both = start;
    tile_block_turn_cw(&half);
    tile_block_turn_cw(&half);
    tile_block_flip_h(&both);
    tile_block_flip_v(&both);
    EXPECT_EQ(describe(half), describe(both)) << "a half turn is both flips";
    EXPECT_EQ(half.layers, start.layers);
}

TEST(TileClipboard, HoldsACopyOfWhatWasSetUntilReplaced) {
    tile_clipboard_clear();
    EXPECT_EQ(tile_clipboard_get(), nullptr);
    tile_block b = block_of(2, {1, 2});
    tile_clipboard_set(&b);
    b.cells[0] = 9;  // the clipboard keeps its own copy
    ASSERT_NE(tile_clipboard_get(), nullptr);
    EXPECT_EQ(tile_clipboard_get()->cells[0], 1);
    tile_clipboard_clear();
}

}  // namespace
