// Adding a tile sheet the user names in the editor: the typed path and tile
// size checked and the image read before anything changes, the sheet's first
// tile value chosen, and the map with the sheet made beside the old one (so
// the editor's history can take the old one back). No UI: the dialogs call it.
#pragma once

#include "map.hpp"

#include <cstddef>
#include <cstdint>

// The built-in terrain sheet as a map's sheet: a map painted with it that
// gets a sheet of its own keeps it first, so its values keep their pictures.
constexpr const char* SHEET_ADD_TERRAIN_IMAGE = "textures/terrain.png";
constexpr int32_t SHEET_ADD_TERRAIN_TILE_PIXELS = 16;
constexpr int32_t SHEET_ADD_TERRAIN_TILES = 16 * 16;

// "W" or "W x H" (an x or X, spaces around it or none); false unless both are whole numbers.
bool sheet_add_parse_size(const char* text, int32_t* width, int32_t* height);
// The sheet a typed path and size name, its image measured: the path joined
// to map_path's folder (null or "": the working folder, as for a map not yet
// saved), or absolute. Null, or the one line why not (no such file, not an
// image, a tile size out of range, no whole tile in the image); then *out is
// unchanged. The line is kept until the next call.
const char* sheet_add_describe(const char* map_path, const char* typed_path, const char* typed_size, map_sheet* out);
// A copy of m with the sheet added after its last one; null and *reason when
// it cannot be. A map without sheets that holds painted tiles gets the
// terrain sheet first (values 1 to 256), the new sheet's tiles after it.
map* sheet_add_to_copy(const map* m, const map_sheet* sheet, const char** reason);
