// Map record and its files: W by H cells in 64 tile layers plus a list of
// collision rectangles (map.cpp); our line-oriented text format (map_text.cpp);
// files by extension and the atomic save (map_file.cpp); the level's bindings
// to the graphics scene and the physics world (map_bind.cpp).
#pragma once

#include "util.hpp"

#include <cstdint>

constexpr int32_t MAP_LAYERS = 64;
// Cells per layer (W x H) a map may hold. The editor visits every cell of all
// 64 layers each frame, so 65536 (256 x 256) keeps that near 4 million visits
// and the tile block at 16 MiB. Each side is held to the same bound, so a map
// with no cells (0 x 2000000000) cannot make a row-by-row walk spin either.
constexpr int64_t MAP_MAX_CELLS = 65536;
// The longest line the writer makes is under 100 bytes; a longer line is
// refused rather than buffered, so a file without line feeds cannot grow the
// reader's memory.
constexpr int64_t MAP_MAX_LINE_BYTES = 4096;
// 64 bytes per cell of every layer: each tile line at its longest (24 bytes)
// and more than as much again for rectangles. 256 MiB; larger files are refused
// before they are read.
constexpr int64_t MAP_MAX_FILE_BYTES = MAP_LAYERS * MAP_MAX_CELLS * 64;

struct map_collision {
    vec2 pos;             // centre, world units
    vec2 half_size;       // half width and half height
    map_collision* next;  // next rectangle, null at the end
};

// One heap block: this record followed directly by its tile array.
struct map {
    int32_t width;              // W, cells per row
    int32_t height;             // H, rows
    int32_t* tiles;             // MAP_LAYERS x W x H values, [l*W*H + y*W + x]; 0 is empty
    map_collision* collisions;  // newest first, null when none
};

// --- lifecycle ---
map* map_alloc(int32_t width, int32_t height);  // empty map; null (one line printed) if negative or too large
void map_free(map* m);                          // releases every rectangle, then the block; null is ignored

// --- collision rectangles (the one place the list is edited) ---
map_collision* map_add_collision(map* m, vec2 pos, vec2 half_size);  // new rectangle at the head of the list
map_collision* map_insert_collision(map* m, uint32_t position, vec2 pos, vec2 half_size);  // new one at that place; 0 the head, past the end the tail
void map_remove_collision(map* m, map_collision* rect);  // unlinks and frees a rectangle of m

// --- files (map_file.cpp): the format follows the path's extension ---
enum map_format : int32_t {
    MAP_FORMAT_TEXT = 0, // our line format: any extension but the two below
    MAP_FORMAT_TMX = 1,  // ".tmx"
    MAP_FORMAT_TMJ = 2,  // ".tmj" or ".json"
};
map_format map_format_of_path(const char* path);  // by extension, case-insensitive
map* map_load(const char* path);                 // new map from the file, or null (diagnostic printed)
const char* map_last_problem();                  // the diagnostic of the last refused map_alloc or map_load, "" if none
const char* map_save(const map* m, const char* path);  // text (format by extension) replaces the file, link and mode kept; null or the reason
int map_convert(const char* in, const char* out);  // load IN, save as OUT (formats by extension); 0, or 1 and one line
char* map_export_as(const map* m, const char* path, uint64_t* len);  // as map_export, or null (reason in map_last_problem)

// --- our text format (map_text.cpp) ---
char* map_export(const map* m, uint64_t* len);   // malloc'd NUL-terminated text; len excludes the NUL
int map_write_text(const map* m, int fd);        // map_export's bytes written to fd through a small reused buffer; 0 or errno

// --- bindings (map_bind.cpp; copy what they need, keep no reference to the map) ---
void map_set_gfx_scene(const map* m);  // every layer's tiles become that scene layer's tile map
void map_set_phx_scene(const map* m);  // one static body per rectangle, in list order
