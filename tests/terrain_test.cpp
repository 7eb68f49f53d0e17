// Terrain sets: the definition reader, the corner rule and the brush and fill
// on plain grids. The small set below is one transition set laid out as the
// shipped sheet lays its own (outer ground "a", inner "b"), so each expected
// grid reads as a picture.
#include "terrain.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Values: 1 plain a, 2 plain b, 3 a variant of a, then the island and notches
// by name: 10 NW 11 N 12 NE 13 W 14 E 15 SW 16 S 17 SE (island corners, b
// inside) and 20 to 23 the notches NW NE SW SE (a cutting into b).
const char* const PAIR_SET = "# one pair\n"
                             "terrain a 1\n"
                             "terrain b 2\n"
                             "tile 3 a a a a\n"
                             "tile 10 a a a b\n"
                             "tile 11 a a b b\n"
                             "tile 12 a a b a\n"
                             "tile 13 a b a b\n"
                             "tile 14 b a b a\n"
                             "tile 15 a b a a\n"
                             "tile 16 b b a a\n"
                             "tile 17 b a a a\n"
                             "tile 20 a b b b\n"
                             "tile 21 b a b b\n"
                             "tile 22 b b a b\n"
                             "tile 23 b b b a\n";

struct set_holder {
    terrain_set set = {};
    explicit set_holder(const char* text) {
        strview view;
        to_strview(&view, text);
        ok = terrain_set_parse(&set, &view, "test");
    }
    ~set_holder() { terrain_set_free(&set); }
    bool ok = false;
};

std::vector<int32_t> grid_of(int32_t width, int32_t height, int32_t value) {
    return std::vector<int32_t>((size_t)width * (size_t)height, value);
}

std::string picture(const std::vector<int32_t>& cells, int32_t width) {
    std::string out;
    for (size_t i = 0; i < cells.size(); i++) {
        out += std::to_string(cells[i]);
        out += (i + 1) % (size_t)width == 0 ? "\n" : " ";
    }
    return out;
}

}  // namespace

TEST(Terrain, EveryCornerPatternOfAPairResolvesToItsTileOrTheNearest) {
    set_holder pair(PAIR_SET);
    ASSERT_TRUE(pair.ok);
    const uint8_t A = 1, B = 2;
    struct row {
        uint8_t corner[4];
        uint8_t painted;
        int32_t value;
        const char* why;
    };
    const row rows[] = {
        {{A, A, A, A}, A, 1, "plain a, the base before its variant"},
        {{B, B, B, B}, B, 2, "plain b"},
        {{A, A, A, B}, B, 10, "island NW"},
        {{A, A, B, B}, B, 11, "island N"},
        {{A, A, B, A}, B, 12, "island NE"},
        {{A, B, A, B}, B, 13, "island W"},
        {{B, A, B, A}, B, 14, "island E"},
        {{A, B, A, A}, B, 15, "island SW"},
        {{B, B, A, A}, B, 16, "island S"},
        {{B, A, A, A}, B, 17, "island SE"},
        {{A, B, B, B}, A, 20, "notch NW"},
        {{B, A, B, B}, A, 21, "notch NE"},
        {{B, B, A, B}, A, 22, "notch SW"},
        {{B, B, B, A}, A, 23, "notch SE"},
        // The diagonals have no tile here: three equal corners, and of those
        // the one whose fourth corner shows the painted ground, first listed.
        {{A, B, B, A}, B, 20, "diagonal painted b: notch NW shows b at SE"},
        {{A, B, B, A}, A, 10, "diagonal painted a"},
        {{B, A, A, B}, B, 21, "other diagonal painted b"},
        {{TERRAIN_NONE, TERRAIN_NONE, TERRAIN_NONE, TERRAIN_NONE}, A, 1, "no known corner: the first tile"},
    };
    for (const row& r : rows) {
        const int32_t got = terrain_resolve(&pair.set, r.corner, r.painted);
        // Where no tile matches, check the rule, not one tile: as many corners
        // equal as the best, and the painted ground on the others where it can.
        if (strncmp(r.why, "diagonal", 8) == 0) {
            const terrain_tile* tile = terrain_tile_of(&pair.set, got);
            ASSERT_NE(tile, nullptr) << r.why;
            int32_t equal = 0, painted_elsewhere = 0;
            for (int32_t k = 0; k < 4; k++) {
                if (tile->corner[k] == r.corner[k]) {
                    equal++;
                } else if (tile->corner[k] == r.painted) {
                    painted_elsewhere++;
                }
            }
            EXPECT_EQ(equal, 3) << r.why;
            EXPECT_EQ(painted_elsewhere, 1) << r.why;
        } else {
            EXPECT_EQ(got, r.value) << r.why;
        }
        // The cache answers the same the second time.
        EXPECT_EQ(terrain_resolve(&pair.set, r.corner, r.painted), got) << r.why;
    }
}

TEST(Terrain, DefinitionFilesThatAreRefused) {
    const char* const bad[] = {
        "terrain a\n",                                    // no base
        "terrain a 0\n",                                  // base from 1
        "terrain a 1 2\n",                                // a field too many
        "terrain - 1\n",                                  // "-" means no terrain
        "terrain abcdefghijklmnopqrstuvwxyz0123456 1\n",  // 32-byte name
        "terrain a 1\ntile 5 a a a\n",                    // three corners
        "terrain a 1\ntile 5 a a a b\n",                  // b never defined
        "tile 5 a a a a\nterrain a 1\n",                  // used before it is defined
        "terrain a 1\ntile x a a a a\n",                  // not a number
        "terrain a 1\ntile -3 a a a a\n",                 // negative value
    };
    for (const char* text : bad) {
        set_holder holder(text);
        EXPECT_FALSE(holder.ok) << text;
        EXPECT_EQ(holder.set.terrain_count, 0) << text;
        EXPECT_EQ(holder.set.tile_count, 0) << text;
    }
    // Comments, blank lines, CR line ends and words of a later version load.
    set_holder good("# c\n\r\nterrain a 1\r\nlater words here\nterrain b 2\ntile 9 a - b a\n");
    ASSERT_TRUE(good.ok);
    EXPECT_EQ(good.set.terrain_count, 2);
    EXPECT_EQ(terrain_find(&good.set, "b"), 2);
    const terrain_tile* tile = terrain_tile_of(&good.set, 9);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->corner[TERRAIN_NE], TERRAIN_NONE);
    EXPECT_EQ(tile->corner[TERRAIN_SW], 2);
    EXPECT_EQ(terrain_tile_of(&good.set, 8), nullptr);
}

TEST(Terrain, OneCellPaintedMakesAnIslandOfItsNeighbours) {
    set_holder pair(PAIR_SET);
    ASSERT_TRUE(pair.ok);
    std::vector<int32_t> cells = grid_of(5, 5, 1);
    int32_t calls = 0;
    auto count = [](int32_t, int32_t, int32_t old_value, int32_t new_value, void* user) {
        EXPECT_NE(old_value, new_value);
        (*(int32_t*)user)++;
    };
    EXPECT_EQ(terrain_paint_rect(&pair.set, cells.data(), 5, 5, 2, 2, 2, 2, 2, count, &calls), 9);
    EXPECT_EQ(calls, 9);
    EXPECT_EQ(picture(cells, 5), "1 1 1 1 1\n"
                                 "1 10 11 12 1\n"
                                 "1 13 2 14 1\n"
                                 "1 15 16 17 1\n"
                                 "1 1 1 1 1\n");
    // A second cell beside it joins the island: the shared edge goes inside.
    terrain_paint_rect(&pair.set, cells.data(), 5, 5, 3, 2, 3, 2, 2, nullptr, nullptr);
    EXPECT_EQ(picture(cells, 5), "1 1 1 1 1\n"
                                 "1 10 11 11 12\n"
                                 "1 13 2 2 14\n"
                                 "1 15 16 16 17\n"
                                 "1 1 1 1 1\n");
    // Painting a back over the first cell leaves a notch-free island of one.
    terrain_paint_rect(&pair.set, cells.data(), 5, 5, 2, 2, 2, 2, 1, nullptr, nullptr);
    EXPECT_EQ(picture(cells, 5), "1 1 1 1 1\n"
                                 "1 1 1 10 12\n"
                                 "1 1 1 13 14\n"
                                 "1 1 1 15 17\n"
                                 "1 1 1 1 1\n");
}

TEST(Terrain, StrokesLeaveVariantsOtherGroundsAndTheGridEdgeAlone) {
    set_holder pair(PAIR_SET);
    ASSERT_TRUE(pair.ok);
    // Row 0: a variant of a, an empty cell, a tile of no terrain; painting a
    // over row 1 changes none of them (they already show a, or know no corner).
    std::vector<int32_t> cells = {3, 0, 99, 2, 2, 2};
    EXPECT_EQ(terrain_paint_rect(&pair.set, cells.data(), 3, 2, -5, 1, 10, 1, 1, nullptr, nullptr), 3);
    EXPECT_EQ(picture(cells, 3), "3 0 99\n1 1 1\n");
    // Out of the grid or of no terrain: nothing happens.
    EXPECT_EQ(terrain_paint_rect(&pair.set, cells.data(), 3, 2, 5, 5, 6, 6, 2, nullptr, nullptr), 0);
    EXPECT_EQ(terrain_paint_rect(&pair.set, cells.data(), 3, 2, 0, 0, 0, 0, 3, nullptr, nullptr), 0);
}

TEST(Terrain, FillTakesTheGroundAroundThePointAndItsRim) {
    set_holder pair(PAIR_SET);
    ASSERT_TRUE(pair.ok);
    // A field of a (with a variant in it) holding a closed ring of 99s: the fill
    // inside the ring takes the ring's inside only.
    std::vector<int32_t> cells = {
        1, 1,  1, 1, 1,  3, 1, 99, 99, 99, 99, 1, 1, 99, 1, 1, 99, 1,
        1, 99, 3, 1, 99, 1, 1, 99, 99, 99, 99, 1, 1, 1,  1, 1, 1,  1,
    };
    arrbuf scratch;
    arrbuf_init(&scratch);
    EXPECT_EQ(terrain_fill(&pair.set, cells.data(), 6, 6, 2, 2, 2, &scratch, nullptr, nullptr), 4);
    EXPECT_EQ(picture(cells, 6), "1 1 1 1 1 3\n"
                                 "1 99 99 99 99 1\n"
                                 "1 99 2 2 99 1\n"
                                 "1 99 2 2 99 1\n"
                                 "1 99 99 99 99 1\n"
                                 "1 1 1 1 1 1\n");
    // Outside the ring, the meadow of a and its variant fills as one ground,
    // and the cells beside the filled ones inside the ring follow.
    EXPECT_EQ(terrain_fill(&pair.set, cells.data(), 6, 6, 0, 0, 2, &scratch, nullptr, nullptr), 20);
    for (int32_t i = 0; i < 6; i++) {
        EXPECT_EQ(cells[(size_t)i], 2) << "top row cell " << i;
        EXPECT_EQ(cells[(size_t)(30 + i)], 2) << "bottom row cell " << i;
    }
    arrbuf_free(&scratch);
}

// The shipped sheet's definitions: each terrain's plain tile shows it all
// over, every pair the sheet draws resolves each of its 16 patterns (the two
// diagonals too) to a tile showing exactly those corners, and no pattern of
// any grounds ever answers the empty cell.
TEST(Terrain, TheShippedSheetsTerrainsAreComplete) {
    terrain_set set = {};
    ASSERT_TRUE(terrain_set_load(&set, TERRAIN_SHEET_PATH));
    const char* const names[] = {"grass", "dirt", "sand", "water", "cobbles", "deep"};
    for (const char* name : names) EXPECT_NE(terrain_find(&set, name), TERRAIN_NONE) << name;
    const char* const pairs[][2] = {{"grass", "dirt"},  {"grass", "sand"},    {"sand", "water"},
                                    {"grass", "water"}, {"grass", "cobbles"}, {"water", "deep"}};
    for (const auto& pair : pairs) {
        const uint8_t a = (uint8_t)terrain_find(&set, pair[0]), b = (uint8_t)terrain_find(&set, pair[1]);
        for (int32_t pattern = 0; pattern < 16; pattern++) {
            uint8_t corner[4];
            for (int32_t k = 0; k < 4; k++) corner[k] = (pattern >> k) & 1 ? b : a;
            const terrain_tile* tile = terrain_tile_of(&set, terrain_resolve(&set, corner, b));
            ASSERT_NE(tile, nullptr);
            EXPECT_EQ(memcmp(tile->corner, corner, 4), 0) << pair[0] << "/" << pair[1] << " pattern " << pattern;
        }
    }
    for (int32_t pattern = 0; pattern < 6 * 6 * 6 * 6; pattern++) {
        const uint8_t corner[4] = {(uint8_t)(pattern % 6 + 1), (uint8_t)(pattern / 6 % 6 + 1),
                                   (uint8_t)(pattern / 36 % 6 + 1), (uint8_t)(pattern / 216 + 1)};
        EXPECT_GT(terrain_resolve(&set, corner, corner[0]), 0) << pattern;
    }
    terrain_set_free(&set);
}

namespace {

// An edge set of one pair with a tile for every edge pattern: pattern bits
// N E S W (bit k set: edge k shows b), value 100 + pattern; plain a and b are
// the bases 1 and 2 (patterns 0 and 15 listed again after them).
std::string every_edge_pattern_set() {
    std::string text = "terrain a 1\nterrain b 2\n";
    for (int32_t pattern = 0; pattern < 16; pattern++) {
        text += "edge_tile " + std::to_string(100 + pattern);
        for (int32_t k = 0; k < 4; k++) text += (pattern >> k) & 1 ? " b" : " a";
        text += "\n";
    }
    return text;
}

}  // namespace

TEST(Terrain, EveryEdgePatternOfAPairResolvesToItsTileAndStrokesSetTheSharedEdges) {
    const std::string text = every_edge_pattern_set();
    set_holder edges(text.c_str());
    ASSERT_TRUE(edges.ok);
    EXPECT_TRUE(edges.set.edges);
    EXPECT_FALSE(edges.set.corners);
    const uint8_t none[4] = {};
    for (int32_t pattern = 0; pattern < 16; pattern++) {
        uint8_t edge[4];
        for (int32_t k = 0; k < 4; k++) edge[k] = (pattern >> k) & 1 ? 2 : 1;
        const int32_t want = pattern == 0 ? 1 : pattern == 15 ? 2 : 100 + pattern;  // the bases first
        EXPECT_EQ(terrain_resolve_edges(&edges.set, none, edge, 2), want) << "pattern " << pattern;
    }
    // One cell of b: the four cells beside it take the edge it shares with
    // them; the diagonal ones share no edge and stay plain.
    std::vector<int32_t> cells = grid_of(3, 3, 1);
    EXPECT_EQ(terrain_paint_rect(&edges.set, cells.data(), 3, 3, 1, 1, 1, 1, 2, nullptr, nullptr), 5);
    EXPECT_EQ(picture(cells, 3), "1 104 1\n"    // its south edge (bit 2) shows b
                                 "102 2 108\n"  // east edge of the west cell (bit 1), west edge of the east one (bit 3)
                                 "1 101 1\n");  // north edge (bit 0)
    // A pattern the set lacks takes the nearest: with only the bases and the
    // single-edge tiles, two edges of b answer a tile with one of them.
    set_holder few("terrain a 1\nterrain b 2\nedge_tile 11 b a a a\nedge_tile 12 a b a a\n");
    ASSERT_TRUE(few.ok);
    const uint8_t two[4] = {2, 2, 1, 1};
    const int32_t got = terrain_resolve_edges(&few.set, none, two, 2);
    EXPECT_TRUE(got == 11 || got == 12) << got;
}

// A mixed set's tile comes on two lines, its corners and its edges, which
// make one tile; a set written out reads back as the same set.
TEST(Terrain, CornerAndEdgeLinesMakeOneTileAndASetReadsBackAsWritten) {
    const char* const mixed_text =
        "terrain a 1\nterrain b 2\ntile 7 a a b b\nedge_tile 7 a - b -\nedge_tile 8 b b b a\n";
    set_holder mixed(mixed_text);
    ASSERT_TRUE(mixed.ok);
    EXPECT_TRUE(mixed.set.corners && mixed.set.edges);
    const terrain_tile* seven = terrain_tile_of(&mixed.set, 7);
    ASSERT_NE(seven, nullptr);
    EXPECT_EQ(seven->corner[TERRAIN_SW], 2);
    EXPECT_EQ(seven->edge[TERRAIN_S], 2);
    EXPECT_EQ(seven->edge[TERRAIN_E], TERRAIN_NONE);
    EXPECT_EQ(mixed.set.tile_count, 2 + 2) << "the bases, 7 once and 8";

    const std::string edge_text = every_edge_pattern_set();
    for (const char* text : {PAIR_SET, edge_text.c_str(), mixed_text}) {
        set_holder first(text);
        ASSERT_TRUE(first.ok) << text;
        arrbuf out;
        arrbuf_init(&out);
        terrain_set_write(&first.set, &out);
        const std::string written((const char*)out.data, out.size);
        arrbuf_free(&out);
        set_holder again(written.c_str());
        ASSERT_TRUE(again.ok) << written;
        EXPECT_EQ(again.set.corners, first.set.corners);
        EXPECT_EQ(again.set.edges, first.set.edges);
        ASSERT_EQ(again.set.terrain_count, first.set.terrain_count);
        ASSERT_EQ(again.set.tile_count, first.set.tile_count) << written;
        for (int32_t t = 1; t <= first.set.terrain_count; t++) {
            EXPECT_STREQ(again.set.terrains[t].name, first.set.terrains[t].name);
            EXPECT_EQ(again.set.terrains[t].base, first.set.terrains[t].base);
        }
        for (int32_t i = 0; i < first.set.tile_count; i++) {
            const terrain_tile &a = first.set.tiles[i], &b = again.set.tiles[i];
            EXPECT_EQ(a.value, b.value) << i;
            if (first.set.corners) {
                EXPECT_EQ(memcmp(a.corner, b.corner, 4), 0) << i;
            }
            if (first.set.edges) {
                EXPECT_EQ(memcmp(a.edge, b.edge, 4), 0) << i;
            }
        }
    }
}

TEST(Terrain, NamesFromOtherToolsAreMadeFitForADefinition) {
    struct name_case {
        const char* given;
        const char* kept;
    };
    const name_case cases[] = {
        {"grass", "grass"},
        {"Tall Grass", "Tall_Grass"},  // a definition's fields are split at spaces
        {"-", "ground"},               // "-" means no terrain
        {"", "ground"},
        {"a\tb\nc", "a_b_c"},
        {"abcdefghijklmnopqrstuvwxyz0123456789", "abcdefghijklmnopqrstuvwxyz01234"},  // 31 bytes
        {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
         "\xc3\xa9\xc3\xa9\xc3\xa9",
         "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
         "\xc3\xa9\xc3\xa9"},  // sixteen two-byte letters: fifteen fit, never half of one
    };
    for (const name_case& c : cases) {
        char out[TERRAIN_NAME_BYTES];
        terrain_clean_name(c.given, strlen(c.given), out);
        EXPECT_STREQ(out, c.kept) << c.given;
    }
}

// Tile values anywhere a map holds them (a tileset far up the gids brings
// such): the set is found by value as ever, and costs memory by its tiles,
// not by its largest value. In a child whose address space is what it uses
// plus 64 MiB, so a table by value (8 GB here) fails instead of paging.
TEST(Terrain, LargeTileValuesCostNoMoreThanSmallOnes) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's shadow memory leaves no address-space limit to set";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "the sanitizer's shadow memory leaves no address-space limit to set";
#endif
#endif
    auto parse_far_up = [] {
        long pages = 0;
        FILE* statm = fopen("/proc/self/statm", "r");
        if (!statm || fscanf(statm, "%ld", &pages) != 1) _exit(2);
        fclose(statm);
        const rlimit limit{(rlim_t)pages * (rlim_t)sysconf(_SC_PAGESIZE) + (64u << 20), RLIM_INFINITY};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
        const char* const far_up = "terrain a 2147483647\nterrain b 7\ntile 2000000000 a a a b\ntile 9 b b b a\n";
        set_holder far(far_up), same(far_up);
        set_holder other("terrain a 2147483647\nterrain b 7\ntile 2000000001 a a a b\ntile 9 b b b a\n");
        if (!far.ok || !same.ok || !other.ok) _exit(4);
        const terrain_tile* tile = terrain_tile_of(&far.set, 2000000000);
        if (!tile || tile->corner[TERRAIN_SE] != 2 || tile->corner[TERRAIN_NW] != 1) _exit(5);
        if (!terrain_tile_of(&far.set, 2147483647) || !terrain_tile_of(&far.set, 9)) _exit(6);
        if (terrain_tile_of(&far.set, 1999999999) || terrain_tile_of(&far.set, 8) || terrain_tile_of(&far.set, 10))
            _exit(7);
        if (!terrain_set_same(&far.set, &same.set) || terrain_set_same(&far.set, &other.set)) _exit(8);
        fprintf(stderr, "found\n");
        _exit(0);
    };
    EXPECT_EXIT(parse_far_up(), ::testing::ExitedWithCode(0), "found");
}
