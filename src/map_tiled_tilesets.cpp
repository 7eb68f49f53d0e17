// Tilesets and their wang sets, whichever format names them: a tileset as
// one of the map's sheets (embedded, or a .tsx or JSON file beside the map),
// the wang sets as the map's terrains on the way in, and the terrains a
// written map's tilesets carry on the way out.
#include "assets.hpp"
#include "map_tiled_internal.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tiled_internal {

namespace {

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

// A tileset file (.tsx, or Tiled's JSON form) is read whole, so it is held to
// a size no real one nears: even a tileset of thousands of tiles with
// properties and collision shapes is a few hundred kilobytes.
constexpr int64_t MAP_TILED_MAX_TILESET_BYTES = 8ll << 20;

// Whether our own writer made this tileset: embedded, "terrain", our 16 x 16
// sheet's image. Such a file has no sheets of its own: it draws with ours.
bool tiled_is_our_terrain(const tiled_tileset& set, std::string_view source, int64_t first_gid) {
    const std::string image =
        set.image.substr(set.image.rfind('/') == std::string::npos ? 0 : set.image.rfind('/') + 1);
    return source.empty() && set.name == "terrain" && image == "terrain.png" && set.tile_width == 16 &&
           set.tile_height == 16 && set.margin == 0 && set.spacing == 0 && set.trans.empty() && first_gid == 1;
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

}  // namespace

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

// A tileset file's text: XML for .tsx (and .xml), Tiled's JSON otherwise.
bool tiled_parse_tileset_text(const char* data, size_t len, const char* path, tiled_tileset* set, char* problem,
                              size_t problem_size) {
    const std::string_view name(path);
    const bool xml = name.ends_with(".tsx") || name.ends_with(".xml") || name.ends_with(".TSX");
    return xml ? tmx_parse_tileset(data, len, path, set, problem, problem_size)
               : json_parse_tileset(data, len, path, set, problem, problem_size);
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

}  // namespace tiled_internal
