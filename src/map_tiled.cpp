// Tiled formats: reads and writes TMX (pugixml) and Tiled's JSON (nlohmann-json)
// for our map record. Files come from other tools and other people, so every
// count and size is checked against the map limits before anything is allocated,
// and a refused file leaves no partial map behind. This file is the public
// face: the file's reader turned into a map, and the writers' entry; the
// formats, tilesets and layer data are in the map_tiled_*.cpp beside it.
#include "map_tiled.hpp"

#include "map_tiled_internal.hpp"
#include "terrain.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

using namespace tiled_internal;

map* map_tiled_parse(const char* data, size_t len, map_format format, const char* path, char* problem,
                     size_t problem_size, map_tiled_dropped* dropped) {
    tiled_reader reader;
    reader.path = path;
    reader.width = -1;
    if (format == MAP_FORMAT_TMX)
        tmx_read(&reader, data, len);
    else
        json_read(&reader, data, len);
    if (reader.error.empty() && reader.width < 0) tiled_fail(&reader, "no map size");
    if (reader.error.empty() && reader.sheets.size() > (size_t)MAP_MAX_SHEETS)
        tiled_fail(&reader, "%zu tilesets; a map draws at most %d", reader.sheets.size(), MAP_MAX_SHEETS);
    const double tile_width = std::round(reader.tile_width), tile_height = std::round(reader.tile_height);
    if (reader.error.empty() && (tile_width != reader.tile_width || tile_height != reader.tile_height ||
                                 tile_width > MAP_MAX_TILE_PIXELS || tile_height > MAP_MAX_TILE_PIXELS))
        tiled_fail(&reader, "tile size %g x %g: must be whole pixels, 1 to %d", reader.tile_width, reader.tile_height,
                   MAP_MAX_TILE_PIXELS);
    // Only our own terrain sheet: the map draws with it as one without sheets.
    const bool own_sheets = !reader.sheets.empty() && !(reader.sheets.size() == 1 && reader.our_terrain);
    const std::string terrains = reader.error.empty() ? tiled_terrains_text(&reader, own_sheets) : std::string();
    // The notes held back are counted before the refusal or the map, as our
    // text format's are.
    if (reader.notes > MAP_TILED_MAX_NOTES) printf("... and %d more\n", reader.notes - MAP_TILED_MAX_NOTES);
    if (!reader.error.empty()) {
        snprintf(problem, problem_size, "map %s: %s", path, reader.error.c_str());
        return nullptr;
    }
    map* m = map_alloc(reader.width, reader.height);
    if (!m) {
        snprintf(problem, problem_size, "%s", map_last_problem());
        return nullptr;
    }
    size_t layer_cells = (size_t)reader.width * (size_t)reader.height;
    for (const auto& [index, cells] : reader.layers)
        std::copy(cells.begin(), cells.end(), m->tiles + (size_t)index * layer_cells);
    std::copy(std::begin(reader.layer_info), std::end(reader.layer_info), m->layers);
    m->tile_width = (int32_t)tile_width;
    m->tile_height = (int32_t)tile_height;
    if (own_sheets)
        for (const map_sheet& sheet : reader.sheets)
            if (const char* reason = map_add_sheet(m, &sheet)) {
                snprintf(problem, problem_size, "map %s: tileset for gid %d: %s", path, sheet.first, reason);
                map_free(m);
                return nullptr;
            }
    // Kept rather than refused: the values survive a save. Never held back by
    // the cap on notes: it is the one line about cells.
    int64_t unknown = 0;
    const int64_t values = (int64_t)m->width * m->height * MAP_LAYERS;
    for (int64_t i = 0; i < values; i++) {
        const int32_t value = map_tile_id(m->tiles[i]);
        if (value <= 0) continue;
        if (m->sheet_count == 0) {
            unknown += value > MAP_TILED_SHEET_TILES;
            continue;
        }
        const int32_t sheet = map_sheet_of_value(m, value);
        unknown += sheet < 0 ||
                   (m->sheets[sheet].tile_count > 0 && value - m->sheets[sheet].first >= m->sheets[sheet].tile_count);
    }
    if (unknown)
        printf(
            "map %s: %lld cells hold tiles past the last of their tileset; kept, drawn as the missing-tile pattern\n",
            path, (long long)unknown);
    // The list's head is the first rectangle of the file, so writing it out
    // again gives the file's order back (our own text format reverses it).
    for (auto rect = reader.rects.rbegin(); rect != reader.rects.rend(); ++rect)
        map_add_collision(m, vec2{rect->x, rect->y}, vec2{rect->z, rect->w});
    for (const map_object& object : reader.objects) map_insert_object(m, m->object_count, object.kind, object.pos);
    m->objects_layer = reader.objects_layer;
    map_set_terrains(m, terrains.data(), terrains.size());
    if (dropped) {
        *dropped = map_tiled_dropped();
        for (const auto& kind : reader.dropped) {
            dropped->count += kind.count;
            if (!dropped->list.empty()) dropped->list += ", ";
            dropped->list += std::to_string(kind.count) + " " + (kind.count == 1 ? kind.one : kind.many);
        }
    }
    return m;
}

char* map_tiled_export(const map* m, map_format format, const char* path, uint64_t* len, char* problem,
                       size_t problem_size) {
    // A value's id is below Tiled's flags and its orientation becomes them; only
    // orientation bits over no tile have no gid (Tiled would read them back as
    // empty), so such a map is refused rather than written wrong.
    int64_t tile_count = m->width > 0 && m->height > 0 ? (int64_t)m->width * m->height * MAP_LAYERS : 0;
    for (int64_t i = 0; i < tile_count; i++)
        if (m->tiles[i] > 0 && map_tile_id(m->tiles[i]) == 0) {
            snprintf(problem, problem_size, "map %s: tile value %d turns no tile, which a Tiled file cannot hold", path,
                     m->tiles[i]);
            return nullptr;
        }
    std::string image = tiled_sheet_image(path);
    terrain_set terrains;
    const terrain_set* carried = tiled_export_terrains(m, &terrains) ? &terrains : nullptr;
    if (format != MAP_FORMAT_TMX) {
        const std::string unwritable = json_unwritable(m, image, path, carried);
        if (!unwritable.empty()) {
            snprintf(problem, problem_size,
                     "map %s: %s is not UTF-8, which Tiled's JSON cannot hold; save the map as .tmx or .txt", path,
                     unwritable.c_str());
            terrain_set_free(&terrains);
            return nullptr;
        }
    }
    std::string text = format == MAP_FORMAT_TMX ? tmx_write(m, image, path, carried)
                                                : json_write(m, image, path, carried);
    terrain_set_free(&terrains);
    auto* out = static_cast<char*>(emalloc(text.size() + 1));
    memcpy(out, text.c_str(), text.size() + 1);
    if (len) *len = text.size();
    return out;
}

bool map_tiled_check_tileset(const char* data, size_t len, const char* path, char* problem, size_t problem_size) {
    tiled_tileset set;
    return tiled_parse_tileset_text(data, len, path, &set, problem, problem_size);
}
