// Tiled formats: reads and writes TMX (pugixml) and Tiled's JSON (nlohmann-json)
// for our map record. Files come from other tools and other people, so every
// count and size is checked against the map limits before anything is allocated,
// and a refused file leaves no partial map behind.
// Sections: common, reading (tmx, json), writing (tmx, json)
#include "map_tiled.hpp"

#include "assets.hpp"
#include "decompress.hpp"
#include "terrain.hpp"

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <limits.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// --- common ---

namespace {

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

// One more thing of a kind the save would lose (kinds are few: the list is short).
void tiled_drop(tiled_reader* r, const std::string& one, const std::string& many, int32_t count = 1) {
    if (count <= 0) return;
    for (auto& kind : r->dropped)
        if (kind.one == one) {
            kind.count += count;
            return;
        }
    r->dropped.push_back({one, many, count});
}

std::string tiled_quoted(std::string_view text) {
    return "\"" + std::string(text.substr(0, 40)) + "\"";
}

void tiled_fail(tiled_reader* r, const char* format, ...) __attribute__((format(printf, 2, 3)));
void tiled_fail(tiled_reader* r, const char* format, ...) {
    if (!r->error.empty()) return;
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    r->error = text;
}

void tiled_note(tiled_reader* r, const char* format, ...) __attribute__((format(printf, 2, 3)));
void tiled_note(tiled_reader* r, const char* format, ...) {
    if (r->notes++ >= MAP_TILED_MAX_NOTES) return;
    printf("map %s: ", r->path);
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    printf("\n");
}

// --- wang sets ---

bool tiled_parse_int(std::string_view text, int64_t* out);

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

// A wang set begins: taken when it is the first or of the first one's type.
bool tiled_wang_set(tiled_reader* r, std::string_view name, std::string_view type) {
    tiled_terrains* t = &r->terrains;
    t->colours.clear();
    t->current_taken = false;
    if (type != "corner" && type != "edge" && type != "mixed") {
        tiled_note(r, "wang set \"%.40s\" of type \"%.20s\" left out: only corner, edge and mixed sets paint",
                   std::string(name).c_str(), std::string(type).c_str());
        return false;
    }
    if (t->kind.empty()) t->kind = type;
    if (type != t->kind) {
        tiled_note(r, "wang set \"%.40s\" (%.20s) left out: the map's terrains are all %s, as its first set",
                   std::string(name).c_str(), std::string(type).c_str(), t->kind.c_str());
        return false;
    }
    t->current_taken = true;
    return true;
}

// A tile id of the tileset starting at first_gid as our value; 0 when it has
// none, or the value would reach into a cell's orientation bits.
int32_t tiled_wang_value(int64_t first_gid, int64_t tile_id) {
    return tile_id >= 0 && tile_id < MAP_TILED_MAX_TILE_ID && first_gid + tile_id <= MAP_TILED_MAX_TILE_ID
               ? (int32_t)(first_gid + tile_id)
               : 0;
}

// The set's next colour: its name (made fit for ours) finds or adds a terrain.
void tiled_wang_colour(tiled_reader* r, std::string_view name, int32_t base) {
    tiled_terrains* t = &r->terrains;
    if (!t->current_taken) return;
    char clean[TERRAIN_NAME_BYTES];
    terrain_clean_name(name.data(), name.size(), clean);
    size_t k = 0;
    while (k < t->names.size() && t->names[k] != clean) k++;
    if (k == t->names.size()) {
        if ((int32_t)k == TERRAIN_MAX) {
            if (!t->colours_noted) tiled_note(r, "more than %d terrain colours; the rest are left out", TERRAIN_MAX);
            t->colours_noted = true;
            t->colours.push_back(TERRAIN_NONE);
            return;
        }
        t->names.push_back(clean);
        t->bases.push_back(0);
    }
    if (t->bases[k] == 0) t->bases[k] = base;
    t->colours.push_back((uint8_t)(k + 1));
}

// One tile of the set: wangid holds colour numbers (0 for none) at Tiled's
// eight places; a colour the set does not have counts as none. False when it
// is left out.
bool tiled_add_wang_tile(tiled_reader* r, int32_t value, const int64_t wangid[8]) {
    tiled_terrains* t = &r->terrains;
    if (!t->current_taken) return true;
    if (value <= 0 || (int32_t)t->tiles.size() >= TERRAIN_MAX_TILES) {
        if (!t->tiles_noted) tiled_note(r, "wang tiles past %d, or of no tile id, are left out", TERRAIN_MAX_TILES);
        t->tiles_noted = true;
        return false;
    }
    tiled_wang_tile tile = {value, {}};
    for (int32_t k = 0; k < 8; k++)
        if (wangid[k] >= 1 && wangid[k] <= (int64_t)t->colours.size()) tile.wang[k] = t->colours[(size_t)wangid[k] - 1];
    t->tiles.push_back(tile);
    return true;
}

// A tileset's wang sets into the map's terrains, its tile ids counted from
// its first gid like its cells. What is left out of an embedded tileset is
// lost on a save (a tileset file is referred to again and keeps it all).
void tiled_take_wang_sets(tiled_reader* r, const std::vector<tiled_wang_set_text>& sets, int64_t first_gid,
                          bool embedded) {
    int32_t sets_left = 0, tiles_left = 0;
    for (const tiled_wang_set_text& set : sets) {
        if (set.old_form) {
            tiled_note(r, "wang set \"%.40s\" is in the form before Tiled 1.5; left out", set.name.c_str());
            sets_left++;
            continue;
        }
        if (!tiled_wang_set(r, set.name, set.type)) {
            sets_left++;
            continue;
        }
        for (const auto& [name, tile] : set.colours) tiled_wang_colour(r, name, tiled_wang_value(first_gid, tile));
        for (const tiled_wang_set_text::tile& tile : set.tiles) {
            if (!tile.ok) {
                tiled_note(r, "a wang tile of set \"%.40s\" has no tile id or wangid of eight numbers; left out",
                           set.name.c_str());
                tiles_left++;
                continue;
            }
            tiles_left += !tiled_add_wang_tile(r, tiled_wang_value(first_gid, tile.id), tile.wangid);
        }
    }
    if (!embedded) return;
    tiled_drop(r, "wang set left out", "wang sets left out", sets_left);
    tiled_drop(r, "wang tile left out", "wang tiles left out", tiles_left);
}

// Our corners and edges at Tiled's wangid places.
constexpr int32_t WANG_CORNER[4] = {7, 1, 5, 3};  // NW, NE, SW, SE
constexpr int32_t WANG_EDGE[4] = {0, 2, 4, 6};    // N, E, S, W

// The gathered sets as the definitions our map keeps, or "" when they come to
// none or, for a map drawn with the terrain sheet, are the shipped sheet's own
// (such a map keeps only terrains of its own; a map of its own sheets keeps
// whatever its tilesets say). A colour whose own tile is not given takes the
// first tile showing it all over, else the first showing it at all; a colour
// on no tile is dropped.
std::string tiled_terrains_text(tiled_reader* r, bool own_sheets) {
    const tiled_terrains* t = &r->terrains;
    if (t->names.empty()) return "";
    const bool corners = t->kind != "edge", edges = t->kind != "corner";
    std::vector<int32_t> bases = t->bases;
    auto shows = [&](const tiled_wang_tile& tile, uint8_t terrain, bool all) {
        int32_t count = 0;
        for (int32_t k = 0; k < 4; k++) {
            if (corners && tile.wang[WANG_CORNER[k]] == terrain) count++;
            if (edges && tile.wang[WANG_EDGE[k]] == terrain) count++;
        }
        return all ? count == (corners ? 4 : 0) + (edges ? 4 : 0) : count > 0;
    };
    for (size_t k = 0; k < bases.size(); k++)
        for (int pass = 0; pass < 2 && bases[k] == 0; pass++)
            for (const tiled_wang_tile& tile : t->tiles)
                if (bases[k] == 0 && shows(tile, (uint8_t)(k + 1), pass == 0)) bases[k] = tile.value;
    std::string text;
    std::vector<std::string> kept(t->names.size());  // "" for a dropped colour
    for (size_t k = 0; k < t->names.size(); k++) {
        if (bases[k] == 0) continue;
        kept[k] = t->names[k];
        text += "terrain " + kept[k] + " " + std::to_string(bases[k]) + "\n";
    }
    auto name_of = [&](uint8_t terrain) { return terrain && !kept[terrain - 1].empty() ? kept[terrain - 1] : "-"; };
    for (const tiled_wang_tile& tile : t->tiles) {
        // A colour's own tile showing it all over is that terrain's base line already.
        bool base = false;
        for (size_t k = 0; k < bases.size() && !base; k++)
            base = tile.value == bases[k] && shows(tile, (uint8_t)(k + 1), true);
        if (base) continue;
        if (corners) {
            text += "tile " + std::to_string(tile.value);
            for (int32_t place : WANG_CORNER) text += " " + name_of(tile.wang[place]);
            text += "\n";
        }
        if (edges) {
            text += "edge_tile " + std::to_string(tile.value);
            for (int32_t place : WANG_EDGE) text += " " + name_of(tile.wang[place]);
            text += "\n";
        }
    }
    terrain_set ours = {}, shipped = {};
    strview view;
    to_strview(&view, text.c_str());
    if (!terrain_set_parse(&ours, &view, r->path)) {
        tiled_note(r, "the wang sets do not make terrains; the map keeps none");
        return "";
    }
    // Quietly: a game without its own definitions still reads maps.
    const bool own = own_sheets || !terrain_set_load_quiet(&shipped, assets_path(TERRAIN_SHEET_PATH)) ||
                     !terrain_set_same(&ours, &shipped);
    terrain_set_free(&shipped);
    if (own) {
        arrbuf canonical;
        arrbuf_init(&canonical);
        terrain_set_write(&ours, &canonical);
        text.assign(reinterpret_cast<const char*>(canonical.data), canonical.size);
        arrbuf_free(&canonical);
    }
    terrain_set_free(&ours);
    return own ? text : "";
}

// A tile's wangid, as Tiled 1.5 and later write it: eight whole numbers
// (a string of them with commas in TMX, an array in JSON). An older file's
// single hexadecimal number is not read: the set is left out with a note.
bool tiled_wangid_from_text(std::string_view text, int64_t out[8]) {
    for (int32_t k = 0; k < 8; k++) {
        const size_t comma = text.find(',');
        if ((comma == std::string_view::npos) != (k == 7)) return false;
        if (!tiled_parse_int(text.substr(0, comma), &out[k])) return false;
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    return true;
}

// The tileset element's wang sets (Tiled 1.5 and later: <wangset type=...>
// with <wangcolor> and <wangtile wangid="a,b,...">).
std::vector<tiled_wang_set_text> tmx_wang_sets_of(const pugi::xml_node& tileset) {
    std::vector<tiled_wang_set_text> sets;
    for (pugi::xml_node node = tileset.child("wangsets").child("wangset"); node; node = node.next_sibling("wangset")) {
        tiled_wang_set_text& set = sets.emplace_back();
        set.name = node.attribute("name").value();
        set.type = node.attribute("type").value();
        set.old_form = !node.attribute("type") || node.child("wangcornercolor") || node.child("wangedgecolor");
        for (pugi::xml_node colour = node.child("wangcolor"); colour; colour = colour.next_sibling("wangcolor")) {
            int64_t tile = -1;
            if (colour.attribute("tile") && !tiled_parse_int(colour.attribute("tile").value(), &tile)) tile = -1;
            set.colours.emplace_back(colour.attribute("name").value(), tile);
        }
        for (pugi::xml_node tile = node.child("wangtile"); tile; tile = tile.next_sibling("wangtile")) {
            tiled_wang_set_text::tile read{-1, {}, false};
            read.ok = tiled_parse_int(tile.attribute("tileid").value(), &read.id) &&
                      tiled_wangid_from_text(tile.attribute("wangid").value(), read.wangid);
            set.tiles.push_back(read);
        }
    }
    return sets;
}

// The tileset's "wangsets" as Tiled 1.5 and later write them.
std::vector<tiled_wang_set_text> json_wang_sets_of(const nlohmann::json& tileset) {
    std::vector<tiled_wang_set_text> sets;
    auto list = tileset.find("wangsets");
    if (list == tileset.end() || !list->is_array()) return sets;
    auto text = [](const nlohmann::json& object, const char* key) {
        auto it = object.find(key);
        return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    for (const nlohmann::json& node : *list) {
        if (!node.is_object()) continue;
        tiled_wang_set_text& set = sets.emplace_back();
        set.name = text(node, "name");
        set.type = text(node, "type");
        auto colours = node.find("colors");
        set.old_form = !node.contains("type") || colours == node.end();
        if (set.old_form) continue;
        if (colours->is_array())
            for (const nlohmann::json& colour : *colours) {
                if (!colour.is_object()) continue;
                auto tile = colour.find("tile");
                set.colours.emplace_back(text(colour, "name"),
                                         tile != colour.end() && tile->is_number_integer() ? tile->get<int64_t>() : -1);
            }
        auto tiles = node.find("wangtiles");
        if (tiles == node.end() || !tiles->is_array()) continue;
        for (const nlohmann::json& tile : *tiles) {
            tiled_wang_set_text::tile read{-1, {}, false};
            auto id = tile.is_object() ? tile.find("tileid") : tile.end();
            auto places = tile.is_object() ? tile.find("wangid") : tile.end();
            read.ok = tile.is_object() && id != tile.end() && id->is_number_integer() && places != tile.end() &&
                      places->is_array() && places->size() == 8;
            for (int32_t k = 0; read.ok && k < 8; k++) {
                read.ok = (*places)[(size_t)k].is_number_integer();
                if (read.ok) read.wangid[k] = (*places)[(size_t)k].get<int64_t>();
            }
            if (read.ok) read.id = id->get<int64_t>();
            set.tiles.push_back(read);
        }
    }
    return sets;
}

// --- tilesets ---

// A tileset file (.tsx, or Tiled's JSON form) is read whole, so it is held to
// a size no real one nears: even a tileset of thousands of tiles with
// properties and collision shapes is a few hundred kilobytes.
constexpr int64_t MAP_TILED_MAX_TILESET_BYTES = 8ll << 20;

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

// Whether our own writer made this tileset: embedded, "terrain", our 16 x 16
// sheet's image. Such a file has no sheets of its own: it draws with ours.
bool tiled_is_our_terrain(const tiled_tileset& set, std::string_view source, int64_t first_gid) {
    const std::string image =
        set.image.substr(set.image.rfind('/') == std::string::npos ? 0 : set.image.rfind('/') + 1);
    return source.empty() && set.name == "terrain" && image == "terrain.png" && set.tile_width == 16 &&
           set.tile_height == 16 && set.margin == 0 && set.spacing == 0 && set.trans.empty() && first_gid == 1;
}

// The file's tileset as one of the map's sheets; source is the .tsx or JSON
// tileset file as the map names it ("" when embedded).
void tiled_take_tileset(tiled_reader* r, const tiled_tileset& set, std::string_view source, int64_t first_gid) {
    if (!r->error.empty()) return;
    r->tilesets++;
    const std::string named = tiled_quoted(source.empty() ? std::string_view(set.name) : source);
    if (set.collection) {
        tiled_fail(r, "tileset %s is a collection of images; only tilesets cut from one image are drawn",
                   named.c_str());
        return;
    }
    // A tileset that names no image and no tiles (a bare first gid, as some
    // tools write) gives no sheet: its values draw as the map's other
    // sheets or the terrain sheet would. Ours by name; another's is lost on a save.
    if (set.image.empty() && !set.unreadable) {
        if (source.empty() && set.name == "terrain")
            r->our_terrain = true;
        else
            tiled_drop(r, "tileset " + named, "tilesets " + named);
        tiled_take_wang_sets(r, set.wang_sets, first_gid, source.empty());
        return;
    }
    map_sheet sheet{};
    sheet.first = (int32_t)first_gid;
    sheet.key = MAP_SHEET_NO_KEY;
    const int64_t numbers[4] = {set.tile_width, set.tile_height, set.margin, set.spacing};
    for (int64_t number : numbers)
        if (number < 0 || number > MAP_MAX_TILE_PIXELS) {
            tiled_fail(r, "tileset %s: tile size, margin or spacing %lld out of range", named.c_str(),
                       (long long)number);
            return;
        }
    sheet.tile_width = (int32_t)set.tile_width;
    sheet.tile_height = (int32_t)set.tile_height;
    if (set.unreadable) {
        // Nothing is known of it but its place: a cell's size, clamped to a sheet's range.
        sheet.tile_width =
            (int32_t)std::clamp(r->tile_width, (double)MAP_SHEET_MIN_TILE_PIXELS, (double)MAP_SHEET_MAX_TILE_PIXELS);
        sheet.tile_height =
            (int32_t)std::clamp(r->tile_height, (double)MAP_SHEET_MIN_TILE_PIXELS, (double)MAP_SHEET_MAX_TILE_PIXELS);
    }
    sheet.margin = (int32_t)set.margin;
    sheet.spacing = (int32_t)set.spacing;
    if (std::max(std::llabs(set.offset_x), std::llabs(set.offset_y)) > MAP_MAX_TILE_PIXELS) {
        tiled_fail(r, "tileset %s: tile offset %lld %lld out of range", named.c_str(), (long long)set.offset_x,
                   (long long)set.offset_y);
        return;
    }
    sheet.offset_x = (int32_t)set.offset_x;
    sheet.offset_y = (int32_t)set.offset_y;
    if (!set.trans.empty()) {
        std::string_view hex = set.trans;
        if (!hex.empty() && hex[0] == '#') hex.remove_prefix(1);
        uint32_t key = 0;
        auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), key, 16);
        if (ec != std::errc() || end != hex.data() + hex.size() || hex.size() != 6) {
            tiled_fail(r, "tileset %s: transparent colour \"%.20s\" is not RRGGBB", named.c_str(), set.trans.c_str());
            return;
        }
        sheet.key = (int32_t)key;
    }
    // The image is relative to the file that names it: the tileset file, or the map.
    const std::string map_path = r->path;
    std::string tileset_path;
    if (!source.empty()) {
        char joined[MAP_SHEET_PATH_BYTES];
        if (!map_join_path(r->path, std::string(source).c_str(), joined, sizeof joined)) {
            tiled_fail(r, "tileset %s: its path is too long", named.c_str());
            return;
        }
        tileset_path = joined;
        snprintf(sheet.source, sizeof sheet.source, "%s", joined);
    }
    const std::string base = source.empty() ? map_path : tileset_path;
    // An unreadable tileset file stands in for its image, so the renderer's
    // line names it and our format keeps the reference.
    if (set.unreadable)
        snprintf(sheet.image, sizeof sheet.image, "%s", sheet.source);
    else if (!map_join_path(base.c_str(), set.image.c_str(), sheet.image, sizeof sheet.image)) {
        tiled_fail(r, "tileset %s: its image's path is too long", named.c_str());
        return;
    }
    // What a save would not write back: an external file is referred to
    // again and keeps all of it; an embedded one is written from the sheet.
    if (source.empty() && set.details)
        tiled_drop(r, "tile detail of tileset " + named, "tile details of tileset " + named, set.details);
    r->our_terrain = r->our_terrain || tiled_is_our_terrain(set, source, first_gid);
    r->sheets.push_back(sheet);
    tiled_take_wang_sets(r, set.wang_sets, first_gid, source.empty());
}

// A tileset element of a TMX map or a .tsx file.
tiled_tileset tmx_tileset(const pugi::xml_node& node) {
    tiled_tileset set;
    set.name = node.attribute("name").value();
    set.tile_width = node.attribute("tilewidth").as_llong(0);
    set.tile_height = node.attribute("tileheight").as_llong(0);
    set.margin = node.attribute("margin").as_llong(0);
    set.spacing = node.attribute("spacing").as_llong(0);
    pugi::xml_node image = node.child("image");
    set.image = image.attribute("source").value();
    set.trans = image.attribute("trans").value();
    for (pugi::xml_node tile = node.child("tile"); tile && !image && !set.collection; tile = tile.next_sibling("tile"))
        set.collection = (bool)tile.child("image");
    pugi::xml_node offset = node.child("tileoffset");
    set.offset_x = offset.attribute("x").as_llong(0);
    set.offset_y = offset.attribute("y").as_llong(0);
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        const std::string_view name = child.name();
        if (name != "image" && name != "tileoffset" && name != "wangsets") set.details++;
    }
    set.wang_sets = tmx_wang_sets_of(node);
    return set;
}

tiled_tileset json_tileset(const nlohmann::json& object) {
    tiled_tileset set;
    auto text = [&](const char* key) {
        auto it = object.find(key);
        return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    auto number = [&](const char* key) -> int64_t {
        auto it = object.find(key);
        return it != object.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
    };
    set.name = text("name");
    set.image = text("image");
    set.trans = text("transparentcolor");
    set.tile_width = number("tilewidth");
    set.tile_height = number("tileheight");
    set.margin = number("margin");
    set.spacing = number("spacing");
    auto tiles = object.find("tiles");
    if (set.image.empty() && tiles != object.end() && tiles->is_array())
        for (const nlohmann::json& tile : *tiles)
            set.collection = set.collection || (tile.is_object() && tile.contains("image"));
    auto offset = object.find("tileoffset");
    if (offset != object.end() && offset->is_object())
        for (const char* axis : {"x", "y"}) {
            auto it = offset->find(axis);
            if (it != offset->end() && it->is_number_integer())
                (axis[0] == 'x' ? set.offset_x : set.offset_y) = it->get<int64_t>();
        }
    for (const char* key : {"tiles", "terrains", "properties"}) {
        auto it = object.find(key);
        if (it != object.end() && it->is_array()) set.details += (int32_t)it->size();
    }
    set.wang_sets = json_wang_sets_of(object);
    return set;
}

// An external tileset file's text, bounded; empty and the reason on failure.
std::string tiled_read_tileset_file(const std::string& path, std::string* reason) {
    std::string text;
    // Non-blocking, so a FIFO in a tileset's place cannot stall the load.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        *reason = fd < 0 ? strerror(errno) : "not a regular file";
        if (fd >= 0) close(fd);
        return text;
    }
    if (info.st_size > MAP_TILED_MAX_TILESET_BYTES) {
        *reason = "larger than " + std::to_string(MAP_TILED_MAX_TILESET_BYTES) + " bytes";
        close(fd);
        return text;
    }
    text.resize((size_t)info.st_size);
    size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += (size_t)n;
    }
    close(fd);
    text.resize(got);
    return text;
}

// Deepest nesting of a JSON text's arrays and objects, strings stepped over;
// checked before the library parses it, whose tree is freed recursively.
int64_t tiled_json_depth(const char* data, size_t len) {
    int64_t depth = 0, deepest = 0;
    bool in_string = false;
    for (size_t i = 0; i < len; i++) {
        const char c = data[i];
        if (in_string) {
            if (c == '\\')
                i++;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            depth--;
        }
    }
    return deepest;
}

// A tileset file's text: XML for .tsx (and .xml), Tiled's JSON otherwise.
bool tiled_parse_tileset_text(const char* data, size_t len, const char* path, tiled_tileset* set, char* problem,
                              size_t problem_size) {
    const std::string_view name(path);
    const bool xml = name.ends_with(".tsx") || name.ends_with(".xml") || name.ends_with(".TSX");
    if (xml) {
        pugi::xml_document doc;
        pugi::xml_parse_result parsed = doc.load_buffer(data, len, pugi::parse_default, pugi::encoding_utf8);
        if (!parsed) {
            snprintf(problem, problem_size, "tileset %s: not valid XML at byte %lld: %s", path,
                     (long long)parsed.offset, parsed.description());
            return false;
        }
        pugi::xml_node node = doc.child("tileset");
        if (!node) {
            snprintf(problem, problem_size, "tileset %s: no <tileset> element", path);
            return false;
        }
        *set = tmx_tileset(node);
        return true;
    }
    if (tiled_json_depth(data, len) > MAP_TILED_MAX_DEPTH) {
        snprintf(problem, problem_size, "tileset %s: nested deeper than %d levels", path, MAP_TILED_MAX_DEPTH);
        return false;
    }
    nlohmann::json root = nlohmann::json::parse(data, data + len, nullptr, false);
    if (root.is_discarded() || !root.is_object()) {
        snprintf(problem, problem_size, "tileset %s: not a Tiled tileset in JSON", path);
        return false;
    }
    *set = json_tileset(root);
    return true;
}

// A tileset the map refers to by file: read, parsed by its extension (.tsx
// XML, else Tiled's JSON), and taken like an embedded one.
void tiled_external_tileset(tiled_reader* r, std::string_view source, int64_t first_gid) {
    char joined[MAP_SHEET_PATH_BYTES];
    if (!map_join_path(r->path, std::string(source).c_str(), joined, sizeof joined)) {
        tiled_fail(r, "tileset %s: its path is too long", tiled_quoted(source).c_str());
        return;
    }
    // A tileset file that is missing or broken leaves the map loading: its
    // tiles show the missing-tile pattern, the reference is written back as
    // it was, and this one line says why.
    std::string reason;
    const std::string text = tiled_read_tileset_file(joined, &reason);
    char problem[256];
    tiled_tileset set;
    if (reason.empty() && !tiled_parse_tileset_text(text.data(), text.size(), joined, &set, problem, sizeof problem))
        reason = problem;
    if (!reason.empty()) {
        printf("map %s: tileset %s: %s; its tiles show the missing-tile pattern\n", r->path,
               tiled_quoted(source).c_str(), reason.c_str());
        set = tiled_tileset();
        set.unreadable = true;
    }
    tiled_take_tileset(r, set, source, first_gid);
}

// Whole-string numbers only: "12x", "", "1.2.3" and out-of-range values fail.
// Other tools may write a '+', which our own form has not; it is taken only
// before a digit, so "+-5" stays refused.
bool tiled_parse_int(std::string_view text, int64_t* out) {
    if (text.size() > 1 && text[0] == '+' && text[1] >= '0' && text[1] <= '9') text.remove_prefix(1);
    const auto* begin = reinterpret_cast<const uint8_t*>(text.data());
    const strview view{begin, begin + text.size()};
    return strview_parse_int(&view, INT64_MIN, INT64_MAX, out);
}

bool tiled_parse_double(std::string_view text, double* out) {
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
#if defined(__cpp_lib_to_chars)
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty() && std::isfinite(*out);
#else
    // A C++ library without floating-point from_chars (the browser build's):
    // strtod on a copy, refusing what from_chars refuses and strtod takes
    // (leading space, a second sign, hexadecimal) and out-of-range values.
    std::string copy(text);
    if (copy.empty()) return false;
    const char* digits = copy.c_str() + (copy[0] == '-' ? 1 : 0);
    if (!(std::isdigit((unsigned char)*digits) || *digits == '.' || std::isalpha((unsigned char)*digits)) ||
        (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')))
        return false;
    errno = 0;
    char* end = nullptr;
    *out = std::strtod(copy.c_str(), &end);
    return errno == 0 && end == copy.c_str() + copy.size() && std::isfinite(*out);
#endif
}

void tiled_set_size(tiled_reader* r, int64_t width, int64_t height) {
    if (width < 0 || height < 0 || width > MAP_MAX_CELLS || height > MAP_MAX_CELLS || width * height > MAP_MAX_CELLS) {
        tiled_fail(r, "size %lld x %lld: width and height must be 0 to %lld and W x H at most %lld", (long long)width,
                   (long long)height, (long long)MAP_MAX_CELLS, (long long)MAP_MAX_CELLS);
        return;
    }
    r->width = (int32_t)width;
    r->height = (int32_t)height;
}

void tiled_set_tile_size(tiled_reader* r, double tile_width, double tile_height) {
    if (!(tile_width > 0) || !(tile_height > 0)) {
        tiled_fail(r, "tile size %g x %g: must be positive", tile_width, tile_height);
        return;
    }
    r->tile_width = tile_width;
    r->tile_height = tile_height;
}

void tiled_add_tileset(tiled_reader* r, int64_t first_gid) {
    const int64_t gid_end = ~MAP_TILED_FLAG_BITS;  // the flags' bits are no part of a gid
    if (first_gid < 1 || first_gid >= gid_end) {
        tiled_fail(r, "tileset first gid %lld outside 1 to %u", (long long)first_gid, ~MAP_TILED_FLAG_BITS);
        return;
    }
    r->first_gids.insert(std::upper_bound(r->first_gids.begin(), r->first_gids.end(), (uint32_t)first_gid),
                         (uint32_t)first_gid);
}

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

// Which of our 64 layers a Tiled layer fills: its "layer" property (what we
// write beside a name of the map maker's), else a name "layer N" (what we
// write for an unnamed layer, and wrote before names), so empty layers in
// between survive; otherwise the next index after the previous tile layer.
// The Tiled name becomes the layer's name unless it is that "layer N".
void tiled_begin_layer(tiled_reader* r, std::string_view name, int64_t width, int64_t height, int64_t property_index,
                       uint32_t flags) {
    if (!r->error.empty()) return;
    if ((int32_t)r->layers.size() >= MAP_LAYERS) {
        tiled_fail(r, "more than %d tile layers", MAP_LAYERS);
        return;
    }
    if (width != r->width || height != r->height) {
        tiled_fail(r, "layer \"%.40s\" is %lld x %lld, the map %d x %d", std::string(name).c_str(), (long long)width,
                   (long long)height, r->width, r->height);
        return;
    }
    int64_t index = r->next_layer;
    int64_t named = -1;
    if (name.substr(0, 6) == "layer " && !tiled_parse_int(name.substr(6), &named)) named = -1;
    if (property_index >= 0)
        index = property_index;
    else if (named >= 0)
        index = named;
    if (index < 0 || index >= MAP_LAYERS) {
        tiled_fail(r, "layer \"%.40s\" would be layer %lld, outside 0 to %d", std::string(name).c_str(),
                   (long long)index, MAP_LAYERS - 1);
        return;
    }
    if (r->layer_taken[index]) {
        tiled_fail(r, "two tile layers for layer %lld", (long long)index);
        return;
    }
    r->layer_taken[index] = true;
    r->next_layer = (int32_t)index + 1;
    map_layer& info = r->layer_info[index];
    info.flags = flags;
    if (named != index && !map_layer_clean_name(name.data(), name.size(), info.name))
        tiled_note(r, "layer %lld's name is not UTF-8; the layer stays unnamed", (long long)index);
    r->layers.emplace_back((int32_t)index, std::vector<int32_t>());
    r->layers.back().second.reserve((size_t)r->width * (size_t)r->height);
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

void tiled_end_layer(tiled_reader* r) {
    if (!r->error.empty()) return;
    const auto& layer = r->layers.back();
    if (layer.second.size() != (size_t)r->width * (size_t)r->height)
        tiled_fail(r, "layer %d holds %zu cells, not %d x %d", layer.first, layer.second.size(), r->width, r->height);
}

// Tiled gives rectangles as top-left corner and size in pixels. The sums are in
// double, where (x / 16 + w / 32) gives back exactly the centre we wrote.
void tiled_add_rect(tiled_reader* r, double x, double y, double width, double height) {
    if (width < 0 || height < 0) {
        tiled_fail(r, "collision rectangle with a negative size");
        return;
    }
    double half_w = width / (2 * r->tile_width), half_h = height / (2 * r->tile_height);
    double cx = x / r->tile_width + half_w, cy = y / r->tile_height + half_h;
    if (std::fabs(cx) > 1e30 || std::fabs(cy) > 1e30 || half_w > 1e30 || half_h > 1e30) {
        tiled_fail(r, "collision rectangle out of range");
        return;
    }
    r->rects.push_back(vec4{(float)cx, (float)cy, (float)half_w, (float)half_h});
}

// An object of the "objects" group: its type names the kind (Tiled 1.8 writes
// `type`, later versions `class`). A point is where it is; any other shape
// stands for the centre of its box. Other types are kept out, each named once.
void tiled_add_object(tiled_reader* r, const std::string& type, long long id, double x, double y, double width,
                      double height) {
    const int32_t kind = map_object_kind_of(type.data(), type.size());
    if (kind < 0) {
        if (std::find(r->types_noted.begin(), r->types_noted.end(), type) == r->types_noted.end()) {
            r->types_noted.push_back(type);
            tiled_note(r, "objects of type \"%.40s\" left out; only \"player\" and \"dummy\" are read", type.c_str());
        }
        if (type.empty())
            tiled_drop(r, "object without a type", "objects without a type");
        else
            tiled_drop(r, "object of type " + tiled_quoted(type), "objects of type " + tiled_quoted(type));
        return;
    }
    const double cx = (x + width / 2) / r->tile_width, cy = (y + height / 2) / r->tile_height;
    const vec2 pos{(float)cx, (float)cy};
    if (!std::isfinite(cx) || !std::isfinite(cy) || !map_object_pos_ok(pos)) {
        tiled_fail(r, "object %lld out of range", id);
        return;
    }
    if (kind == MAP_OBJECT_PLAYER) {
        if (r->player_seen) {
            tiled_fail(r, "object %lld is a second player start", id);
            return;
        }
        r->player_seen = true;
    }
    if (r->objects.size() >= (size_t)MAP_MAX_OBJECTS) {
        if (!r->objects_dropped++)
            tiled_note(r, "a map holds at most %d objects; the rest are left out", MAP_MAX_OBJECTS);
        tiled_drop(r, "object past the limit", "objects past the limit");
        return;
    }
    r->objects.push_back({kind, pos});
}

// The map's `objects_layer` property: the tile layer the characters stand on.
void tiled_set_objects_layer(tiled_reader* r, int64_t layer) {
    if (layer < 0 || layer >= MAP_LAYERS) {
        tiled_fail(r, "objects_layer %lld outside 0 to %d", (long long)layer, MAP_LAYERS - 1);
        return;
    }
    r->objects_layer = (int32_t)layer;
}

// Base64 of little-endian 32-bit gids, as Tiled writes it without compression.
// isspace of the C locale (the program never sets another), inline: the
// library call per byte was a third of a large TMX conversion.
inline bool tiled_is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Base64 text to bytes; whitespace is skipped, padding taken at the end only.
// Decoding stops a little past max_bytes (the caller's check then words the
// refusal), so a long layer costs no more memory than a full one.
bool tiled_base64_bytes(tiled_reader* r, std::string_view text, size_t max_bytes, std::vector<uint8_t>* out) {
    auto sextet = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    out->clear();
    out->reserve(std::min(text.size() / 4 * 3 + 3, max_bytes + 4));
    uint32_t bits = 0;
    int32_t bit_count = 0;
    bool padded = false;  // '=' pads the end only: nothing but more of it may follow
    for (char c : text) {
        if (tiled_is_space(c)) continue;
        if (c == '=') {
            padded = true;
            continue;
        }
        int value = sextet(c);
        if (value < 0 || padded) {
            tiled_fail(r, "layer data is not valid base64");
            return false;
        }
        bits = (bits << 6) | (uint32_t)value;
        bit_count += 6;
        if (bit_count >= 8) {
            bit_count -= 8;
            out->push_back((uint8_t)(bits >> bit_count));
            if (out->size() > max_bytes + 4) break;
        }
    }
    return true;
}

// Little-endian 32-bit gids, as Tiled writes them before base64.
void tiled_words_layer(tiled_reader* r, const std::vector<uint8_t>& bytes) {
    if (bytes.size() % 4 != 0) {
        tiled_fail(r, "layer data is not a whole number of tiles");
        return;
    }
    for (size_t i = 0; i < bytes.size() && r->error.empty(); i += 4)
        tiled_layer_value(r, bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 | (uint32_t)bytes[i + 3] << 24);
}

// Base64 layer data, compressed or not. A compressed layer must inflate to
// exactly W x H gids: the decompressor stops one byte past that, so a zip
// bomb costs no more memory or time than a full layer.
void tiled_base64_layer(tiled_reader* r, std::string_view text, std::string_view compression) {
    std::vector<uint8_t> bytes;
    const size_t layer_bytes = (size_t)r->width * (size_t)r->height * 4;
    // Compressed data may be a little longer than what it holds (a stream of
    // noise), never twice as long.
    if (!tiled_base64_bytes(r, text, compression.empty() ? layer_bytes : layer_bytes * 2 + 1024, &bytes)) return;
    if (!compression.empty()) {
        decompress_kind kind = DECOMPRESS_ZLIB;
        decompress_kind_of(std::string(compression), &kind);  // checked by tiled_check_encoding
        std::vector<uint8_t> inflated;
        std::string problem;
        if (!decompress_exact(kind, bytes.data(), bytes.size(), layer_bytes, &inflated, &problem)) {
            tiled_fail(r, "layer %d: %s", r->layers.back().first, problem.c_str());
            return;
        }
        bytes.swap(inflated);
    }
    tiled_words_layer(r, bytes);
}

// Plain digits up to a separator, nearly every value of a large layer, are
// added here; anything else (a sign, a long number, a stray byte) goes to the
// general parser from the same place, which accepts or reports it as before.
constexpr size_t TILED_CSV_FAST_DIGITS = 10;  // below 10^10: no overflow in 64 bits

void tiled_csv_layer(tiled_reader* r, std::string_view text) {
    const char* data = text.data();
    const size_t size = text.size();
    size_t i = 0;
    while (i < size && r->error.empty()) {
        while (i < size && (tiled_is_space(data[i]) || data[i] == ',')) i++;
        if (i == size) break;
        size_t start = i;
        uint64_t fast = 0;
        size_t stop = i;
        for (uint32_t digit;
             stop < size && stop - start < TILED_CSV_FAST_DIGITS && (digit = (uint32_t)(data[stop] - '0')) < 10; stop++)
            fast = fast * 10 + digit;
        if (stop > start && (stop == size || tiled_is_space(data[stop]) || data[stop] == ',') && fast <= UINT32_MAX) {
            i = stop;
            tiled_layer_value(r, (uint32_t)fast);
            continue;
        }
        while (i < size && !tiled_is_space(data[i]) && data[i] != ',') i++;
        int64_t gid = 0;
        if (!tiled_parse_int(text.substr(start, i - start), &gid) || gid < 0 || gid > UINT32_MAX) {
            tiled_fail(r, "layer data holds \"%.20s\", not a tile id",
                       std::string(text.substr(start, i - start)).c_str());
            return;
        }
        tiled_layer_value(r, (uint32_t)gid);
    }
}

bool tiled_check_encoding(tiled_reader* r, std::string_view encoding, std::string_view compression) {
    if (!encoding.empty() && encoding != "csv" && encoding != "base64") {
        tiled_fail(r, "layer encoding \"%.20s\" is not supported", std::string(encoding).c_str());
        return false;
    }
    if (compression.empty()) return true;
    decompress_kind kind = DECOMPRESS_ZLIB;
    if (encoding != "base64" || !decompress_kind_of(std::string(compression), &kind)) {
        tiled_fail(r, "layer compression \"%.20s\"%s is not supported; use CSV, or base64 with zlib, gzip or zstd",
                   std::string(compression).c_str(), encoding != "base64" ? " without base64" : "");
        return false;
    }
    if (!decompress_available(kind)) {
        tiled_fail(r, "compressed layer data (%.20s) is not read by this build; save the map with CSV layer format",
                   std::string(compression).c_str());
        return false;
    }
    return true;
}

// --- reading: tmx ---

int64_t tmx_int(tiled_reader* r, const pugi::xml_node& node, const char* name, int64_t fallback) {
    pugi::xml_attribute attr = node.attribute(name);
    if (!attr) return fallback;
    int64_t value = 0;
    if (!tiled_parse_int(attr.value(), &value)) tiled_fail(r, "%s=\"%.20s\" is not a whole number", name, attr.value());
    return value;
}

double tmx_double(tiled_reader* r, const pugi::xml_node& node, const char* name, double fallback) {
    pugi::xml_attribute attr = node.attribute(name);
    if (!attr) return fallback;
    double value = 0;
    if (!tiled_parse_double(attr.value(), &value)) tiled_fail(r, "%s=\"%.20s\" is not a number", name, attr.value());
    return value;
}

// A layer's "layer" property, -1 when it has none (or not a whole number).
int64_t tmx_layer_property(const pugi::xml_node& layer) {
    for (const pugi::xml_node& property : layer.child("properties").children("property")) {
        if (std::string_view(property.attribute("name").value()) != "layer") continue;
        int64_t value = -1;
        return tiled_parse_int(property.attribute("value").value(), &value) ? value : -1;
    }
    return -1;
}

// Tiled's visible and locked, which default to shown and unlocked.
uint32_t tiled_flags(bool visible, bool locked) {
    return (visible ? 0u : (uint32_t)MAP_LAYER_HIDDEN) | (locked ? (uint32_t)MAP_LAYER_LOCKED : 0u);
}

void tmx_read_layer(tiled_reader* r, const pugi::xml_node& layer) {
    tiled_begin_layer(r, layer.attribute("name").value(), tmx_int(r, layer, "width", r->width),
                      tmx_int(r, layer, "height", r->height), tmx_layer_property(layer),
                      tiled_flags(layer.attribute("visible").as_int(1) != 0, layer.attribute("locked").as_int(0) != 0));
    if (!r->error.empty()) return;
    // Every layer is drawn whole: a see-through one would come back opaque.
    if (layer.attribute("opacity").as_double(1.0) != 1.0) tiled_drop(r, "layer opacity", "layer opacities");
    pugi::xml_node data = layer.child("data");
    if (data.child("chunk")) {
        tiled_fail(r, "layer data in chunks (an infinite map) is not supported");
        return;
    }
    std::string_view encoding = data.attribute("encoding").value();
    if (!tiled_check_encoding(r, encoding, data.attribute("compression").value())) return;
    if (encoding == "csv")
        tiled_csv_layer(r, data.child_value());
    else if (encoding == "base64")
        tiled_base64_layer(r, data.child_value(), data.attribute("compression").value());
    else
        for (pugi::xml_node tile = data.child("tile"); tile && r->error.empty(); tile = tile.next_sibling("tile")) {
            int64_t gid = tmx_int(r, tile, "gid", 0);
            if (gid < 0 || gid > UINT32_MAX) tiled_fail(r, "tile gid %lld out of range", (long long)gid);
            if (r->error.empty()) tiled_layer_value(r, (uint32_t)gid);
        }
    tiled_end_layer(r);
}

void tmx_read_placed(tiled_reader* r, const pugi::xml_node& group) {
    for (pugi::xml_node object = group.child("object"); object && r->error.empty();
         object = object.next_sibling("object")) {
        std::string type = object.attribute("type").value();
        if (type.empty()) type = object.attribute("class").value();
        double x = tmx_double(r, object, "x", 0), y = tmx_double(r, object, "y", 0);
        double width = tmx_double(r, object, "width", 0), height = tmx_double(r, object, "height", 0);
        if (r->error.empty()) tiled_add_object(r, type, (long long)tmx_int(r, object, "id", 0), x, y, width, height);
    }
}

void tmx_read_objects(tiled_reader* r, const pugi::xml_node& group) {
    std::string_view name = group.attribute("name").value();
    if (name == "objects") {
        tmx_read_placed(r, group);
        return;
    }
    if (name != "collision") {
        tiled_note(r, "object group \"%.40s\" ignored; only \"collision\" and \"objects\" are read",
                   group.attribute("name").value());
        int32_t objects = 0;
        for (pugi::xml_node object = group.child("object"); object; object = object.next_sibling("object")) objects++;
        tiled_drop(r, "object in group " + tiled_quoted(name), "objects in group " + tiled_quoted(name), objects);
        if (!objects) tiled_drop(r, "empty object group", "empty object groups");
        return;
    }
    for (pugi::xml_node object = group.child("object"); object && r->error.empty();
         object = object.next_sibling("object")) {
        if (object.child("ellipse") || object.child("point") || object.child("polygon") || object.child("polyline") ||
            object.child("text") || object.attribute("gid")) {
            tiled_fail(r, "collision object %s is not a rectangle", object.attribute("id").value());
            return;
        }
        if (tmx_double(r, object, "rotation", 0) != 0) {
            tiled_fail(r, "collision object %s is rotated", object.attribute("id").value());
            return;
        }
        double x = tmx_double(r, object, "x", 0), y = tmx_double(r, object, "y", 0);
        double width = tmx_double(r, object, "width", 0), height = tmx_double(r, object, "height", 0);
        if (r->error.empty()) tiled_add_rect(r, x, y, width, height);
    }
}

// Groups are flattened: their tile layers count in document order.
void tmx_read_layers(tiled_reader* r, const pugi::xml_node& parent, int32_t depth) {
    if (depth > MAP_TILED_MAX_DEPTH) {
        tiled_fail(r, "groups nested deeper than %d levels", MAP_TILED_MAX_DEPTH);
        return;
    }
    for (pugi::xml_node child = parent.first_child(); child && r->error.empty(); child = child.next_sibling()) {
        std::string_view name = child.name();
        if (name == "layer")
            tmx_read_layer(r, child);
        else if (name == "objectgroup")
            tmx_read_objects(r, child);
        else if (name == "group")
            tmx_read_layers(r, child, depth + 1);
        else if (name == "imagelayer") {
            tiled_note(r, "image layer \"%.40s\" ignored", child.attribute("name").value());
            tiled_drop(r, "image layer", "image layers");
        }
    }
}

// The elements the document would hold, counted by one pass over its tags
// before pugixml builds it (tens of bytes a node): a layer's <data> holds at most
// one map layer of <tile> elements, all of them at most the largest map's
// cells, and the rest at most MAP_TILED_MAX_OTHER_NODES. Comments, CDATA,
// declarations and quoted attribute values are stepped over, so only real
// tags count; anything malformed is left for the parser to word.
void tmx_check_size(tiled_reader* r, const char* data, size_t len) {
    const char* p = data;
    const char* end = data + len;
    auto skip_past = [&](const char* from, std::string_view closing) -> const char* {
        std::string_view rest(from, (size_t)(end - from));
        size_t at = rest.find(closing);
        return at == std::string_view::npos ? end : from + at + closing.size();
    };
    int64_t cells = 0, others = 0, in_data = -1;  // in_data: children of the open <data>, -1 outside one
    while (p < end && (p = static_cast<const char*>(memchr(p, '<', (size_t)(end - p))))) {
        p++;
        std::string_view rest(p, (size_t)(end - p));
        if (rest.substr(0, 3) == "!--") {
            p = skip_past(p + 3, "-->");
            continue;
        }
        if (rest.substr(0, 8) == "![CDATA[") {
            p = skip_past(p + 8, "]]>");
            continue;
        }
        if (rest.empty() || rest[0] == '?' || rest[0] == '!') continue;
        bool closing = rest[0] == '/';
        const char* name = p + closing;
        const char* name_end = name;
        while (name_end < end && !isspace((unsigned char)*name_end) && *name_end != '/' && *name_end != '>') name_end++;
        std::string_view tag(name, (size_t)(name_end - name));
        // The tag's end, past quoted values (which may hold '>').
        const char* q = name_end;
        char quote = 0;
        for (; q < end && (quote || *q != '>'); q++)
            if (quote ? *q == quote : (*q == '"' || *q == '\'')) quote = quote ? 0 : *q;
        bool empty_element = q > name_end && q < end && q[-1] == '/';
        p = q;
        if (closing) {
            if (tag == "data") in_data = -1;
            continue;
        }
        if (in_data >= 0) {
            if (++in_data > MAP_MAX_CELLS) {
                tiled_fail(r, "layer data holds more than %lld tiles, more than a layer may", (long long)MAP_MAX_CELLS);
                return;
            }
            if (++cells > MAP_TILED_MAX_CELLS) {
                tiled_fail(r, "more than %lld tiles, more than %d layers of the largest map hold",
                           (long long)MAP_TILED_MAX_CELLS, MAP_LAYERS);
                return;
            }
        } else if (++others > MAP_TILED_MAX_OTHER_NODES) {
            tiled_fail(r, "more than %lld elements besides the tiles", (long long)MAP_TILED_MAX_OTHER_NODES);
            return;
        }
        if (tag == "data" && !empty_element) in_data = 0;
    }
}

void tmx_read(tiled_reader* r, const char* data, size_t len) {
    tmx_check_size(r, data, len);
    if (!r->error.empty()) return;
    pugi::xml_document doc;
    pugi::xml_parse_result parsed = doc.load_buffer(data, len, pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) {
        tiled_fail(r, "not valid XML at byte %lld: %s", (long long)parsed.offset, parsed.description());
        return;
    }
    pugi::xml_node root = doc.child("map");
    if (!root) {
        tiled_fail(r, "no <map> element");
        return;
    }
    std::string_view orientation = root.attribute("orientation").value();
    if (!orientation.empty() && orientation != "orthogonal") {
        tiled_fail(r, "%.20s maps are not supported, only orthogonal ones", std::string(orientation).c_str());
        return;
    }
    if (tmx_int(r, root, "infinite", 0) != 0) {
        tiled_fail(r, "infinite maps are not supported; give the map a fixed size");
        return;
    }
    if (!root.attribute("width") || !root.attribute("height")) {
        tiled_fail(r, "no map size");
        return;
    }
    tiled_set_size(r, tmx_int(r, root, "width", -1), tmx_int(r, root, "height", -1));
    tiled_set_tile_size(r, tmx_double(r, root, "tilewidth", MAP_TILED_TILE_PIXELS),
                        tmx_double(r, root, "tileheight", MAP_TILED_TILE_PIXELS));
    for (pugi::xml_node tileset = root.child("tileset"); tileset && r->error.empty();
         tileset = tileset.next_sibling("tileset")) {
        const int64_t first_gid = tmx_int(r, tileset, "firstgid", 1);
        tiled_add_tileset(r, first_gid);
        const std::string_view source = tileset.attribute("source").value();
        if (!source.empty()) {
            tiled_external_tileset(r, source, first_gid);
            // What the map's own element holds beside the reference is not written back.
            int32_t held = 0;
            for (pugi::xml_node child = tileset.first_child(); child; child = child.next_sibling()) held++;
            tiled_drop(r, "tile detail of tileset " + tiled_quoted(source),
                       "tile details of tileset " + tiled_quoted(source), held);
        } else {
            tiled_take_tileset(r, tmx_tileset(tileset), source, first_gid);
        }
    }
    for (pugi::xml_node property = root.child("properties").child("property"); property && r->error.empty();
         property = property.next_sibling("property"))
        if (std::string_view(property.attribute("name").value()) == "objects_layer")
            tiled_set_objects_layer(r, tmx_int(r, property, "value", 0));
    // Properties of the map, its layers and objects are nowhere in our record
    // but the two we read (the map's objects_layer, a tile layer's layer);
    // those inside a tileset go with the tileset.
    int32_t properties = 0;
    for (pugi::xpath_node found : root.select_nodes(".//property[not(ancestor::tileset)]")) {
        const std::string_view property = found.node().attribute("name").value();
        const pugi::xml_node owner = found.node().parent().parent();
        properties += !(property == "objects_layer" && owner == root) &&
                      !(property == "layer" && std::string_view(owner.name()) == "layer");
    }
    tiled_drop(r, "property", "properties", properties);
    if (r->error.empty()) tmx_read_layers(r, root, 1);
}

// --- reading: json ---

using json = nlohmann::json;

// The document built as it streams, each event passed on to the library's
// own builder after the limits are checked, so a file that cannot become a
// map stops the parse where it first shows it: nesting past
// MAP_TILED_MAX_DEPTH, a top level that is no object, a "data" array longer
// than a layer, any other array longer than a layer (or, for "objects", than
// MAP_TILED_MAX_OBJECTS), or more values than the largest map holds.
struct json_limited_builder {
    struct open_container {
        bool array;
        bool data;      // a layer's "data": its values are cells
        int64_t limit;  // elements an array may hold
        int64_t count;
    };
    tiled_reader* r;
    nlohmann::detail::json_sax_dom_parser<json> dom;
    std::vector<open_container> open;  // innermost last; never deeper than MAP_TILED_MAX_DEPTH
    bool started = false;
    bool key_data = false, key_objects = false;  // the key just read names the array it opens
    int64_t cells = 0, others = 0;

    json_limited_builder(tiled_reader* reader, json* root) : r(reader), dom(*root, false) {}

    // One value at the current place, counted against its array and the totals.
    bool count(bool opens_object) {
        if (open.empty()) {
            if (started || !opens_object) {
                tiled_fail(r, "not a Tiled map (the top level is not an object)");
                return false;
            }
            started = true;
            return true;
        }
        open_container& parent = open.back();
        if (parent.array && ++parent.count > parent.limit) {
            tiled_fail(r, "an array of more than %lld values, more than a map holds", (long long)parent.limit);
            return false;
        }
        if (parent.data ? ++cells > MAP_TILED_MAX_CELLS : ++others > MAP_TILED_MAX_OTHER_NODES) {
            tiled_fail(r, "more values than the largest map holds");
            return false;
        }
        return true;
    }
    bool scalar() {
        key_data = key_objects = false;
        return count(false);
    }
    bool enter(bool array) {
        bool data = array && key_data, objects = array && key_objects;
        key_data = key_objects = false;
        if (!count(!array)) return false;
        if ((int32_t)open.size() >= MAP_TILED_MAX_DEPTH) {
            tiled_fail(r, "JSON nested deeper than %d levels", MAP_TILED_MAX_DEPTH);
            return false;
        }
        open.push_back(open_container{array, data, objects ? MAP_TILED_MAX_OBJECTS : MAP_MAX_CELLS, 0});
        return true;
    }

    bool null() { return scalar() && dom.null(); }
    bool boolean(bool v) { return scalar() && dom.boolean(v); }
    bool number_integer(json::number_integer_t v) { return scalar() && dom.number_integer(v); }
    bool number_unsigned(json::number_unsigned_t v) { return scalar() && dom.number_unsigned(v); }
    bool number_float(json::number_float_t v, const std::string& text) { return scalar() && dom.number_float(v, text); }
    bool string(std::string& v) { return scalar() && dom.string(v); }
    bool binary(json::binary_t& v) { return scalar() && dom.binary(v); }
    bool start_object(size_t n) { return enter(false) && dom.start_object(n); }
    bool start_array(size_t n) { return enter(true) && dom.start_array(n); }
    bool key(std::string& k) {
        key_data = k == "data";
        key_objects = k == "objects";
        return dom.key(k);
    }
    bool end_object() {
        open.pop_back();
        return dom.end_object();
    }
    bool end_array() {
        open.pop_back();
        return dom.end_array();
    }
    template <class Exception>
    bool parse_error(size_t at, const std::string& token, const Exception& ex) {
        return dom.parse_error(at, token, ex);
    }
};

int64_t json_int(tiled_reader* r, const json& object, const char* name, int64_t fallback) {
    auto it = object.find(name);
    if (it == object.end()) return fallback;
    if (it->is_number_integer()) return it->get<int64_t>();
    if (it->is_number_float()) {
        double value = it->get<double>();
        if (value == std::floor(value) && std::fabs(value) < 9e15) return (int64_t)value;
    }
    tiled_fail(r, "\"%s\" is not a whole number", name);
    return fallback;
}

double json_double(tiled_reader* r, const json& object, const char* name, double fallback) {
    auto it = object.find(name);
    if (it == object.end()) return fallback;
    if (it->is_number()) {
        double value = it->get<double>();
        if (std::isfinite(value)) return value;
    }
    tiled_fail(r, "\"%s\" is not a number", name);
    return fallback;
}

std::string json_string(const json& object, const char* name) {
    auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool json_flag(const json& object, const char* name) {
    auto it = object.find(name);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

bool json_bool(const json& object, const char* name, bool fallback) {
    auto it = object.find(name);
    return it != object.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

int64_t json_layer_property(const json& layer) {
    auto properties = layer.find("properties");
    if (properties == layer.end() || !properties->is_array()) return -1;
    for (const json& property : *properties) {
        if (!property.is_object() || json_string(property, "name") != "layer") continue;
        auto value = property.find("value");
        return value != property.end() && value->is_number_integer() ? value->get<int64_t>() : -1;
    }
    return -1;
}

void json_read_layer(tiled_reader* r, const json& layer) {
    tiled_begin_layer(r, json_string(layer, "name"), json_int(r, layer, "width", r->width),
                      json_int(r, layer, "height", r->height), json_layer_property(layer),
                      tiled_flags(json_bool(layer, "visible", true), json_bool(layer, "locked", false)));
    if (!r->error.empty()) return;
    auto opacity = layer.find("opacity");
    if (opacity != layer.end() && opacity->is_number() && opacity->get<double>() != 1.0)
        tiled_drop(r, "layer opacity", "layer opacities");
    if (layer.contains("chunks")) {
        tiled_fail(r, "layer data in chunks (an infinite map) is not supported");
        return;
    }
    std::string encoding = json_string(layer, "encoding");
    std::string compression = json_string(layer, "compression");
    if (!tiled_check_encoding(r, encoding, compression)) return;
    auto data = layer.find("data");
    if (data == layer.end()) {
        tiled_fail(r, "tile layer without data");
        return;
    }
    if (encoding == "base64") {
        if (!data->is_string()) {
            tiled_fail(r, "base64 layer data is not a string");
            return;
        }
        tiled_base64_layer(r, data->get_ref<const std::string&>(), compression);
    } else {
        if (!data->is_array()) {
            tiled_fail(r, "layer data is not an array");
            return;
        }
        for (const json& value : *data) {
            if (!value.is_number_unsigned() || value.get<uint64_t>() > UINT32_MAX) {
                tiled_fail(r, "layer data holds %.20s, not a tile id", value.dump().c_str());
                return;
            }
            tiled_layer_value(r, (uint32_t)value.get<uint64_t>());
            if (!r->error.empty()) return;
        }
    }
    tiled_end_layer(r);
}

void json_read_objects(tiled_reader* r, const json& group) {
    std::string name = json_string(group, "name");
    if (name != "collision" && name != "objects") {
        tiled_note(r, "object group \"%.40s\" ignored; only \"collision\" and \"objects\" are read", name.c_str());
        auto objects = group.find("objects");
        const int32_t count = objects != group.end() && objects->is_array() ? (int32_t)objects->size() : 0;
        tiled_drop(r, "object in group " + tiled_quoted(name), "objects in group " + tiled_quoted(name), count);
        if (!count) tiled_drop(r, "empty object group", "empty object groups");
        return;
    }
    auto objects = group.find("objects");
    if (objects == group.end()) return;
    if (!objects->is_array()) {
        tiled_fail(r, "\"objects\" is not an array");
        return;
    }
    if (name == "objects") {
        for (const json& object : *objects) {
            if (!object.is_object()) {
                tiled_fail(r, "an object is not an object");
                return;
            }
            std::string type = json_string(object, "type");
            if (type.empty()) type = json_string(object, "class");
            long long id = (long long)json_int(r, object, "id", 0);
            double x = json_double(r, object, "x", 0), y = json_double(r, object, "y", 0);
            double width = json_double(r, object, "width", 0), height = json_double(r, object, "height", 0);
            if (!r->error.empty()) return;
            tiled_add_object(r, type, id, x, y, width, height);
            if (!r->error.empty()) return;
        }
        return;
    }
    for (const json& object : *objects) {
        if (!object.is_object()) {
            tiled_fail(r, "a collision object is not an object");
            return;
        }
        long long id = (long long)json_int(r, object, "id", 0);
        if (json_flag(object, "ellipse") || json_flag(object, "point") || object.contains("polygon") ||
            object.contains("polyline") || object.contains("text") || object.contains("gid")) {
            tiled_fail(r, "collision object %lld is not a rectangle", id);
            return;
        }
        if (json_double(r, object, "rotation", 0) != 0) {
            tiled_fail(r, "collision object %lld is rotated", id);
            return;
        }
        double x = json_double(r, object, "x", 0), y = json_double(r, object, "y", 0);
        double width = json_double(r, object, "width", 0), height = json_double(r, object, "height", 0);
        if (!r->error.empty()) return;
        tiled_add_rect(r, x, y, width, height);
        if (!r->error.empty()) return;
    }
}

void json_read_layers(tiled_reader* r, const json& parent) {
    auto layers = parent.find("layers");
    if (layers == parent.end()) return;
    if (!layers->is_array()) {
        tiled_fail(r, "\"layers\" is not an array");
        return;
    }
    for (const json& layer : *layers) {
        if (!r->error.empty()) return;
        if (!layer.is_object()) {
            tiled_fail(r, "a layer is not an object");
            return;
        }
        std::string type = json_string(layer, "type");
        if (type == "tilelayer")
            json_read_layer(r, layer);
        else if (type == "objectgroup")
            json_read_objects(r, layer);
        else if (type == "group")
            json_read_layers(r, layer);
        else {
            tiled_note(r, "%.20s layer \"%.40s\" ignored", type.c_str(), json_string(layer, "name").c_str());
            tiled_drop(r, type == "imagelayer" ? "image layer" : "layer of type " + tiled_quoted(type),
                       type == "imagelayer" ? "image layers" : "layers of type " + tiled_quoted(type));
        }
    }
}

// Properties the map record does not keep, on the map and every layer and
// object under it: all but the map's objects_layer and a tile layer's layer.
// The nesting is bounded by the parser's own depth limit. True when any.
void json_count_properties(const json& node, int32_t* count) {
    auto properties = node.find("properties");
    const bool tile_layer = json_string(node, "type") == "tilelayer";
    if (properties != node.end() && properties->is_array())
        for (const json& property : *properties)
            *count += !(tile_layer && property.is_object() && json_string(property, "name") == "layer");
    for (const char* list : {"layers", "objects"}) {
        auto children = node.find(list);
        if (children == node.end() || !children->is_array()) continue;
        for (const json& child : *children)
            if (child.is_object()) json_count_properties(child, count);
    }
}

bool properties_of_map(const json& root, int32_t* count) {
    json_count_properties(root, count);
    auto properties = root.find("properties");
    if (properties != root.end() && properties->is_array())
        for (const json& property : *properties)
            if (property.is_object() && json_string(property, "name") == "objects_layer") (*count)--;
    return *count > 0;
}

void json_read(tiled_reader* r, const char* data, size_t len) {
    json root;
    json_limited_builder builder(r, &root);
    if (!json::sax_parse(data, data + len, &builder) || !r->error.empty()) {
        tiled_fail(r, "not valid JSON");
        return;
    }
    if (!root.is_object()) {
        tiled_fail(r, "not a Tiled map (the top level is not an object)");
        return;
    }
    std::string type = json_string(root, "type");
    if (!type.empty() && type != "map") {
        tiled_fail(r, "not a Tiled map (type \"%.20s\")", type.c_str());
        return;
    }
    std::string orientation = json_string(root, "orientation");
    if (!orientation.empty() && orientation != "orthogonal") {
        tiled_fail(r, "%.20s maps are not supported, only orthogonal ones", orientation.c_str());
        return;
    }
    if (json_flag(root, "infinite")) {
        tiled_fail(r, "infinite maps are not supported; give the map a fixed size");
        return;
    }
    if (!root.contains("width") || !root.contains("height")) {
        tiled_fail(r, "no map size");
        return;
    }
    tiled_set_size(r, json_int(r, root, "width", -1), json_int(r, root, "height", -1));
    tiled_set_tile_size(r, json_double(r, root, "tilewidth", MAP_TILED_TILE_PIXELS),
                        json_double(r, root, "tileheight", MAP_TILED_TILE_PIXELS));
    auto tilesets = root.find("tilesets");
    if (tilesets != root.end() && tilesets->is_array())
        for (const json& tileset : *tilesets)
            if (tileset.is_object() && r->error.empty()) {
                const int64_t first_gid = json_int(r, tileset, "firstgid", 1);
                tiled_add_tileset(r, first_gid);
                const std::string source = json_string(tileset, "source");
                if (!source.empty())
                    tiled_external_tileset(r, source, first_gid);
                else
                    tiled_take_tileset(r, json_tileset(tileset), source, first_gid);
            }
    auto properties = root.find("properties");
    if (properties != root.end() && properties->is_array())
        for (const json& property : *properties)
            if (property.is_object() && r->error.empty() && json_string(property, "name") == "objects_layer")
                tiled_set_objects_layer(r, json_int(r, property, "value", 0));
    int32_t unkept_properties = 0;
    if (properties_of_map(root, &unkept_properties)) tiled_drop(r, "property", "properties", unkept_properties);
    if (r->error.empty()) json_read_layers(r, root);
}

}  // namespace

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

// --- writing ---

namespace {

constexpr const char* MAP_TILED_SHEET_ASSET = "textures/terrain.png";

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

std::string xml_escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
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

void tiled_append_gid(std::string* out, int32_t value) {
    char text[16];
    auto [end, ec] = std::to_chars(text, text + sizeof text, tiled_gid_of(value));
    (void)ec;
    out->append(text, end);
}

// --- writing: wang sets ---

// The terrains a written map's tilesets carry as wang sets: the map's own,
// else, for a map drawn with the terrain sheet, the shipped sheet's (so
// Tiled's terrain brush paints our sheet as ours does). False, and nothing
// written, when there are none.
bool tiled_export_terrains(const map* m, terrain_set* out) {
    *out = {};
    if (m->terrains) {
        strview view;
        to_strview(&view, m->terrains);
        if (terrain_set_parse(out, &view, "the map's terrains")) return true;
    }
    return m->sheet_count == 0 && terrain_set_load_quiet(out, assets_path(TERRAIN_SHEET_PATH)) &&
           out->terrain_count > 0;
}

const char* tiled_wang_type(const terrain_set* set) {
    return set->corners && set->edges ? "mixed" : set->edges ? "edge" : "corner";
}

// A colour each terrain, for Tiled's display only.
std::string tiled_wang_colour_of(int32_t terrain) {
    static const char* const palette[] = {"#3d9b35", "#8a5a2b", "#e0c878", "#2f6fd0",
                                          "#9a9a9a", "#17347a", "#c04040", "#a040c0"};
    return palette[(terrain - 1) % 8];
}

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

// Whether any of the terrains' tiles is in the range: a tileset showing none
// of them gets no wang set. The terrain sheet's always does.
bool tiled_wang_range_used(const terrain_set* set, const tiled_wang_range& range) {
    if (range.sheet < 0) return true;
    for (int32_t i = 0; i < set->tile_count; i++)
        if (range.holds(set->tiles[i].value)) return true;
    return false;
}

// A colour's own tile in the range's tileset, -1 where it is in another.
int64_t tiled_wang_colour_tile(const terrain_set* set, int32_t terrain, const tiled_wang_range& range) {
    return range.holds(set->terrains[terrain].base) ? set->terrains[terrain].base - range.first : -1;
}

std::string tmx_wang_sets(const terrain_set* set, const tiled_wang_range& range) {
    if (!set || !tiled_wang_range_used(set, range)) return "";
    std::string out =
        "  <wangsets>\n   <wangset name=\"terrains\" type=\"" + std::string(tiled_wang_type(set)) + "\" tile=\"-1\">\n";
    for (int32_t t = 1; t <= set->terrain_count; t++)
        out += "    <wangcolor name=\"" + xml_escape(set->terrains[t].name) + "\" color=\"" + tiled_wang_colour_of(t) +
               "\" tile=\"" + std::to_string(tiled_wang_colour_tile(set, t, range)) + "\" probability=\"1\"/>\n";
    tiled_each_wang_tile(set, range, [&](int64_t id, const int64_t wangid[8]) {
        out += "    <wangtile tileid=\"" + std::to_string(id) + "\" wangid=\"";
        for (int32_t k = 0; k < 8; k++) out += (k ? "," : "") + std::to_string(wangid[k]);
        out += "\"/>\n";
    });
    out += "   </wangset>\n  </wangsets>\n";
    return out;
}

// Into the JSON tileset, when the range shows any of the terrains.
void json_wang_sets(const terrain_set* set, const tiled_wang_range& range, json* tileset) {
    if (!set || !tiled_wang_range_used(set, range)) return;
    json colours = json::array(), tiles = json::array();
    for (int32_t t = 1; t <= set->terrain_count; t++)
        colours.push_back({{"name", set->terrains[t].name},
                           {"color", tiled_wang_colour_of(t)},
                           {"tile", tiled_wang_colour_tile(set, t, range)},
                           {"probability", 1}});
    tiled_each_wang_tile(set, range, [&](int64_t id, const int64_t wangid[8]) {
        tiles.push_back({{"tileid", id}, {"wangid", std::vector<int64_t>(wangid, wangid + 8)}});
    });
    (*tileset)["wangsets"] = json::array({{{"name", "terrains"},
                                           {"type", tiled_wang_type(set)},
                                           {"tile", -1},
                                           {"colors", std::move(colours)},
                                           {"wangtiles", std::move(tiles)}}});
}

std::string tmx_write(const map* m, const std::string& image, const char* path, const terrain_set* terrains) {
    std::string out;
    int32_t layer_id = 1, object_id = 1;
    size_t cells = (size_t)m->width * (size_t)m->height;
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    std::string body;
    for (int32_t layer = 0; layer < MAP_LAYERS; layer++) {
        if (!tiled_layer_written(m, layer)) continue;
        const uint32_t flags = m->layers[layer].flags;
        body += " <layer id=\"" + std::to_string(layer_id++) + "\" name=\"" + xml_escape(tiled_layer_name(m, layer)) +
                "\" width=\"" + std::to_string(m->width) + "\" height=\"" + std::to_string(m->height) + "\"" +
                (flags & MAP_LAYER_HIDDEN ? " visible=\"0\"" : "") + (flags & MAP_LAYER_LOCKED ? " locked=\"1\"" : "") +
                ">\n";
        // A name of the map maker's no longer says the index: the property does.
        if (m->layers[layer].name[0])
            body += "  <properties>\n   <property name=\"layer\" type=\"int\" value=\"" + std::to_string(layer) +
                    "\"/>\n  </properties>\n";
        body += "  <data encoding=\"csv\">\n";
        const int32_t* tiles = m->tiles + layer * cells;
        for (int32_t y = 0; y < m->height; y++) {
            for (int32_t x = 0; x < m->width; x++) {
                tiled_append_gid(&body, tiles[(size_t)y * m->width + x]);
                if (x + 1 < m->width || y + 1 < m->height) body += ',';
            }
            body += '\n';
        }
        body += "</data>\n </layer>\n";
    }
    if (m->collisions) {
        body += " <objectgroup id=\"" + std::to_string(layer_id++) + "\" name=\"collision\">\n";
        for (const map_collision* rect = m->collisions; rect; rect = rect->next) {
            double x = ((double)rect->pos.x - rect->half_size.x) * m->tile_width;
            double y = ((double)rect->pos.y - rect->half_size.y) * m->tile_height;
            double w = (double)rect->half_size.x * 2 * m->tile_width;
            double h = (double)rect->half_size.y * 2 * m->tile_height;
            body += "  <object id=\"" + std::to_string(object_id++) + "\" x=\"" + tiled_number(x) + "\" y=\"" +
                    tiled_number(y) + "\" width=\"" + tiled_number(w) + "\" height=\"" + tiled_number(h) + "\"/>\n";
        }
        body += " </objectgroup>\n";
    }
    if (m->object_count) {
        body += " <objectgroup id=\"" + std::to_string(layer_id++) + "\" name=\"objects\">\n";
        for (int32_t i = 0; i < m->object_count; i++) {
            const map_object& object = m->objects[i];
            const char* kind = map_object_kind_name(object.kind);
            if (!kind) continue;
            body += "  <object id=\"" + std::to_string(object_id++) + "\" type=\"" + kind + "\" x=\"" +
                    tiled_number((double)object.pos.x * m->tile_width) + "\" y=\"" +
                    tiled_number((double)object.pos.y * m->tile_height) + "\">\n   <point/>\n  </object>\n";
        }
        body += " </objectgroup>\n";
    }
    out +=
        "<map version=\"1.8\" tiledversion=\"1.8.2\" orientation=\"orthogonal\" renderorder=\"right-down\" width=\"" +
        std::to_string(m->width) + "\" height=\"" + std::to_string(m->height) + "\" tilewidth=\"" +
        std::to_string(m->tile_width) + "\" tileheight=\"" + std::to_string(m->tile_height) +
        "\" infinite=\"0\" nextlayerid=\"" + std::to_string(layer_id) + "\" nextobjectid=\"" +
        std::to_string(object_id) + "\">\n";
    if (m->objects_layer != MAP_OBJECTS_LAYER_TOP)
        out += " <properties>\n  <property name=\"objects_layer\" type=\"int\" value=\"" +
               std::to_string(m->objects_layer) + "\"/>\n </properties>\n";
    if (m->sheet_count == 0)
        out += " <tileset firstgid=\"1\" name=\"terrain\" tilewidth=\"16\" tileheight=\"16\" tilecount=\"" +
               std::to_string(MAP_TILED_SHEET_TILES) + "\" columns=\"" + std::to_string(MAP_TILED_SHEET_COLUMNS) +
               "\">\n  <image source=\"" + xml_escape(image) + "\" width=\"256\" height=\"256\"/>\n" +
               tmx_wang_sets(terrains, {m, -1, 1}) + " </tileset>\n";
    for (int32_t i = 0; i < m->sheet_count; i++) {
        const map_sheet& sheet = m->sheets[i];
        const std::string first = std::to_string(sheet.first);
        if (sheet.source[0]) {
            out += " <tileset firstgid=\"" + first + "\" source=\"" + xml_escape(tiled_path_from(path, sheet.source)) +
                   "\"/>\n";
            continue;
        }
        out += " <tileset firstgid=\"" + first + "\" name=\"" + xml_escape(tiled_sheet_name(sheet)) +
               "\" tilewidth=\"" + std::to_string(sheet.tile_width) + "\" tileheight=\"" +
               std::to_string(sheet.tile_height) + "\"" +
               (sheet.spacing ? " spacing=\"" + std::to_string(sheet.spacing) + "\"" : std::string()) +
               (sheet.margin ? " margin=\"" + std::to_string(sheet.margin) + "\"" : std::string()) + " tilecount=\"" +
               std::to_string(sheet.tile_count) + "\" columns=\"" + std::to_string(sheet.columns) + "\">\n" +
               (sheet.offset_x || sheet.offset_y ? "  <tileoffset x=\"" + std::to_string(sheet.offset_x) + "\" y=\"" +
                                                       std::to_string(sheet.offset_y) + "\"/>\n"
                                                 : std::string()) +
               "  <image source=\"" + xml_escape(tiled_path_from(path, sheet.image)) + "\"" +
               (sheet.key != MAP_SHEET_NO_KEY ? " trans=\"" + tiled_key(sheet.key) + "\"" : std::string()) +
               " width=\"" + std::to_string(sheet.image_width) + "\" height=\"" + std::to_string(sheet.image_height) +
               "\"/>\n" + tmx_wang_sets(terrains, {m, i, sheet.first}) + " </tileset>\n";
    }
    out += body;
    out += "</map>\n";
    return out;
}

std::string json_write(const map* m, const std::string& image, const char* path, const terrain_set* terrains) {
    json root;
    int32_t layer_id = 1, object_id = 1;
    size_t cells = (size_t)m->width * (size_t)m->height;
    json layers = json::array();
    for (int32_t layer = 0; layer < MAP_LAYERS; layer++) {
        if (!tiled_layer_written(m, layer)) continue;
        const int32_t* tiles = m->tiles + layer * cells;
        json data = json::array();
        for (size_t i = 0; i < cells; i++) data.push_back(tiled_gid_of(tiles[i]));
        const uint32_t flags = m->layers[layer].flags;
        json out = {{"type", "tilelayer"},
                    {"id", layer_id++},
                    {"name", tiled_layer_name(m, layer)},
                    {"width", m->width},
                    {"height", m->height},
                    {"x", 0},
                    {"y", 0},
                    {"opacity", 1},
                    {"visible", (flags & MAP_LAYER_HIDDEN) == 0},
                    {"data", std::move(data)}};
        if (flags & MAP_LAYER_LOCKED) out["locked"] = true;
        if (m->layers[layer].name[0])
            out["properties"] = json::array({{{"name", "layer"}, {"type", "int"}, {"value", layer}}});
        layers.push_back(std::move(out));
    }
    if (m->collisions) {
        json objects = json::array();
        for (const map_collision* rect = m->collisions; rect; rect = rect->next) {
            double x = ((double)rect->pos.x - rect->half_size.x) * m->tile_width;
            double y = ((double)rect->pos.y - rect->half_size.y) * m->tile_height;
            double w = (double)rect->half_size.x * 2 * m->tile_width;
            double h = (double)rect->half_size.y * 2 * m->tile_height;
            objects.push_back({{"id", object_id++},
                               {"name", ""},
                               {"type", ""},
                               {"x", x},
                               {"y", y},
                               {"width", w},
                               {"height", h},
                               {"rotation", 0},
                               {"visible", true}});
        }
        layers.push_back({{"type", "objectgroup"},
                          {"id", layer_id++},
                          {"name", "collision"},
                          {"draworder", "topdown"},
                          {"x", 0},
                          {"y", 0},
                          {"opacity", 1},
                          {"visible", true},
                          {"objects", std::move(objects)}});
    }
    if (m->object_count) {
        json objects = json::array();
        for (int32_t i = 0; i < m->object_count; i++) {
            const map_object& object = m->objects[i];
            const char* kind = map_object_kind_name(object.kind);
            if (!kind) continue;
            objects.push_back({{"id", object_id++},
                               {"name", ""},
                               {"type", kind},
                               {"point", true},
                               {"x", (double)object.pos.x * m->tile_width},
                               {"y", (double)object.pos.y * m->tile_height},
                               {"width", 0},
                               {"height", 0},
                               {"rotation", 0},
                               {"visible", true}});
        }
        layers.push_back({{"type", "objectgroup"},
                          {"id", layer_id++},
                          {"name", "objects"},
                          {"draworder", "topdown"},
                          {"x", 0},
                          {"y", 0},
                          {"opacity", 1},
                          {"visible", true},
                          {"objects", std::move(objects)}});
    }
    if (m->objects_layer != MAP_OBJECTS_LAYER_TOP)
        root["properties"] = json::array({{{"name", "objects_layer"}, {"type", "int"}, {"value", m->objects_layer}}});
    root["type"] = "map";
    root["version"] = "1.8";
    root["tiledversion"] = "1.8.2";
    root["orientation"] = "orthogonal";
    root["renderorder"] = "right-down";
    root["width"] = m->width;
    root["height"] = m->height;
    root["tilewidth"] = m->tile_width;
    root["tileheight"] = m->tile_height;
    root["infinite"] = false;
    root["compressionlevel"] = -1;
    root["nextlayerid"] = layer_id;
    root["nextobjectid"] = object_id;
    root["layers"] = std::move(layers);
    json tilesets = json::array();
    for (int32_t i = 0; i < m->sheet_count; i++) {
        const map_sheet& sheet = m->sheets[i];
        if (sheet.source[0]) {
            tilesets.push_back({{"firstgid", sheet.first}, {"source", tiled_path_from(path, sheet.source)}});
            continue;
        }
        json set = {{"firstgid", sheet.first},
                    {"name", tiled_sheet_name(sheet)},
                    {"image", tiled_path_from(path, sheet.image)},
                    {"imagewidth", sheet.image_width},
                    {"imageheight", sheet.image_height},
                    {"tilewidth", sheet.tile_width},
                    {"tileheight", sheet.tile_height},
                    {"tilecount", sheet.tile_count},
                    {"columns", sheet.columns},
                    {"margin", sheet.margin},
                    {"spacing", sheet.spacing}};
        if (sheet.key != MAP_SHEET_NO_KEY) set["transparentcolor"] = "#" + tiled_key(sheet.key);
        if (sheet.offset_x || sheet.offset_y) set["tileoffset"] = {{"x", sheet.offset_x}, {"y", sheet.offset_y}};
        json_wang_sets(terrains, {m, i, sheet.first}, &set);
        tilesets.push_back(std::move(set));
    }
    if (m->sheet_count)
        root["tilesets"] = std::move(tilesets);
    else
        root["tilesets"] = json::array({{{"firstgid", 1},
                                         {"name", "terrain"},
                                         {"image", image},
                                         {"imagewidth", 256},
                                         {"imageheight", 256},
                                         {"tilewidth", 16},
                                         {"tileheight", 16},
                                         {"tilecount", MAP_TILED_SHEET_TILES},
                                         {"columns", MAP_TILED_SHEET_COLUMNS},
                                         {"margin", 0},
                                         {"spacing", 0}}});
    if (!m->sheet_count) json_wang_sets(terrains, {m, -1, 1}, &root["tilesets"][0]);
    return root.dump(1) + "\n";
}

}  // namespace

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
