// Demo map generator: builds maps/demo.txt, the village that ships with the
// game, through the project's own map record and terrain brush, so the map is
// reproducible and follows the sheet's terrain rules as the editor's brush does.
//
//   build/gen_demo_map maps/demo.txt     (from the repository root: it reads
//                                         textures/terrain.terrains)
//
// `make demo-map` runs it and writes the Tiled export beside it with --convert.
// Layers: 0 ground (terrain), 1 details (props on the ground), 2 walls (the
// characters stand on it), 3 roofs (drawn over the characters). Every wall,
// the water and the solid props get collision; the player starts in the middle
// of the cobbled square with the dummies around it, each in a clear line of fire.
#include "map.hpp"
#include "terrain.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t DEMO_WIDTH = 64;
constexpr int32_t DEMO_HEIGHT = 48;

enum : int32_t { LAYER_GROUND = 0, LAYER_DETAILS = 1, LAYER_WALLS = 2, LAYER_ROOFS = 3 };

// Tile value of a sheet cell (column, row): the picker's reading order, 1-based.
constexpr int32_t sheet(int32_t col, int32_t row) {
    return row * 16 + col + 1;
}

// Walls and openings (sheet row 4).
constexpr int32_t STONE_WALL = sheet(0, 4), MOSSY_WALL = sheet(1, 4), CRACKED_WALL = sheet(2, 4);
constexpr int32_t RED_WALL = sheet(3, 4), PLANK_WALL = sheet(4, 4), HEDGE = sheet(7, 4);
constexpr int32_t STONE_WINDOW = sheet(8, 4), STONE_DOOR = sheet(9, 4), RED_WINDOW = sheet(10, 4),
                  RED_DOOR = sheet(11, 4);
constexpr int32_t FENCE = sheet(12, 4), FENCE_POST = sheet(13, 4);
// The clay roof (sheet row 15): ridge, body and eave rows of left gable, middle, right gable.
constexpr int32_t roof(int32_t row, int32_t col) {
    return sheet(row * 3 + col, 15);
}
constexpr int32_t SANDSTONE = sheet(10, 2);  // warm cobbles, for the square's middle
// Props on a transparent ground (sheet row 13).
constexpr int32_t ROCK = sheet(0, 13), BUSH = sheet(1, 13), STUMP = sheet(2, 13), CRATE = sheet(3, 13),
                  BARREL = sheet(4, 13), SIGN = sheet(5, 13), CHEST = sheet(6, 13), POT = sheet(7, 13);
// Plain ground with something on it, swapped in for the plain tile here and there.
constexpr int32_t TILLED = sheet(4, 1);

// A fixed hash, not the library's random engines: the map must come out the
// same on every machine and standard library.
float hash01(int32_t x, int32_t y, uint32_t seed) {
    uint32_t h = (uint32_t)x * 374761393u + (uint32_t)y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return (float)(h & 0xffffffu) / (float)0x1000000;
}

struct demo {
    map* m;
    terrain_set terrains;
    int32_t* layer(int32_t l) { return m->tiles + (size_t)l * m->width * m->height; }
    int32_t& at(int32_t l, int32_t x, int32_t y) { return layer(l)[y * m->width + x]; }
    uint8_t terrain(const char* name) {
        int32_t t = terrain_find(&terrains, name);
        if (t == TERRAIN_NONE) {
            fprintf(stderr, "gen_demo_map: the sheet has no terrain %s\n", name);
            std::exit(1);
        }
        return (uint8_t)t;
    }
};

// --- ground: the terrain brush, as the editor's brush paints ---

void paint(demo* d, const char* name, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    terrain_paint_rect(&d->terrains, d->layer(LAYER_GROUND), d->m->width, d->m->height, x0, y0, x1, y1,
                       d->terrain(name), nullptr, nullptr);
}

// A blob: an ellipse painted one row at a time (overlapping blobs make a shore).
void paint_blob(demo* d, const char* name, float cx, float cy, float rx, float ry) {
    for (int32_t y = (int32_t)std::floor(cy - ry); y <= (int32_t)std::ceil(cy + ry); y++) {
        float v = ((float)y + 0.5f - cy) / ry;
        if (v * v >= 1.0f) continue;
        float half = rx * std::sqrt(1.0f - v * v);
        int32_t x0 = (int32_t)std::lround(cx - half), x1 = (int32_t)std::lround(cx + half) - 1;
        if (x1 >= x0) paint(d, name, x0, y, x1, y);
    }
}

// Plain ground gets its variants, so a wide field does not repeat one tile.
void vary_ground(demo* d) {
    struct variant {
        const char* terrain;
        float below;  // hash threshold: the share of plain cells that take this tile, summed
        int32_t value;
    };
    static const variant VARIANTS[] = {
        {"grass", 0.25f, sheet(1, 0)}, {"grass", 0.50f, sheet(2, 0)},  {"grass", 0.70f, sheet(3, 0)},
        {"grass", 0.78f, sheet(6, 0)}, {"grass", 0.80f, sheet(10, 0)}, {"dirt", 0.3f, sheet(1, 1)},
        {"dirt", 0.55f, sheet(2, 1)},  {"dirt", 0.65f, sheet(3, 1)},   {"sand", 0.25f, sheet(9, 1)},
        {"sand", 0.45f, sheet(10, 1)}, {"sand", 0.55f, sheet(11, 1)},  {"sand", 0.62f, sheet(12, 1)},
        {"water", 0.3f, sheet(1, 3)},  {"water", 0.36f, sheet(4, 3)},
    };
    for (int32_t y = 0; y < d->m->height; y++) {
        for (int32_t x = 0; x < d->m->width; x++) {
            int32_t& cell = d->at(LAYER_GROUND, x, y);
            const terrain_tile* t = terrain_tile_of(&d->terrains, cell);
            if (!t) continue;
            // Only the plain tile is swapped: edges and corners keep their transitions.
            if (cell != d->terrains.terrains[t->corner[0]].base) continue;
            float r = hash01(x, y, 17);
            // Flowers grow in meadows: where a coarse hash of the 6 x 6 block is high.
            if (t->corner[0] == d->terrain("grass") && hash01(x / 6, y / 6, 23) > 0.6f && hash01(x, y, 29) < 0.45f) {
                static const int32_t FLOWERS[] = {sheet(7, 0), sheet(8, 0), sheet(9, 0), sheet(6, 0)};
                cell = FLOWERS[(int32_t)(hash01(x, y, 31) * 4.0f) & 3];
                continue;
            }
            for (const variant& v : VARIANTS) {
                if (d->terrain(v.terrain) != t->corner[0]) continue;
                if (r < v.below) {
                    cell = v.value;
                    break;
                }
            }
        }
    }
}

// --- collision ---

// Merges the marked cells of a grid (`scale` grid cells to a map cell) into
// rectangles: a run along a row, grown down while the rows below repeat it.
void collide_grid(demo* d, std::vector<uint8_t> marks, int32_t gw, int32_t gh, float scale) {
    for (int32_t y = 0; y < gh; y++) {
        for (int32_t x = 0; x < gw; x++) {
            if (!marks[(size_t)y * gw + x]) continue;
            int32_t x1 = x;
            while (x1 + 1 < gw && marks[(size_t)y * gw + x1 + 1]) x1++;
            int32_t y1 = y;
            for (bool whole = true; whole && y1 + 1 < gh;) {
                for (int32_t i = x; i <= x1 && whole; i++) whole = marks[(size_t)(y1 + 1) * gw + i] != 0;
                if (whole) y1++;
            }
            for (int32_t j = y; j <= y1; j++)
                for (int32_t i = x; i <= x1; i++) marks[(size_t)j * gw + i] = 0;
            const float w = (float)(x1 - x + 1) / scale, h = (float)(y1 - y + 1) / scale;
            map_add_collision(d->m, {(float)x / scale + w / 2, (float)y / scale + h / 2}, {w / 2, h / 2});
        }
    }
}

// Water stops the player where the tile shows it: each quarter of a cell
// whose corner is water or deep water is solid, so a shore tile is half
// walkable, as it looks.
void collide_water(demo* d) {
    const int32_t gw = d->m->width * 2, gh = d->m->height * 2;
    std::vector<uint8_t> marks((size_t)gw * gh, 0);
    const uint8_t water = d->terrain("water"), deep = d->terrain("deep");
    for (int32_t y = 0; y < d->m->height; y++) {
        for (int32_t x = 0; x < d->m->width; x++) {
            const terrain_tile* t = terrain_tile_of(&d->terrains, d->at(LAYER_GROUND, x, y));
            if (!t) continue;
            for (int32_t k = 0; k < 4; k++) {
                if (t->corner[k] == water || t->corner[k] == deep)
                    marks[(size_t)(y * 2 + (k >> 1)) * gw + x * 2 + (k & 1)] = 1;
            }
        }
    }
    collide_grid(d, std::move(marks), gw, gh, 2.0f);
}

void collide_rect(demo* d, float x0, float y0, float x1, float y1) {
    map_add_collision(d->m, {(x0 + x1) / 2, (y0 + y1) / 2}, {(x1 - x0) / 2, (y1 - y0) / 2});
}

// --- buildings, walls and props ---

struct house_style {
    int32_t wall, window, door;
};
const house_style STONE_HOUSE = {STONE_WALL, STONE_WINDOW, STONE_DOOR};
const house_style RED_HOUSE = {RED_WALL, RED_WINDOW, RED_DOOR};
const house_style WOOD_HOUSE = {PLANK_WALL, PLANK_WALL, RED_DOOR};

// A house seen from the south: `roof_rows` of roof over `wall_rows` of front
// wall, windows on the upper wall row, a double door in the middle of the
// bottom one. The roof's top row is left walkable, so a character passing
// behind the house is covered by it.
void house(demo* d, int32_t x0, int32_t y0, int32_t width, int32_t roof_rows, int32_t wall_rows,
           const house_style& style) {
    for (int32_t y = y0; y < y0 + roof_rows; y++) {
        const int32_t row = y == y0 ? 0 : y == y0 + roof_rows - 1 ? 2 : 1;
        for (int32_t x = x0; x < x0 + width; x++)
            d->at(LAYER_ROOFS, x, y) = roof(row, x == x0 ? 0 : x == x0 + width - 1 ? 2 : 1);
    }
    const int32_t wall_top = y0 + roof_rows, bottom = wall_top + wall_rows - 1;
    const int32_t door = x0 + width / 2 - 1;
    for (int32_t y = wall_top; y <= bottom; y++) {
        for (int32_t x = x0; x < x0 + width; x++) {
            int32_t value = style.wall;
            if (style.wall == STONE_WALL && hash01(x, y, 5) < 0.15f) value = MOSSY_WALL;
            if (style.wall == STONE_WALL && hash01(x, y, 6) < 0.08f) value = CRACKED_WALL;
            if (y == bottom - 1 &&
                (x == x0 + 1 || x == x0 + width - 2 || (width > 9 && (x == door - 2 || x == door + 3))))
                value = style.window;
            if (y == bottom && (x == door || x == door + 1)) value = style.door;
            d->at(LAYER_WALLS, x, y) = value;
        }
    }
    collide_rect(d, (float)x0, (float)y0 + 1.0f, (float)(x0 + width), (float)(bottom + 1));
}

// A ring of wall tiles round [x0, x1] x [y0, y1] with a gap in its west side
// from gap_y0 to gap_y1, and a rectangle on each straight piece.
void walled_garden(demo* d, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t gap_y0, int32_t gap_y1,
                   int32_t value) {
    for (int32_t x = x0; x <= x1; x++) d->at(LAYER_WALLS, x, y0) = d->at(LAYER_WALLS, x, y1) = value;
    for (int32_t y = y0; y <= y1; y++) {
        d->at(LAYER_WALLS, x1, y) = value;
        if (y < gap_y0 || y > gap_y1) d->at(LAYER_WALLS, x0, y) = value;
    }
    collide_rect(d, (float)x0, (float)y0, (float)x1 + 1, (float)y0 + 1);
    collide_rect(d, (float)x0, (float)y1, (float)x1 + 1, (float)y1 + 1);
    collide_rect(d, (float)x1, (float)y0 + 1, (float)x1 + 1, (float)y1);
    collide_rect(d, (float)x0, (float)y0 + 1, (float)x0 + 1, (float)gap_y0);
    collide_rect(d, (float)x0, (float)gap_y1 + 1, (float)x0 + 1, (float)y1);
}

// A fence along a row from x0 to x1, posts at its ends; solid along its length
// (the whole row: a body cannot squeeze past the pickets' gaps either).
void fence_row(demo* d, int32_t x0, int32_t x1, int32_t y) {
    for (int32_t x = x0; x <= x1; x++) d->at(LAYER_WALLS, x, y) = (x == x0 || x == x1) ? FENCE_POST : FENCE;
    collide_rect(d, (float)x0, (float)y, (float)x1 + 1, (float)y + 1);
}

// Props that stand in the way (rocks, barrels, crates, pots, chests, stumps)
// are solid; bushes and signs are low enough to brush past.
void prop(demo* d, int32_t x, int32_t y, int32_t value) {
    d->at(LAYER_DETAILS, x, y) = value;
    if (value != BUSH && value != SIGN)
        collide_rect(d, (float)x + 0.1f, (float)y + 0.2f, (float)x + 0.9f, (float)y + 0.9f);
}

// Bushes, rocks and stumps strewn over open grass: one chance in each 3 x 3
// block, only where the cell and its neighbours are plain grass with nothing
// on them, so no road, shore or doorway gets one.
void scatter_props(demo* d) {
    const uint8_t grass = d->terrain("grass");
    auto open_grass = [&](int32_t x, int32_t y) {
        if (x < 0 || y < 0 || x >= d->m->width || y >= d->m->height) return true;
        const terrain_tile* t = terrain_tile_of(&d->terrains, d->at(LAYER_GROUND, x, y));
        if (!t || d->at(LAYER_DETAILS, x, y) || d->at(LAYER_WALLS, x, y) || d->at(LAYER_ROOFS, x, y)) return false;
        for (int32_t k = 0; k < 4; k++)
            if (t->corner[k] != grass) return false;
        return true;
    };
    for (int32_t by = 0; by < d->m->height; by += 3) {
        for (int32_t bx = 0; bx < d->m->width; bx += 3) {
            if (hash01(bx, by, 41) > 0.42f) continue;
            const int32_t x = bx + (int32_t)(hash01(bx, by, 43) * 3.0f), y = by + (int32_t)(hash01(bx, by, 47) * 3.0f);
            bool clear = true;
            for (int32_t j = -1; j <= 1 && clear; j++)
                for (int32_t i = -1; i <= 1 && clear; i++) clear = open_grass(x + i, y + j);
            if (!clear) continue;
            const float pick = hash01(x, y, 53);
            prop(d, x, y, pick < 0.55f ? BUSH : pick < 0.8f ? ROCK : STUMP);
        }
    }
}

// --- the village ---

void build(demo* d) {
    map* m = d->m;
    for (int32_t i = 0; i < m->width * m->height; i++)
        d->layer(LAYER_GROUND)[i] = d->terrains.terrains[d->terrain("grass")].base;

    // The lake in the north-west: a sandy beach, shallow water, a deep middle;
    // overlapping ellipses give it bays and a point.
    paint_blob(d, "sand", 10.0f, 10.0f, 10.0f, 8.5f);
    paint_blob(d, "sand", 17.5f, 15.0f, 6.0f, 5.5f);
    paint_blob(d, "sand", 4.0f, 17.0f, 4.5f, 3.0f);
    paint_blob(d, "water", 10.0f, 9.5f, 8.0f, 6.5f);
    paint_blob(d, "water", 17.0f, 14.0f, 4.0f, 3.5f);
    paint_blob(d, "water", 4.5f, 15.5f, 3.0f, 2.0f);
    paint_blob(d, "water", 13.0f, 3.5f, 4.0f, 2.0f);
    paint_blob(d, "deep", 9.0f, 9.0f, 4.5f, 3.0f);
    paint_blob(d, "deep", 13.0f, 11.5f, 2.5f, 2.0f);
    // A pond in the north-east, straight out of the grass.
    paint_blob(d, "water", 56.5f, 6.0f, 4.5f, 3.0f);
    paint_blob(d, "water", 59.0f, 8.5f, 2.5f, 2.0f);

    // The cobbled square and the roads leaving it.
    paint(d, "cobbles", 24, 20, 39, 31);
    paint(d, "cobbles", 31, 14, 32, 19);  // north, to the stone house's door
    paint(d, "cobbles", 40, 25, 63, 26);  // east, off the map
    paint(d, "cobbles", 0, 25, 23, 26);   // west, past the lake
    paint(d, "cobbles", 31, 32, 32, 47);  // south, off the map
    // Dirt tracks: the beach from the west road, the red house's yard, the cottage's.
    paint(d, "dirt", 12, 21, 13, 23);
    paint(d, "dirt", 47, 20, 48, 22);
    paint(d, "dirt", 15, 40, 16, 41);
    paint(d, "dirt", 17, 41, 30, 42);
    // A tilled field fenced in south of the east road.
    paint(d, "dirt", 45, 31, 57, 39);
    vary_ground(d);
    for (int32_t y = 33; y <= 37; y += 2)
        for (int32_t x = 47; x <= 55; x++) d->at(LAYER_GROUND, x, y) = TILLED;

    house(d, 27, 6, 10, 5, 3, STONE_HOUSE);  // the stone hall north of the square
    house(d, 44, 13, 8, 4, 3, RED_HOUSE);    // the red house on the east road
    house(d, 12, 33, 8, 4, 3, STONE_HOUSE);  // the cottage in the south-west
    house(d, 35, 34, 6, 3, 3, WOOD_HOUSE);   // the woodshed by the south road
    // The paved middle of the square, where the player starts.
    for (int32_t y = 24; y <= 27; y++)
        for (int32_t x = 29; x <= 34; x++) d->at(LAYER_DETAILS, x, y) = SANDSTONE;
    walled_garden(d, 43, 29, 59, 42, 33, 37, HEDGE);
    fence_row(d, 45, 57, 31);
    fence_row(d, 45, 57, 40);

    static const struct {
        int32_t x, y, value;
    } PROPS[] = {
        // beside the houses
        {26, 13, BARREL},
        {26, 12, CRATE},
        {37, 13, CRATE},
        {37, 12, POT},
        {38, 13, BARREL},
        {43, 19, BARREL},
        {52, 19, CRATE},
        {52, 18, CRATE},
        {11, 39, POT},
        {20, 39, BARREL},
        // signs where the roads meet the square
        {22, 23, SIGN},
        {41, 23, SIGN},
        {34, 33, SIGN},
        // the garden's chest and pots
        {57, 41, CHEST},
        {44, 41, POT},
    };
    for (const auto& p : PROPS) prop(d, p.x, p.y, p.value);
    scatter_props(d);

    collide_water(d);

    // The player in the square's middle, the dummies round it: each in its own
    // direction, so no dummy stands in the line of fire to another, and all
    // within the window's view of the start.
    map_insert_object(m, m->object_count, MAP_OBJECT_PLAYER, {32.0f, 26.0f});
    static const vec2 DUMMIES[] = {{26.0f, 21.5f}, {38.0f, 21.5f}, {25.0f, 29.5f}, {39.5f, 29.0f}, {32.0f, 18.0f}};
    for (const vec2& p : DUMMIES) map_insert_object(m, m->object_count, MAP_OBJECT_DUMMY, p);
    m->objects_layer = LAYER_WALLS;

    static const char* const NAMES[] = {"ground", "details", "walls", "roofs"};
    for (int32_t l = 0; l < 4; l++) map_layer_clean_name(NAMES[l], strlen(NAMES[l]), m->layers[l].name);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: gen_demo_map OUT.txt   (from the repository root)\n");
        return 2;
    }
    demo d{};
    if (!terrain_set_load(&d.terrains, TERRAIN_SHEET_PATH)) return 1;
    d.m = map_alloc(DEMO_WIDTH, DEMO_HEIGHT);
    if (!d.m) return 1;
    build(&d);
    const char* problem = map_save(d.m, argv[1]);
    if (problem) fprintf(stderr, "gen_demo_map: %s\n", problem);
    map_free(d.m);
    terrain_set_free(&d.terrains);
    return problem ? 1 : 0;
}
