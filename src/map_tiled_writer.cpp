// What both Tiled writers share: numbers as short as read back the same,
// paths as the written map's folder sees them, tileset names and colours,
// which layers go out under which names, and our values as gids.
#include "assets.hpp"
#include "map_tiled_internal.hpp"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <limits.h>
#include <stdlib.h>

namespace tiled_internal {

namespace {

constexpr const char* MAP_TILED_SHEET_ASSET = "textures/terrain.png";

}  // namespace

// Shortest text that reads back as the same double.
std::string tiled_number(double value) {
    char text[64];
#if defined(__cpp_lib_to_chars)
    auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    (void)ec;
    return std::string(text, end);
#else
    // Without floating-point to_chars: the fewest significant digits that read back.
    for (int digits = 1; digits < 17; digits++) {
        snprintf(text, sizeof text, "%.*g", digits, value);
        if (std::strtod(text, nullptr) == value) return text;
    }
    snprintf(text, sizeof text, "%.17g", value);
    return text;
#endif
}

// The tileset image as Tiled will look for it: relative to the map file's
// folder, so a map saved beside the game (or moved together with it) opens in
// Tiled with its tiles; where either location cannot be resolved, the asset's
// own relative path. Our importer never reads it: we always draw our sheet.
std::string tiled_sheet_image(const char* map_path) {
    char sheet[PATH_MAX], folder[PATH_MAX];
    if (!realpath(assets_path(MAP_TILED_SHEET_ASSET), sheet)) return MAP_TILED_SHEET_ASSET;
    std::string map_folder(map_path);
    size_t slash = map_folder.rfind('/');
    map_folder = slash == std::string::npos ? "." : slash == 0 ? "/" : map_folder.substr(0, slash);
    if (!realpath(map_folder.c_str(), folder)) return sheet;
    std::string from(folder), to(sheet);
    if (from != "/") from += '/';
    size_t common = 0;
    for (size_t i = 0; i < from.size() && i < to.size() && from[i] == to[i]; i++)
        if (from[i] == '/') common = i + 1;
    // Sharing only the root, a relative path would climb out of the map's
    // folder to the top and down again: it breaks as soon as either moves,
    // where the absolute one keeps working on this machine.
    if (common <= 1) return to;
    std::string relative;
    for (size_t i = common; i < from.size(); i++)
        if (from[i] == '/') relative += "../";
    return relative + to.substr(common);
}

// A sheet's file as the written map names it: relative to its folder.
std::string tiled_path_from(const char* map_path, const char* stored) {
    char written[MAP_SHEET_PATH_BYTES];
    if (!map_relative_path(map_path, stored, written, sizeof written)) return stored;
    return written;
}

// Tiled shows a tileset by name: the image's file name without its extension.
std::string tiled_sheet_name(const map_sheet& sheet) {
    std::string name = sheet.image;
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

std::string tiled_key(int32_t key) {
    char text[8];
    snprintf(text, sizeof text, "%06x", (unsigned)key & 0xffffffu);
    return text;
}

// A layer goes out when it holds tiles, or has a name or a mark to keep.
bool tiled_layer_written(const map* m, int32_t layer) {
    if (m->width == 0 || m->height == 0) return false;
    return map_layer_has_tiles(m, layer) || !map_layer_is_default(m, layer);
}

// The Tiled name: the map maker's, else "layer N" as before names existed.
std::string tiled_layer_name(const map* m, int32_t layer) {
    return m->layers[layer].name[0] ? std::string(m->layers[layer].name) : "layer " + std::to_string(layer);
}

// Cells holding 0 or less are empty in our format (the writer drops them), so
// they are gid 0 here too. A turned tile's orientation becomes Tiled's flags.
uint32_t tiled_gid_of(int32_t value) {
    if (value <= 0) return 0;
    const uint32_t orientation = map_tile_orientation(value);
    return (uint32_t)map_tile_id(value) | (orientation & 1u ? MAP_TILED_FLIP_D : 0u) |
           (orientation & 2u ? MAP_TILED_FLIP_V : 0u) | (orientation & 4u ? MAP_TILED_FLIP_H : 0u);
}

// Centre and half size in cells to corner and size in pixels, in double, as
// the reader's sums give back exactly the centre written.
tiled_box tiled_rect_pixels(const map* m, const map_collision* rect) {
    return {((double)rect->pos.x - rect->half_size.x) * m->tile_width,
            ((double)rect->pos.y - rect->half_size.y) * m->tile_height, (double)rect->half_size.x * 2 * m->tile_width,
            (double)rect->half_size.y * 2 * m->tile_height};
}
}  // namespace tiled_internal
