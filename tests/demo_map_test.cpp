// The demo village that ships in maps/: it loads without a word, its Tiled
// export says the same, it is what its generator makes, its objects stand
// free, every wall and the water stop the player, and the player can walk
// from the start to every dummy (a search over the collision, not a script).
#include "map.hpp"
#include "map_fixtures.hpp"
#include "terrain.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

namespace {

constexpr const char* DEMO_PATH = "maps/demo.txt";
constexpr const char* DEMO_TMX_PATH = "maps/demo.tmx";
constexpr int32_t DEMO_MIN_DUMMIES = 5;
// The player's and the dummy's bodies are 2 x 2 cells (half size 1).
constexpr float BODY_HALF = 1.0f;
// The search walks the player's centre on a grid this fine (cells a step).
constexpr float SEARCH_STEP = 0.25f;
// A dummy is in reach when the player's centre can come this close (Chebyshev,
// cells): its box then touches the dummy's, or nearly, and a cast cannot miss.
constexpr float DUMMY_REACH = 2.5f;

struct box {
    float x0, y0, x1, y1;
};

box box_of(vec2 centre, float half) {
    return {centre.x - half, centre.y - half, centre.x + half, centre.y + half};
}

// Touching is not overlapping: a body may stand flush against a wall.
bool overlaps(const box& a, const box& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// What stands in the player's way: the map's rectangles and every dummy.
std::vector<box> obstacles(const map* m) {
    std::vector<box> out;
    for (const map_collision* c = m->collisions; c; c = c->next)
        out.push_back({c->pos.x - c->half_size.x, c->pos.y - c->half_size.y, c->pos.x + c->half_size.x,
                       c->pos.y + c->half_size.y});
    for (int32_t i = 0; i < m->object_count; i++)
        if (m->objects[i].kind == MAP_OBJECT_DUMMY) out.push_back(box_of(m->objects[i].pos, BODY_HALF));
    return out;
}

// Breadth-first search of the player's centre from the start over the grid,
// the whole body inside the map and clear of every obstacle. Returns, for
// each dummy in the map's order, whether the search came within reach.
std::vector<bool> dummies_in_reach(const map* m) {
    const std::vector<box> walls = obstacles(m);
    const int32_t gw = (int32_t)std::lround(m->width / SEARCH_STEP) + 1;
    const int32_t gh = (int32_t)std::lround(m->height / SEARCH_STEP) + 1;
    auto centre = [](int32_t i) { return (float)i * SEARCH_STEP; };
    auto free_at = [&](int32_t i, int32_t j) {
        const box body = box_of({centre(i), centre(j)}, BODY_HALF);
        if (body.x0 < 0.0f || body.y0 < 0.0f || body.x1 > (float)m->width || body.y1 > (float)m->height) return false;
        for (const box& w : walls)
            if (overlaps(body, w)) return false;
        return true;
    };
    std::vector<bool> seen((size_t)gw * gh, false);
    std::deque<std::pair<int32_t, int32_t>> queue;
    const int32_t start = map_player_start(m);
    if (start < 0) return {};
    const int32_t si = (int32_t)std::lround(m->objects[start].pos.x / SEARCH_STEP);
    const int32_t sj = (int32_t)std::lround(m->objects[start].pos.y / SEARCH_STEP);
    if (!free_at(si, sj)) return {};
    seen[(size_t)sj * gw + si] = true;
    queue.push_back({si, sj});
    std::vector<bool> reached;
    for (int32_t k = 0; k < m->object_count; k++)
        if (m->objects[k].kind == MAP_OBJECT_DUMMY) reached.push_back(false);
    while (!queue.empty()) {
        auto [i, j] = queue.front();
        queue.pop_front();
        size_t d = 0;
        for (int32_t k = 0; k < m->object_count; k++) {
            if (m->objects[k].kind != MAP_OBJECT_DUMMY) continue;
            const vec2 p = m->objects[k].pos;
            if (std::fabs(centre(i) - p.x) <= DUMMY_REACH && std::fabs(centre(j) - p.y) <= DUMMY_REACH)
                reached[d] = true;
            d++;
        }
        static const int32_t STEPS[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        for (const auto& s : STEPS) {
            const int32_t ni = i + s[0], nj = j + s[1];
            if (ni < 0 || nj < 0 || ni >= gw || nj >= gh || seen[(size_t)nj * gw + ni]) continue;
            seen[(size_t)nj * gw + ni] = true;
            if (free_at(ni, nj)) queue.push_back({ni, nj});
        }
    }
    return reached;
}

bool point_covered(const map* m, float x, float y) {
    for (const map_collision* c = m->collisions; c; c = c->next)
        if (std::fabs(x - c->pos.x) < c->half_size.x && std::fabs(y - c->pos.y) < c->half_size.y) return true;
    return false;
}

// Cell (x, y) lies under rectangles: each quarter's middle is inside one (the
// rectangles may meet along the cell's middle lines).
bool cell_covered(const map* m, int32_t x, int32_t y) {
    for (float dy : {0.25f, 0.75f})
        for (float dx : {0.25f, 0.75f})
            if (!point_covered(m, (float)x + dx, (float)y + dy)) return false;
    return true;
}

// The demo, loaded once for the cases below; its load must print nothing.
class DemoMap : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ::testing::internal::CaptureStdout();
        demo = map_load(DEMO_PATH);
        printed = new std::string(::testing::internal::GetCapturedStdout());
    }
    static void TearDownTestSuite() {
        map_free(demo);
        demo = nullptr;
        delete printed;
        printed = nullptr;
    }
    static map* demo;
    static std::string* printed;
};
map* DemoMap::demo = nullptr;
std::string* DemoMap::printed = nullptr;

TEST_F(DemoMap, LoadsWithoutADiagnostic) {
    ASSERT_NE(demo, nullptr) << map_last_problem();
    EXPECT_EQ(*printed, "");
    EXPECT_STREQ(map_last_problem(), "");
    EXPECT_EQ(demo->width, 64);
    EXPECT_EQ(demo->height, 48);
}

// The layers a map maker would use, named, with the roofs above the layer the
// characters stand on, so they pass under them.
TEST_F(DemoMap, HasNamedLayersWithRoofsOverTheCharacters) {
    ASSERT_NE(demo, nullptr);
    static const char* const NAMES[] = {"ground", "details", "walls", "roofs"};
    for (int32_t l = 0; l < 4; l++) {
        EXPECT_STREQ(demo->layers[l].name, NAMES[l]) << "layer " << l;
        EXPECT_TRUE(map_layer_has_tiles(demo, l)) << NAMES[l] << " is empty";
        EXPECT_EQ(demo->layers[l].flags, 0u) << NAMES[l] << " ships hidden or locked";
    }
    EXPECT_EQ(demo->objects_layer, 2);
    for (int32_t l = 4; l < MAP_LAYERS; l++) EXPECT_FALSE(map_layer_has_tiles(demo, l)) << "layer " << l;
}

TEST_F(DemoMap, HasOnePlayerStartAndDummiesStandingFree) {
    ASSERT_NE(demo, nullptr);
    int32_t players = 0, dummies = 0;
    for (int32_t i = 0; i < demo->object_count; i++) {
        const map_object& o = demo->objects[i];
        players += o.kind == MAP_OBJECT_PLAYER;
        dummies += o.kind == MAP_OBJECT_DUMMY;
        // A body spawned in a wall is pushed out by the physics, or stuck.
        const box body = box_of(o.pos, BODY_HALF);
        EXPECT_TRUE(body.x0 >= 0.0f && body.y0 >= 0.0f && body.x1 <= (float)demo->width &&
                    body.y1 <= (float)demo->height)
            << "object " << i << " is not inside the map";
        for (const map_collision* c = demo->collisions; c; c = c->next) {
            const box wall = {c->pos.x - c->half_size.x, c->pos.y - c->half_size.y, c->pos.x + c->half_size.x,
                              c->pos.y + c->half_size.y};
            EXPECT_FALSE(overlaps(body, wall)) << "object " << i << " at " << o.pos.x << ", " << o.pos.y
                                               << " stands in the rectangle at " << c->pos.x << ", " << c->pos.y;
        }
        for (int32_t k = 0; k < i; k++)
            EXPECT_FALSE(overlaps(body, box_of(demo->objects[k].pos, BODY_HALF)))
                << "objects " << k << " and " << i << " overlap";
    }
    EXPECT_EQ(players, 1);
    EXPECT_GE(dummies, DEMO_MIN_DUMMIES);
}

// Every cell of the walls layer, and every cell whose ground is water all
// over, lies under a rectangle: nothing drawn as solid can be walked through.
TEST_F(DemoMap, EveryWallAndTheWaterHaveCollision) {
    ASSERT_NE(demo, nullptr);
    terrain_set terrains;
    ASSERT_TRUE(terrain_set_load(&terrains, TERRAIN_SHEET_PATH));
    const uint8_t water = (uint8_t)terrain_find(&terrains, "water"), deep = (uint8_t)terrain_find(&terrains, "deep");
    ASSERT_NE(water, TERRAIN_NONE);
    const int32_t cells = demo->width * demo->height;
    int32_t walls = 0, waters = 0;
    for (int32_t y = 0; y < demo->height; y++) {
        for (int32_t x = 0; x < demo->width; x++) {
            if (demo->tiles[2 * cells + y * demo->width + x] != 0) {
                walls++;
                EXPECT_TRUE(cell_covered(demo, x, y)) << "wall cell " << x << ", " << y << " has no collision";
            }
            const terrain_tile* t = terrain_tile_of(&terrains, demo->tiles[y * demo->width + x]);
            bool all_water = t != nullptr;
            for (int32_t k = 0; t && k < 4; k++)
                all_water = all_water && (t->corner[k] == water || t->corner[k] == deep);
            if (all_water) {
                waters++;
                EXPECT_TRUE(cell_covered(demo, x, y)) << "water cell " << x << ", " << y << " has no collision";
            }
        }
    }
    EXPECT_GT(walls, 0);
    EXPECT_GT(waters, 0);
    terrain_set_free(&terrains);
}

TEST_F(DemoMap, ThePlayerCanWalkFromTheStartToEveryDummy) {
    ASSERT_NE(demo, nullptr);
    const std::vector<bool> reached = dummies_in_reach(demo);
    ASSERT_GE(reached.size(), (size_t)DEMO_MIN_DUMMIES) << "the start is blocked or there are too few dummies";
    for (size_t d = 0; d < reached.size(); d++) EXPECT_TRUE(reached[d]) << "dummy " << d << " cannot be reached";
}

// The search itself, on small fixtures: a dummy walled in, or beyond a wall
// with a gap narrower than the player, is out of reach; a gap as wide as the
// player lets it through, and the map's edge is a wall too.
TEST(DemoMapSearch, FindsOnlyTheDummiesAWalkReaches) {
    struct search_case {
        const char* what;
        const char* text;
        bool reached;
    };
    static const search_case CASES[] = {
        {"open field", "size 20 8\nobject player 3 4\nobject dummy 16 4\n", true},
        {"a wall across with no gap", "size 20 8\ncollision 10 4 0.5 4\nobject player 3 4\nobject dummy 16 4\n", false},
        {"a gap of 1.5 cells, narrower than the player",
         "size 20 8\ncollision 10 1.625 0.5 1.625\ncollision 10 6.375 0.5 1.625\nobject player 3 4\n"
         "object dummy 16 4\n",
         false},
        {"a gap of 2 cells, as wide as the player",
         "size 20 8\ncollision 10 1.5 0.5 1.5\ncollision 10 6.5 0.5 1.5\nobject player 3 4\nobject dummy 16 4\n", true},
        {"a dummy in a closed pen",
         "size 20 12\ncollision 16 2.5 3.5 0.5\ncollision 16 9.5 3.5 0.5\ncollision 12.5 6 0.5 4\n"
         "collision 19.5 6 0.5 4\nobject player 3 6\nobject dummy 16 6\n",
         false},
        {"the only way round leaves the map",
         "size 20 8\ncollision 10 3.5 0.5 3.5\nobject player 3 4\nobject dummy 16 4\n", false},
    };
    for (const search_case& c : CASES) {
        const std::string path = map_test_write_file(map_test_file_name("/tmp/tilecast_demo_search_", ".txt"), c.text);
        map* m = map_load(path.c_str());
        unlink(path.c_str());
        ASSERT_NE(m, nullptr) << c.what;
        const std::vector<bool> reached = dummies_in_reach(m);
        ASSERT_EQ(reached.size(), 1u) << c.what;
        EXPECT_EQ(reached[0], c.reached) << c.what;
        map_free(m);
    }
}

// Tiled users open the export beside it: the same cells, layers, objects and
// rectangles as our file.
TEST_F(DemoMap, ItsTiledExportHoldsTheSameMap) {
    ASSERT_NE(demo, nullptr);
    map* tmx = map_load(DEMO_TMX_PATH);
    ASSERT_NE(tmx, nullptr) << map_last_problem();
    uint64_t a_len = 0, b_len = 0;
    char* a = map_export(demo, &a_len);
    char* b = map_export(tmx, &b_len);
    EXPECT_EQ(std::string(a, a_len), std::string(b, b_len));
    free(a);
    free(b);
    map_free(tmx);
}

// The committed file is what tools/gen_demo_map.cpp makes: a change to the
// generator (or to the sheet's terrain rules it paints with) that was not
// followed by `make demo-map` shows here.
TEST_F(DemoMap, IsWhatItsGeneratorMakes) {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    const std::string self_path = self;
    const std::string generator = self_path.substr(0, self_path.rfind('/')) + "/gen_demo_map";
    const std::string out = map_test_file_name("/tmp/tilecast_demo_", ".txt");
    ASSERT_EQ(system((generator + " " + out).c_str()), 0) << generator;
    const std::string made = map_test_read_file(out);
    unlink(out.c_str());
    EXPECT_EQ(made, map_test_read_file(DEMO_PATH)) << "maps/demo.txt is stale: run make demo-map";
}

}  // namespace
