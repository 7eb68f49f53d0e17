// Tiled's map formats beside our own: TMX (XML, CSV layer data) and its JSON
// form (.tmj/.json). The editor never calls this module directly: map_load
// and map_export_as pick the format by the path's extension and land here.
#pragma once

#include "map.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

// Tiled files are text of cells, so the limit follows the largest legal map:
// 64 layers x 65536 cells of at most 11 bytes each ("2147483647,") is 46 MB,
// plus room for rectangles. Past it a file is refused before it is parsed.
constexpr int64_t MAP_TILED_MAX_FILE_BYTES = 64ll << 20;
// Pixels per cell in what we write; a file read may use its own tile size.
constexpr int32_t MAP_TILED_TILE_PIXELS = 16;
// The top four bits of a Tiled gid are flip and rotation flags, never tile ids.
constexpr uint32_t MAP_TILED_FLAG_BITS = 0xf0000000u;
constexpr uint32_t MAP_TILED_FLIP_H = 0x80000000u;        // our MAP_TILE_FLIP_H
constexpr uint32_t MAP_TILED_FLIP_V = 0x40000000u;        // our MAP_TILE_FLIP_V
constexpr uint32_t MAP_TILED_FLIP_D = 0x20000000u;        // our MAP_TILE_FLIP_D
constexpr uint32_t MAP_TILED_FLIP_HEX_120 = 0x10000000u;  // hexagonal maps only: dropped on the way in

// --- parsing and writing in memory (path only names the file in diagnostics) ---
// A refusal is one line ("map PATH: reason", no newline) written into problem;
// notes about what was dropped on the way in are printed.
// What a file held that the map record does not keep, so that a save over the
// file can ask first: objects of other kinds, image layers, properties,
// tilesets other than the terrain sheet, hexagonal turns of tiles.
struct map_tiled_dropped {
    int32_t count = 0;  // things, each object, layer, property, tileset or cell one
    std::string list;   // "29 objects of type \"tree\", 1 image layer", in the order first met
};
map* map_tiled_parse(const char* data, size_t len, map_format format, const char* path, char* problem,
                     size_t problem_size, map_tiled_dropped* dropped = nullptr);  // map, or null and the reason
bool map_tiled_check_tileset(const char* data, size_t len, const char* path, char* problem,
                             size_t problem_size);  // a tileset file (.tsx XML, else JSON) parses; else the reason
char* map_tiled_export(const map* m, map_format format, const char* path, uint64_t* len, char* problem,
                       size_t problem_size);  // malloc'd NUL-terminated text, or null and the reason
