// Adding a tile sheet the user names: the size typed as the map format
// writes it, the image looked at (its header only, through stb_image) before
// the map changes, and the map copied with the sheet in it. Relies on the
// map's sheet list (map_sheets.cpp) and the asset root for the terrain sheet.
#include "sheet_add.hpp"

#include "assets.hpp"

#include <stb_image.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

namespace {

char reason[MAP_SHEET_PATH_BYTES + 160];

// A whole number of at most four digits (more is past any tile size), its end in *end.
bool read_number(const char*& at, int32_t* out) {
    int32_t value = 0, digits = 0;
    while (isdigit((unsigned char)*at)) {
        if (++digits > 4) return false;
        value = value * 10 + (*at++ - '0');
    }
    *out = value;
    return digits > 0;
}

void skip_spaces(const char*& at) {
    while (*at == ' ') at++;
}

bool has_painted_tiles(const map* m) {
    const int64_t cells = (int64_t)MAP_LAYERS * m->width * m->height;
    for (int64_t i = 0; i < cells; i++)
        if (m->tiles[i] != 0) return true;
    return false;
}

}  // namespace

bool sheet_add_parse_size(const char* text, int32_t* width, int32_t* height) {
    const char* at = text;
    skip_spaces(at);
    int32_t w = 0, h = 0;
    if (!read_number(at, &w)) return false;
    skip_spaces(at);
    if (*at == 'x' || *at == 'X') {
        at++;
        skip_spaces(at);
        if (!read_number(at, &h)) return false;
        skip_spaces(at);
    } else {
        h = w;  // one number: square tiles, the usual case
    }
    if (*at) return false;
    *width = w;
    *height = h;
    return true;
}

const char* sheet_add_describe(const char* map_path, const char* typed_path, const char* typed_size, map_sheet* out) {
    int32_t width = 0, height = 0;
    if (!typed_path[0]) return "type the path of the sheet's PNG";
    if (!sheet_add_parse_size(typed_size, &width, &height)) {
        snprintf(reason, sizeof reason, "tile size \"%s\": type W or W x H in pixels, as 16 or 16 x 24", typed_size);
        return reason;
    }
    if (width < MAP_SHEET_MIN_TILE_PIXELS || width > MAP_SHEET_MAX_TILE_PIXELS || height < MAP_SHEET_MIN_TILE_PIXELS ||
        height > MAP_SHEET_MAX_TILE_PIXELS) {
        snprintf(reason, sizeof reason, "tile size %d x %d: each side must be %d to %d pixels", width, height,
                 MAP_SHEET_MIN_TILE_PIXELS, MAP_SHEET_MAX_TILE_PIXELS);
        return reason;
    }
    map_sheet sheet{};
    // A map not saved yet has no folder: its sheet's path is taken from the
    // working folder, where a relative path typed anywhere else points too.
    if (!map_join_path(map_path ? map_path : "", typed_path, sheet.image, sizeof sheet.image)) {
        snprintf(reason, sizeof reason, "the sheet's path is longer than %d bytes", MAP_SHEET_PATH_BYTES - 1);
        return reason;
    }
    struct stat info {};
    if (stat(sheet.image, &info) != 0) {
        snprintf(reason, sizeof reason, "%s: %s", sheet.image, strerror(errno));
        return reason;
    }
    if (!S_ISREG(info.st_mode)) {
        snprintf(reason, sizeof reason, "%s: not a file", sheet.image);
        return reason;
    }
    int image_width = 0, image_height = 0, channels = 0;
    if (!stbi_info(sheet.image, &image_width, &image_height, &channels)) {
        snprintf(reason, sizeof reason, "%s: not an image that can be read (%s)", sheet.image, stbi_failure_reason());
        return reason;
    }
    if (image_width < width || image_height < height) {
        snprintf(reason, sizeof reason, "%s: %d x %d pixels hold no whole %d x %d tile", sheet.image, image_width,
                 image_height, width, height);
        return reason;
    }
    sheet.tile_width = width;
    sheet.tile_height = height;
    sheet.key = MAP_SHEET_NO_KEY;
    map_sheet_measure(&sheet);
    *out = sheet;
    return nullptr;
}

map* sheet_add_to_copy(const map* m, const map_sheet* sheet, const char** why) {
    *why = nullptr;
    map* copy = map_copy(m);
    if (!copy) {
        *why = "out of memory for the map with the sheet";
        return nullptr;
    }
    // The terrain sheet drew this map's values from 1 on: it becomes the map's
    // first sheet, so those values keep their pictures and the new sheet's
    // tiles take the values after its 256. An unpainted map has nothing to
    // keep, and the new sheet is then all the map draws with, from value 1.
    map_sheet added = *sheet;
    added.first = 0;  // after the last sheet's tiles
    if (copy->sheet_count == 0 && has_painted_tiles(copy)) {
        map_sheet terrain{};
        snprintf(terrain.image, sizeof terrain.image, "%s", assets_path(SHEET_ADD_TERRAIN_IMAGE));
        terrain.first = 1;
        terrain.tile_width = terrain.tile_height = SHEET_ADD_TERRAIN_TILE_PIXELS;
        terrain.key = MAP_SHEET_NO_KEY;
        if (const char* refused = map_add_sheet(copy, &terrain)) {
            *why = refused;
            map_free(copy);
            return nullptr;
        }
        // Past the terrain's cells even when its image could not be measured.
        added.first = std::max(map_sheet_next_first(copy), 1 + SHEET_ADD_TERRAIN_TILES);
    }
    if (const char* refused = map_add_sheet(copy, &added)) {
        *why = refused;
        map_free(copy);
        return nullptr;
    }
    return copy;
}
