// What the Tiled modules share and nobody else calls: the reader both
// formats fill (map_tiled_reader.cpp), the layer data decoders
// (map_tiled_layer_data.cpp), tilesets and wang sets (map_tiled_tilesets.cpp),
// the formats themselves (map_tiled_tmx.cpp, map_tiled_json.cpp) and the
// writers' shared pieces (map_tiled_writer.cpp). Everything here lives in
// namespace tiled_internal; the public face is map_tiled.hpp.
#pragma once

#include "map.hpp"
#include "map_tiled.hpp"
#include "terrain.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tiled_internal {

// --- limits ---

// Notes (things dropped on the way in) are capped so a hostile file cannot
// flood the output; the rest are counted in one closing line. The refusal
// itself is always one line.
constexpr int32_t MAP_TILED_MAX_NOTES = 4;
// Deeper nesting than any Tiled file has (map > group > ... > layer) is
// refused: JSON before its parser builds anything, TMX before the layer walk
// (which recurses into groups) goes deeper, so the stack stays shallow.
constexpr int32_t MAP_TILED_MAX_DEPTH = 64;
// The terrain sheet we draw (and write as the map's one tileset): 16 x 16 tiles.
constexpr int32_t MAP_TILED_SHEET_COLUMNS = 16;
constexpr int32_t MAP_TILED_SHEET_TILES = 256;
// Tile values a wang set may name: a cell's value stays below the orientation bits.
constexpr int64_t MAP_TILED_MAX_TILE_ID = (1 << 28) - 1;
// What a file may hold before it is parsed whole: the layer data of the largest
// map (64 layers of MAP_MAX_CELLS), one array (or TMX <data>) holding at most
// one layer, and a quarter of a million collision rectangles beside it. Anything past
// these cannot become a map, so it is refused while streaming, before a
// document of hundreds of megabytes is built only to be thrown away.
constexpr int64_t MAP_TILED_MAX_CELLS = MAP_LAYERS * MAP_MAX_CELLS;
constexpr int64_t MAP_TILED_MAX_OBJECTS = 1 << 18;
// Values (JSON) or elements (TMX) besides the cells: a rectangle is ten values
// as Tiled writes it, with room for a few properties.
constexpr int64_t MAP_TILED_MAX_OTHER_NODES = 12 * MAP_TILED_MAX_OBJECTS;

// Our corners and edges at Tiled's wangid places.
constexpr int32_t WANG_CORNER[4] = {7, 1, 5, 3};  // NW, NE, SW, SE
constexpr int32_t WANG_EDGE[4] = {0, 2, 4, 6};    // N, E, S, W

// --- the reader both formats fill (map_tiled_reader.cpp) ---

// Wang sets gathered from the tilesets as one set of terrains: colours of the
// same name (as our names are made) are one terrain, whichever set (and
// tileset) they are in. A map's terrains are all of one kind, so the first
// wang set's type (corner, edge or mixed) decides, and sets of another type
// are left out with a note.
struct tiled_wang_tile {
    int32_t value;    // our tile value: the tileset's first gid plus the tile id, as for cells
    uint8_t wang[8];  // our terrain numbers at Tiled's wangid places (top, top-right, ... top-left), 0 for none
};
struct tiled_terrains {
    std::string kind;                    // "corner", "edge" or "mixed"; "" before the first set
    std::vector<std::string> names;      // terrain k + 1 is names[k]
    std::vector<int32_t> bases;          // the colour's own tile as a value, 0 where it names none
    std::vector<uint8_t> colours;        // the current set's colour i (from 1) as our terrain, at i - 1
    std::vector<tiled_wang_tile> tiles;  // in file order
    bool current_taken = false;          // the set being read is of the kind kept
    bool colours_noted = false, tiles_noted = false;
};

struct tiled_reader {
    const char* path;
    std::string error;  // first reason to refuse; empty while all is well
    int32_t notes = 0;
    int32_t width = 0, height = 0;
    double tile_width = MAP_TILED_TILE_PIXELS, tile_height = MAP_TILED_TILE_PIXELS;
    std::vector<uint32_t> first_gids;  // ascending
    std::vector<map_sheet> sheets;     // as the file lists them; none when it holds only our terrain sheet
    int32_t tilesets = 0;              // <tileset> elements or "tilesets" entries seen
    bool our_terrain = false;          // one of them is the terrain sheet as our writer puts it
    bool flags_noted = false;
    // Tile layers: target layer index and its W x H values, in file order.
    std::vector<std::pair<int32_t, std::vector<int32_t>>> layers;
    int32_t next_layer = 0;
    bool layer_taken[MAP_LAYERS] = {};
    map_layer layer_info[MAP_LAYERS] = {};  // names and marks by our layer index
    std::vector<vec4> rects;                // centre x, y, half w, h, in file order
    std::vector<map_object> objects;        // in file order
    int32_t objects_layer = MAP_OBJECTS_LAYER_TOP;
    bool player_seen = false;
    int32_t objects_dropped = 0;           // past MAP_MAX_OBJECTS
    std::vector<std::string> types_noted;  // object types left out, each noted once
    tiled_terrains terrains;               // the tilesets' wang sets, as terrains
    // What the map record cannot keep, by kind: singular, plural, count.
    struct dropped_kind {
        std::string one, many;
        int32_t count;
    };
    std::vector<dropped_kind> dropped;
};

void tiled_drop(tiled_reader* r, const std::string& one, const std::string& many,
                int32_t count = 1);               // one more thing of a kind a save would lose
std::string tiled_quoted(std::string_view text);  // "text", cut at 40 bytes, for a diagnostic
void tiled_fail(tiled_reader* r, const char* format, ...)
    __attribute__((format(printf, 2, 3)));  // the refusal, if none yet
void tiled_note(tiled_reader* r, const char* format, ...)
    __attribute__((format(printf, 2, 3)));                    // a printed note, past MAP_TILED_MAX_NOTES only counted
bool tiled_parse_int(std::string_view text, int64_t* out);    // the whole text a whole number
bool tiled_parse_double(std::string_view text, double* out);  // the whole text a finite number
void tiled_set_size(tiled_reader* r, int64_t width, int64_t height);               // refused past the map limits
void tiled_set_tile_size(tiled_reader* r, double tile_width, double tile_height);  // refused unless positive
void tiled_add_tileset(tiled_reader* r, int64_t first_gid);                        // its first gid, kept in order
void tiled_begin_layer(tiled_reader* r, std::string_view name, int64_t width, int64_t height, int64_t property_index,
                       uint32_t flags);  // a tile layer begins: which of ours it fills
void tiled_end_layer(tiled_reader* r);   // refused unless it held W x H cells
void tiled_add_rect(tiled_reader* r, double x, double y, double width,
                    double height);  // a collision rectangle, Tiled's pixels
void tiled_add_object(tiled_reader* r, const std::string& type, long long id, double x, double y, double width,
                      double height);                          // an object of the "objects" group
void tiled_set_objects_layer(tiled_reader* r, int64_t layer);  // the map's objects_layer property
uint32_t tiled_flags(bool visible, bool locked);               // Tiled's visible and locked as our layer flags

// Inline, as the cell loops of every encoding call them once a cell.

// The tile id of a gid without flags: the same number, as each sheet starts
// at its tileset's first gid.
__attribute__((always_inline)) inline int32_t tiled_gid_id(tiled_reader* r, uint32_t gid) {
    if (gid == 0 || r->first_gids.empty()) return (int32_t)gid;
    if (gid < r->first_gids.front()) {
        tiled_fail(r, "tile gid %u belongs to no tileset", gid);
        return 0;
    }
    return (int32_t)gid;
}

// A Tiled gid to our tile value: its id, with Tiled's
// flip flags (horizontal, vertical, diagonal) as the value's orientation bits.
// The fourth flag turns hexagonal tiles by 120 degrees, which a square cell
// cannot show; it is dropped with one note rather than refusing the map.
__attribute__((always_inline)) inline int32_t tiled_gid_value(tiled_reader* r, uint32_t gid) {
    const uint32_t flags = gid & MAP_TILED_FLAG_BITS;
    gid &= ~MAP_TILED_FLAG_BITS;
    if (flags & MAP_TILED_FLIP_HEX_120) {
        if (!r->flags_noted)
            tiled_note(r, "the hexagonal 120-degree tile flag is not supported; tiles drawn without it");
        r->flags_noted = true;
        tiled_drop(r, "tile turned by 120 degrees", "tiles turned by 120 degrees");
    }
    const uint32_t orientation = (flags & MAP_TILED_FLIP_D ? 1u : 0u) | (flags & MAP_TILED_FLIP_V ? 2u : 0u) |
                                 (flags & MAP_TILED_FLIP_H ? 4u : 0u);
    return map_tile_join(tiled_gid_id(r, gid), orientation);
}

// Inlined into the layer loops: a call per cell was a third of a large conversion.
__attribute__((always_inline)) inline void tiled_layer_value(tiled_reader* r, uint32_t gid) {
    std::vector<int32_t>& cells = r->layers.back().second;
    if (cells.size() >= (size_t)r->width * (size_t)r->height) {
        tiled_fail(r, "layer %d holds more than %d x %d cells", r->layers.back().first, r->width, r->height);
        return;
    }
    cells.push_back(tiled_gid_value(r, gid));
}

// --- layer data (map_tiled_layer_data.cpp) ---
bool tiled_check_encoding(tiled_reader* r, std::string_view encoding,
                          std::string_view compression);  // one this build reads; else refused
void tiled_base64_layer(tiled_reader* r, std::string_view text,
                        std::string_view compression);         // the current layer's cells from base64
void tiled_csv_layer(tiled_reader* r, std::string_view text);  // the current layer's cells from CSV

// --- tilesets and wang sets (map_tiled_tilesets.cpp) ---

// A wang set as a tileset (embedded, or in its own file) gives it, before its
// tile ids become the map's values.
struct tiled_wang_set_text {
    std::string name, type;
    bool old_form = false;                                 // before Tiled 1.5 (corner and edge colours apart): not read
    std::vector<std::pair<std::string, int64_t>> colours;  // name, its own tile id (-1: none)
    struct tile {
        int64_t id;
        int64_t wangid[8];
        bool ok;  // a tile id and eight numbers
    };
    std::vector<tile> tiles;
};

// One tileset as the file gives it, before it becomes a sheet.
struct tiled_tileset {
    std::string name;
    std::string image;  // as written: relative to the tileset's own file (or the map's, embedded)
    int64_t tile_width = 0, tile_height = 0, margin = 0, spacing = 0;
    std::string trans;        // RRGGBB, or "" for none
    bool collection = false;  // tiles of their own images, no one image
    int32_t details = 0;      // per-tile entries, terrains, properties and the like, which an embedded copy would lose
    int64_t offset_x = 0, offset_y = 0;  // Tiled's tile offset, pixels
    bool unreadable = false;             // an external file that could not be read: a sheet drawn as missing tiles
    std::vector<tiled_wang_set_text> wang_sets;  // become the map's terrains
};

void tiled_take_tileset(tiled_reader* r, const tiled_tileset& set, std::string_view source,
                        int64_t first_gid);  // as one of the map's sheets; source "" when embedded
void tiled_external_tileset(tiled_reader* r, std::string_view source,
                            int64_t first_gid);  // a tileset file, read and taken; unreadable: missing tiles
bool tiled_parse_tileset_text(const char* data, size_t len, const char* path, tiled_tileset* set, char* problem,
                              size_t problem_size);                 // .tsx XML, else JSON, by the path's extension
std::string tiled_terrains_text(tiled_reader* r, bool own_sheets);  // the wang sets as our terrains lines, or ""
bool tiled_export_terrains(const map* m, terrain_set* out);         // the terrains a written map carries; false: none
const char* tiled_wang_type(const terrain_set* set);                // "corner", "edge" or "mixed"
std::string tiled_wang_colour_of(int32_t terrain);                  // a display colour for a terrain

// The tileset a wang set goes into: the values it holds (from its first gid
// up to the next sheet's; the terrain sheet's at 1 when the map has none).
struct tiled_wang_range {
    const map* m;
    int32_t sheet;  // -1: the terrain sheet
    int32_t first;
    bool holds(int32_t value) const {
        return value > 0 && (sheet < 0 ? value <= MAP_TILED_SHEET_TILES : map_sheet_of_value(m, value) == sheet);
    }
};

// Each tile of the range once, first entry first (as the set answers for its
// value), with its colours at Tiled's eight places.
template <typename Each>
void tiled_each_wang_tile(const terrain_set* set, const tiled_wang_range& range, Each each) {
    for (int32_t i = 0; i < set->tile_count; i++) {
        const terrain_tile* tile = &set->tiles[i];
        if (!range.holds(tile->value) || terrain_tile_of(set, tile->value) != tile) continue;
        int64_t wangid[8] = {};
        for (int32_t k = 0; k < 4; k++) {
            if (set->corners) wangid[WANG_CORNER[k]] = tile->corner[k];
            if (set->edges) wangid[WANG_EDGE[k]] = tile->edge[k];
        }
        each(tile->value - range.first, wangid);
    }
}

bool tiled_wang_range_used(const terrain_set* set,
                           const tiled_wang_range& range);  // the range shows any of the terrains
int64_t tiled_wang_colour_tile(const terrain_set* set, int32_t terrain,
                               const tiled_wang_range& range);  // a terrain's own tile there, -1 elsewhere

// --- the formats (map_tiled_tmx.cpp, map_tiled_json.cpp) ---
void tmx_read(tiled_reader* r, const char* data, size_t len);   // a TMX map into the reader
void json_read(tiled_reader* r, const char* data, size_t len);  // a JSON map into the reader
bool tmx_parse_tileset(const char* data, size_t len, const char* path, tiled_tileset* set, char* problem,
                       size_t problem_size);  // a .tsx file's tileset
bool json_parse_tileset(const char* data, size_t len, const char* path, tiled_tileset* set, char* problem,
                        size_t problem_size);  // a JSON tileset file's tileset
std::string tmx_write(const map* m, const std::string& image, const char* path,
                      const terrain_set* terrains);  // the map as TMX; image names the terrain sheet
std::string json_write(const map* m, const std::string& image, const char* path,
                       const terrain_set* terrains);  // the map as Tiled's JSON
std::string json_unwritable(const map* m, const std::string& image, const char* path,
                            const terrain_set* terrains);  // what of it is not UTF-8, or "" when json_write can

// --- what both writers share (map_tiled_writer.cpp) ---
std::string tiled_number(double value);               // shortest text that reads back as the same double
std::string tiled_sheet_image(const char* map_path);  // the terrain sheet's image as Tiled finds it from the map
std::string tiled_path_from(const char* map_path,
                            const char* stored);            // a sheet's file relative to the written map's folder
std::string tiled_sheet_name(const map_sheet& sheet);       // the image's file name without its extension
std::string tiled_key(int32_t key);                         // a transparent colour as RRGGBB
bool tiled_layer_written(const map* m, int32_t layer);      // it holds tiles, a name or a mark
std::string tiled_layer_name(const map* m, int32_t layer);  // the map maker's name, else "layer N"
uint32_t tiled_gid_of(int32_t value);                       // our value as a gid with Tiled's flip flags
struct tiled_box {
    double x, y, width, height;  // pixels: the top-left corner and the size
};
tiled_box tiled_rect_pixels(const map* m, const map_collision* rect);  // a rectangle as Tiled gives its objects

}  // namespace tiled_internal
