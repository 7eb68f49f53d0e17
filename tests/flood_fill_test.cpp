// Flood fill: the region it takes on small character grids (4-connected, held
// by other values, clipped by its box), and a whole large grid without recursion.
#include "flood_fill.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// A grid of characters, one string a row; the fill marks what it takes with '*'.
struct char_grid {
    std::vector<std::string> rows;
    int32_t outside_calls = 0;  // take called for a cell off the grid

    bool take_if(int32_t x, int32_t y, char target) {
        if (y < 0 || y >= (int32_t)rows.size() || x < 0 || x >= (int32_t)rows[(size_t)y].size()) {
            outside_calls++;
            return false;
        }
        char& c = rows[(size_t)y][(size_t)x];
        if (c != target) return false;
        c = '*';
        return true;
    }
};

TEST(FloodFill, TakesTheConnectedRegionInsideItsBox) {
    struct fill_case {
        const char* name;
        std::vector<std::string> grid;
        flood_box box;
        int32_t x, y;
        std::vector<std::string> filled;
    };
    const fill_case cases[] = {
        {"each of the four neighbours is joined", {"bab", "aaa", "bab"}, {0, 0, 2, 2}, 1, 1, {"b*b", "***", "b*b"}},
        {"no diagonal neighbour is joined", {"aba", "bab", "aba"}, {0, 0, 2, 2}, 1, 1, {"aba", "b*b", "aba"}},
        {"a row both ways", {"aaab"}, {0, 0, 3, 0}, 1, 0, {"***b"}},
        {"other values hold the region", {"aab", "abb", "bba"}, {0, 0, 2, 2}, 0, 0, {"**b", "*bb", "bba"}},
        {"a ring keeps its inside apart",
         {"aaaaa", "abbba", "ababa", "abbba", "aaaaa"},
         {0, 0, 4, 4},
         0,
         0,
         {"*****", "*bbb*", "*bab*", "*bbb*", "*****"}},
        {"the inside of the ring alone",
         {"aaaaa", "abbba", "ababa", "abbba", "aaaaa"},
         {0, 0, 4, 4},
         2,
         2,
         {"aaaaa", "abbba", "ab*ba", "abbba", "aaaaa"}},
        {"the box clips the region", {"aaaa", "aaaa", "aaaa"}, {1, 0, 2, 1}, 1, 1, {"a**a", "a**a", "aaaa"}},
        {"a start outside the box takes nothing", {"aaa", "aaa"}, {0, 0, 1, 1}, 2, 0, {"aaa", "aaa"}},
        {"an empty box takes nothing", {"aaa"}, {1, 0, 0, 0}, 0, 0, {"aaa"}},
    };
    arrbuf stack;
    arrbuf_init(&stack);
    for (const fill_case& c : cases) {
        char_grid grid{c.grid};
        const int32_t in_box = c.x >= c.box.x0 && c.x <= c.box.x1 && c.y >= c.box.y0 && c.y <= c.box.y1;
        const char target = in_box ? grid.rows[(size_t)c.y][(size_t)c.x] : 'a';
        auto take = [&](int32_t x, int32_t y) { return grid.take_if(x, y, target); };
        flood_fill_with(&stack, &c.box, c.x, c.y, take);
        EXPECT_EQ(grid.rows, c.filled) << c.name;
        EXPECT_EQ(grid.outside_calls, 0) << c.name << ": take is asked only about cells inside the box";
    }
    arrbuf_free(&stack);
}

// A 512 x 512 region, every cell taken once; recursion this deep would take
// the stack down.
TEST(FloodFill, FillsALargeRegionOnceACell) {
    constexpr int32_t SIDE = 512;
    std::vector<uint8_t> taken((size_t)SIDE * SIDE, 0);
    int64_t takes = 0, repeats = 0;
    auto take = [&](int32_t x, int32_t y) {
        uint8_t& t = taken[(size_t)y * SIDE + (size_t)x];
        if (t) {
            repeats++;
            return false;
        }
        t = 1;
        takes++;
        return true;
    };
    arrbuf stack;
    arrbuf_init(&stack);
    const flood_box box{0, 0, SIDE - 1, SIDE - 1};
    flood_fill_with(&stack, &box, SIDE / 2, SIDE / 3, take);
    EXPECT_EQ(takes, (int64_t)SIDE * SIDE);
    EXPECT_GT(repeats, 0) << "cells reached again are asked again and refused";
    arrbuf_free(&stack);
}

}  // namespace
