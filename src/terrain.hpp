// Terrains and their transitions: which tiles of a sheet show which ground at
// each of their four corners, and the rule that picks, for any four corners,
// the tile that shows them. No GL and no UI: the brush and fill run on plain
// grids of tile values, so every rule is testable without a window.
//
// The model is the corner one (a tile is known by the terrain at each of its
// four corners, as Tiled's corner wang sets): the shipped sheet's transition
// sets are drawn that way (a 3 x 3 island of one ground in another plus its
// four inner corners), and a brush stroke sets the corners (grid vertices)
// it covers, so neighbours follow from the vertices they share. A set may
// instead (or as well) know tiles by the terrain along each of their four
// edges, as Tiled's edge and mixed wang sets do: a stroke then sets the edges
// of the cells it covers, and a neighbour follows from the edge it shares.
#pragma once

#include "util.hpp"

#include <cstdint>

constexpr int32_t TERRAIN_MAX = 31;                // terrains a set defines, numbered 1 to TERRAIN_MAX
constexpr int32_t TERRAIN_NONE = 0;                // a corner of no known terrain
constexpr int32_t TERRAIN_NAME_BYTES = 32;         // a terrain's name, NUL included
constexpr int32_t TERRAIN_MAX_TILES = 4096;        // tile lines a set may hold; more are refused
constexpr int32_t TERRAIN_CACHE_SLOTS = 256;       // resolved patterns kept (direct-mapped)
constexpr int32_t TERRAIN_DENSE_VALUES = 1 << 16;  // values up to this are looked up in a table
constexpr const char* TERRAIN_SHEET_PATH = "textures/terrain.terrains";  // the shipped sheet's set

// Corners in reading order; corner k of cell (x, y) is grid vertex
// (x + (k & 1), y + (k >> 1)).
enum terrain_corner_index : int32_t { TERRAIN_NW = 0, TERRAIN_NE = 1, TERRAIN_SW = 2, TERRAIN_SE = 3 };
// Edges clockwise from the top; edge k of cell (x, y) is shared with the cell
// one step towards it.
enum terrain_edge_index : int32_t { TERRAIN_N = 0, TERRAIN_E = 1, TERRAIN_S = 2, TERRAIN_W = 3 };

struct terrain_def {
    char name[TERRAIN_NAME_BYTES];  // as the picker shows it
    int32_t base;                   // tile value of the plain ground (all four corners this terrain)
};

struct terrain_tile {
    int32_t value;      // tile value in the map (sheet cell + 1)
    uint8_t corner[4];  // terrain at NW, NE, SW, SE (TERRAIN_NONE where its line gave none)
    uint8_t edge[4];    // terrain along N, E, S, W (likewise)
};

struct terrain_cache_slot {
    uint64_t key;   // packed corners, edges and painted terrain + 1 (0: empty slot)
    int32_t value;  // the tile chosen for them
};

struct terrain_set {
    bool corners, edges;                    // what its tiles are known by: tile lines, edge lines (or both)
    int32_t terrain_count;                  // terrains 1 to terrain_count are defined
    terrain_def terrains[TERRAIN_MAX + 1];  // entry 0 unused
    int32_t tile_count;
    terrain_tile* tiles;  // in the file's order, the first listed preferred on ties
    int32_t* by_value;    // indices into tiles in ascending value, one a value (the first listed)
    int32_t value_count;  // entries of by_value
    int32_t max_value;    // the largest value, 0 for none
    int32_t* dense;       // index into tiles + 1 for values 0 to dense_max, 0 when not a terrain tile
    int32_t dense_max;    // max_value, or TERRAIN_DENSE_VALUES when larger
    terrain_cache_slot cache[TERRAIN_CACHE_SLOTS];
};

// Called for each cell whose value a brush or fill changes, before the change.
using terrain_change_fn = void (*)(int32_t x, int32_t y, int32_t old_value, int32_t new_value, void* user_data);

// --- definitions ---
// The text: "terrain NAME BASE" lines numbering terrains from 1, then "tile
// VALUE NW NE SW SE" (corners) and "edge_tile VALUE N E S W" (edges) lines
// naming terrains ("-": none); see terrain.cpp.
bool terrain_set_parse(terrain_set* out, const strview* text,
                       const char* path);  // true, or false with one line naming path and the bad line (set left empty)
bool terrain_set_load(terrain_set* out,
                      const char* path);  // reads and parses a file; false with one line when it cannot
bool terrain_set_load_quiet(terrain_set* out, const char* path);  // the same, printing nothing (a file may be absent)
void terrain_set_free(terrain_set* set);                          // releases the tiles; empty again
bool terrain_set_same(const terrain_set* a,
                      const terrain_set* b);  // same terrains, the same known by, each value the same tile
int32_t terrain_find(const terrain_set* set, const char* name);  // terrain number of a name, or TERRAIN_NONE
void terrain_set_write(const terrain_set* set,
                       arrbuf* out);  // appends the set as the text terrain_set_parse reads back to the same set
// A name as a definition can hold it: spaces become "_", cut to a whole
// UTF-8 character within TERRAIN_NAME_BYTES - 1 bytes, "-" and "" become "ground".
void terrain_clean_name(const char* text, size_t length, char (&out)[TERRAIN_NAME_BYTES]);

// --- rules ---
const terrain_tile* terrain_tile_of(const terrain_set* set,
                                    int32_t value);  // the value's corners, or null for a tile of no terrain
int32_t terrain_resolve(
    terrain_set* set, const uint8_t corner[4],
    uint8_t painted);  // the tile showing these corners, else the nearest (see terrain.cpp); 0 only for an empty set
int32_t terrain_resolve_edges(terrain_set* set, const uint8_t corner[4], const uint8_t edge[4],
                              uint8_t painted);  // the same by corners and edges (each as far as the set uses them)

// --- painting on a W x H grid of values (row by row) ---
int32_t terrain_paint_rect(
    terrain_set* set, int32_t* cells, int32_t width, int32_t height, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
    uint8_t terrain, terrain_change_fn changed,
    void* user_data);  // cells [x0, x1] x [y0, y1] (clipped) become terrain, their neighbours follow; cells changed
int32_t terrain_fill(terrain_set* set, int32_t* cells, int32_t width, int32_t height, int32_t x, int32_t y,
                     uint8_t terrain, arrbuf* scratch, terrain_change_fn changed,
                     void* user_data);  // the 4-connected region of (x, y)'s value becomes terrain; cells changed
