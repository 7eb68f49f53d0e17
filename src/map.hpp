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
// The longest line the writer makes is under 160 bytes (a layer line with its longest name); a longer line is
// refused rather than buffered, so a file without line feeds cannot grow the
// reader's memory.
constexpr int64_t MAP_MAX_LINE_BYTES = 4096;
// 64 bytes per cell of every layer: each tile line at its longest (24 bytes)
// and more than as much again for rectangles. 256 MiB; larger files are refused
// before they are read.
constexpr int64_t MAP_MAX_FILE_BYTES = MAP_LAYERS * MAP_MAX_CELLS * 64;

// A cell's value: the tile in the low 28 bits (0 empty; below 0 also empty, as
// older files may hold) and its orientation in bits 28 to 30, the sign bit left
// clear so a turned tile is still a positive value. The three bits are Tiled's
// flip flags one place lower (Tiled: H bit 31, V bit 30, D bit 29) and mean what
// they mean there: the picture is mirrored about its diagonal (x and y swapped)
// first, then left to right, then top to bottom. The eight combinations are the
// eight ways a square can lie; a quarter turn clockwise is D with H.
constexpr int32_t MAP_TILE_ID_BITS = 0x0fffffff;
constexpr int32_t MAP_TILE_FLIP_D = 1 << 28;  // swap x and y (applied first)
constexpr int32_t MAP_TILE_FLIP_V = 1 << 29;  // top to bottom
constexpr int32_t MAP_TILE_FLIP_H = 1 << 30;  // left to right
constexpr int32_t MAP_TILE_ORIENTATION_BITS = MAP_TILE_FLIP_D | MAP_TILE_FLIP_V | MAP_TILE_FLIP_H;
// Orientation as a small number, 0 to 7: D is 1, V is 2, H is 4.
constexpr int32_t MAP_TILE_ORIENTATION_SHIFT = 28;

constexpr int32_t map_tile_id(int32_t value) {
    return value > 0 ? value & MAP_TILE_ID_BITS : value;
}
constexpr uint32_t map_tile_orientation(int32_t value) {
    return value > 0 ? (uint32_t)value >> MAP_TILE_ORIENTATION_SHIFT & 7u : 0u;
}
// The tile with that orientation; an empty tile stays as it is (it has no picture to turn).
constexpr int32_t map_tile_join(int32_t id, uint32_t orientation) {
    return id > 0 ? (id & MAP_TILE_ID_BITS) | (int32_t)((orientation & 7u) << MAP_TILE_ORIENTATION_SHIFT) : id;
}
// The value whose picture is this one's mirrored or turned as it is shown.
constexpr int32_t map_tile_flipped_h(int32_t value) {
    return value > 0 ? value ^ MAP_TILE_FLIP_H : value;
}
constexpr int32_t map_tile_flipped_v(int32_t value) {
    return value > 0 ? value ^ MAP_TILE_FLIP_V : value;
}
// A quarter turn clockwise of what is shown: D toggles, the new H is the old V
// negated, the new V the old H.
constexpr int32_t map_tile_turned_cw(int32_t value) {
    if (value <= 0) return value;
    const uint32_t o = map_tile_orientation(value);
    const uint32_t d = (o & 1u) ^ 1u, v = (o >> 2) & 1u, h = ((o >> 1) & 1u) ^ 1u;
    return map_tile_join(value, d | v << 1 | h << 2);
}
// Where the picture's texel for the shown point (u, v) in [0, 1) lies, in the
// same square: what every drawer of a turned tile computes.
constexpr void map_tile_source_point(uint32_t orientation, float u, float v, float* su, float* sv) {
    if (orientation & 2u) v = 1.0f - v;
    if (orientation & 4u) u = 1.0f - u;
    if (orientation & 1u) {
        float t = u;
        u = v;
        v = t;
    }
    *su = u;
    *sv = v;
}

struct map_collision {
    vec2 pos;             // centre, world units
    vec2 half_size;       // half width and half height
    map_collision* next;  // next rectangle, null at the end
};

// Things the level spawns, placed by the map maker. A map holds at most one
// player start; without one (or without any object) the level uses its own
// fixed start and dummy, so maps made before objects play as they did.
enum : int32_t {
    MAP_OBJECT_PLAYER = 0,  // "player": where the player starts
    MAP_OBJECT_DUMMY = 1,   // "dummy": a training dummy
};
constexpr int32_t MAP_OBJECT_KINDS = 2;
// Objects a map may hold: far more than a level needs, and the editor and the
// level walk the list every frame.
constexpr int32_t MAP_MAX_OBJECTS = 4096;
// Object centres lie within this distance of the origin (in cells): a map is
// at most 65536 cells a side, and a hostile position cannot reach the physics.
constexpr float MAP_OBJECT_MAX_COORD = 65536.0f;
// objects_layer when the map names none: the characters walk over every tile layer.
constexpr int32_t MAP_OBJECTS_LAYER_TOP = -1;

struct map_object {
    int32_t kind;  // MAP_OBJECT_*
    vec2 pos;      // centre, in cells
};

// A layer's name is at most this many characters (UTF-8 code points), as the
// layers window's field takes them; the bytes hold the longest such name.
constexpr int32_t MAP_LAYER_NAME_CHARS = 32;
constexpr int32_t MAP_LAYER_NAME_BYTES = 4 * MAP_LAYER_NAME_CHARS + 1;

// Marks of a layer, for the editor only: the level draws and plays every layer.
enum : uint32_t {
    MAP_LAYER_HIDDEN = 1u << 0,  // not drawn in the editor
    MAP_LAYER_LOCKED = 1u << 1,  // the editor's tools do not change it
};
constexpr uint32_t MAP_LAYER_FLAGS_KNOWN = MAP_LAYER_HIDDEN | MAP_LAYER_LOCKED;

// What a map maker says about one layer; all zero (no name, no marks) by default.
struct map_layer {
    uint32_t flags;                   // MAP_LAYER_* bits
    char name[MAP_LAYER_NAME_BYTES];  // UTF-8, NUL-terminated, no control characters; "" when unnamed
};

// Tile sheets: PNG images cut into equal tiles, each sheet owning the tile
// values from its `first` on. A map without any draws with the terrain sheet
// (values from 1, 16 x 16 pixels). Eight sheets, as many as the renderer
// holds at once (GFX_TILE_SHEETS).
constexpr int32_t MAP_MAX_SHEETS = 8;
constexpr int32_t MAP_SHEET_MIN_TILE_PIXELS = 4;
constexpr int32_t MAP_SHEET_MAX_TILE_PIXELS = 256;
// Longest path a sheet's image or Tiled tileset file may have; longer ones refuse the file.
constexpr int32_t MAP_SHEET_PATH_BYTES = 1024;
// The values a tile can take: the bits above are the cell's orientation, as
// in Tiled's gids. A sheet's first value and its tiles stay below it.
constexpr int32_t MAP_TILE_VALUE_LIMIT = 1 << 28;
// Pixels a cell of the map spans (Tiled's tilewidth and tileheight) unless the
// map says otherwise; a sheet whose tiles are larger overhangs its cell.
constexpr int32_t MAP_DEFAULT_TILE_PIXELS = 16;
constexpr int32_t MAP_MAX_TILE_PIXELS = 4096;
constexpr int32_t MAP_SHEET_NO_KEY = -1;

struct map_sheet {
    char image[MAP_SHEET_PATH_BYTES];   // the PNG: the map's folder joined to what the file says, or absolute
    char source[MAP_SHEET_PATH_BYTES];  // the Tiled tileset file (.tsx) it came from, joined the same way; "" if none
    int32_t first;                      // tile value of its first tile, 1 or more
    int32_t tile_width, tile_height;    // pixels, MAP_SHEET_MIN_TILE_PIXELS to MAP_SHEET_MAX_TILE_PIXELS
    int32_t margin, spacing;            // pixels around the tiles and between them
    int32_t key;                        // 0xRRGGBB drawn transparent (Tiled's trans), or MAP_SHEET_NO_KEY
    int32_t offset_x, offset_y;         // pixels the tiles are drawn moved by (Tiled's tile offset), y down
    int32_t image_width, image_height;  // pixels, measured when the map is read; 0 when the image cannot be read
    int32_t columns, tile_count;        // tiles a row and in all, from the image; 0 when it cannot be read
};

// One heap block: this record followed directly by its tile array. The
// objects are a block of their own, grown as they are placed.
struct map {
    int32_t width;   // W, cells per row
    int32_t height;  // H, rows
    int32_t* tiles;  // MAP_LAYERS x W x H values (tile and orientation, above), [l*W*H + y*W + x]; 0 is empty
    map_collision* collisions;  // newest first, null when none
    map_object* objects;        // in placement order; null when none
    int32_t object_count;       // objects in use
    int32_t object_capacity;    // room in the objects block
    int32_t objects_layer;      // tile layer the characters stand on (layers above cover them); MAP_OBJECTS_LAYER_TOP
    map_layer layers[MAP_LAYERS];      // names and marks, layer 0 first
    int32_t tile_width, tile_height;   // pixels a cell spans, MAP_DEFAULT_TILE_PIXELS unless the map says
    int32_t sheet_count;               // 0: the terrain sheet
    map_sheet sheets[MAP_MAX_SHEETS];  // ascending first values
    // The terrains of the sheet the map is painted with, in the definition
    // files' text (terrain.hpp reads it), malloc'd and NUL-terminated; null
    // when the map brings none, and the shipped sheet's own apply.
    char* terrains;
    uint64_t terrains_serial;  // new with every map_set_terrains, never reused (0: never set), so users see a change
};

// --- lifecycle ---
map* map_alloc(int32_t width,
               int32_t height);  // empty map; null (one line printed) if negative, too large or out of memory
void map_free(map* m);           // releases every rectangle, then the block; null is ignored
map* map_copy(const map* m);     // everything m holds, in a map of its own; null (one line printed) if out of memory

// --- collision rectangles (the one place the list is edited) ---
map_collision* map_add_collision(map* m, vec2 pos, vec2 half_size);  // new rectangle at the head of the list
map_collision* map_insert_collision(map* m, uint32_t position, vec2 pos,
                                    vec2 half_size);     // new one at that place; 0 the head, past the end the tail
void map_remove_collision(map* m, map_collision* rect);  // unlinks and frees a rectangle of m

// --- objects (the one place the list is edited) ---
const char* map_object_kind_name(int32_t kind);                         // "player", "dummy"; null for anything else
int32_t map_object_kind_of(const char* word, size_t length);            // MAP_OBJECT_* of a kind's name, -1 if none
bool map_object_pos_ok(vec2 pos);                                       // finite and within MAP_OBJECT_MAX_COORD
bool map_insert_object(map* m, int32_t index, int32_t kind, vec2 pos);  // at that place (clamped); false when full
void map_remove_object(map* m, int32_t index);                          // the later ones move up
int32_t map_player_start(const map* m);                                 // index of the player object, -1 when none
// --- terrain definitions ---
// At most this many bytes: a full set (31 terrains, 4096 tiles on two lines
// each) is under 1.5 MB; more is no definition of a sheet's tiles.
constexpr int64_t MAP_TERRAINS_MAX_BYTES = 2 << 20;
bool map_set_terrains(map* m, const char* text,
                      size_t length);  // a copy replaces them (length 0: none); false if too long
// --- layer names and marks ---
bool map_layer_is_default(const map* m, int32_t layer);  // no name and no marks
bool map_layer_has_tiles(const map* m, int32_t layer);   // some cell of the layer holds a value above 0
// A name as the record keeps it: cut to MAP_LAYER_NAME_CHARS whole characters,
// control characters dropped; false (out left "") when text is not UTF-8.
bool map_layer_clean_name(const char* text, size_t length, char (&out)[MAP_LAYER_NAME_BYTES]);

// --- tile sheets (map_sheets.cpp) ---
// Adds a sheet (kept in order of first values; first 0 takes the value after
// the last sheet's tiles) after measuring its image; null, or why it cannot be
// added (nothing changed then). An image that cannot be read is still added:
// its tiles draw as the missing-tile pattern.
const char* map_add_sheet(map* m, const map_sheet* sheet);
void map_remove_sheet(map* m, int32_t index);             // the later sheets move up
void map_sheet_measure(map_sheet* sheet);                 // image size, columns and tile count from the file
int32_t map_sheet_of_value(const map* m, int32_t value);  // sheet holding the value (first <= value), -1 if none
int32_t map_sheet_next_first(const map* m);               // the value after the last sheet's tiles
bool map_join_path(const char* map_path, const char* written, char* out,
                   size_t out_size);  // a path the file names, from the map's folder; false when too long
bool map_relative_path(const char* map_path, const char* stored, char* out,
                       size_t out_size);  // the same path as a file at map_path names it; false when too long

// --- files (map_file.cpp): the format follows the path's extension ---
enum map_format : int32_t {
    MAP_FORMAT_TEXT = 0,  // our line format: any extension but the two below
    MAP_FORMAT_TMX = 1,   // ".tmx"
    MAP_FORMAT_TMJ = 2,   // ".tmj" or ".json"
};
map_format map_format_of_path(const char* path);  // by extension, case-insensitive
map* map_load(const char* path);                  // new map from the file, or null (diagnostic printed)
const char* map_last_problem();  // the diagnostic of the last refused map_alloc or map_load, "" if none
const char*
map_save(const map* m,
         const char* path);  // text (format by extension) replaces the file, link and mode kept; null or the reason
int map_convert(
    const char* in,
    const char*
        out);  // load IN, save as OUT (formats by extension); 0, or 1 and one line; a line names what OUT left out
const char* map_last_dropped(
    int32_t* count);  // what the last map_load read but the map does not keep: "N kind, ...", "" (count 0) when nothing
bool map_path_is_writable_format(const char* path);  // ".tmx", ".tmj", ".json", ".txt", ".map" or no extension
char* map_export_as(const map* m, const char* path,
                    uint64_t* len);  // as map_export, or null (reason in map_last_problem)

// --- our text format (map_text.cpp) ---
// Sheet paths are written relative to the folder of path (null: as the record holds them).
char* map_export(const map* m, uint64_t* len,
                 const char* path = nullptr);  // malloc'd NUL-terminated text; len excludes the NUL
int map_write_text(
    const map* m, int fd,
    const char* path = nullptr);  // map_export's bytes written to fd through a small reused buffer; 0 or errno

// --- bindings (map_bind.cpp; copy what they need, keep no reference to the map) ---
void map_set_gfx_sheets(const map* m);  // the renderer draws tile maps built after this from the map's sheets
void map_set_gfx_scene(const map* m);   // the map's sheets, then every layer's tiles become that scene layer's tile map
void map_set_phx_scene(const map* m);   // one static body per rectangle, in list order
