// Tiled's JSON form (.tmj, .json, through nlohmann-json): maps read and
// written, and tilesets, embedded or in files of their own. The document is
// built through a streaming builder that checks the limits as it goes.
#include "map_tiled_internal.hpp"
#include "util.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

namespace tiled_internal {

using json = nlohmann::json;

namespace {

// The tileset's "wangsets" as Tiled 1.5 and later write them.
std::vector<tiled_wang_set_text> json_wang_sets_of(const nlohmann::json& tileset) {
    // A missing list, or one that is no array, gives an empty result. No fault found in here
    // refuses the map: odd entries are skipped or marked.
    std::vector<tiled_wang_set_text> sets;
    auto list = tileset.find("wangsets");
    if (list == tileset.end() || !list->is_array()) return sets;
    // A value of the wrong type reads as "", the same as a missing one.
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
        // Without "type" or "colors" the set cannot be read the new way. It stays in the list with
        // old_form set and no colours or tiles, so whoever takes the sets can still tell that one
        // was there.
        set.old_form = !node.contains("type") || colours == node.end();
        if (set.old_form) continue;
        if (colours->is_array())
            for (const nlohmann::json& colour : *colours) {
                if (!colour.is_object()) continue;
                // A colour without a whole-number tile gets -1, as tile id 0 is a real tile.
                // Entries that are not objects are skipped, so the numbers of the colours after
                // them move down by one.
                auto tile = colour.find("tile");
                set.colours.emplace_back(text(colour, "name"),
                                         tile != colour.end() && tile->is_number_integer() ? tile->get<int64_t>() : -1);
            }
        auto tiles = node.find("wangtiles");
        if (tiles == node.end() || !tiles->is_array()) continue;
        for (const nlohmann::json& tile : *tiles) {
            // Starts as a bad tile: id -1, no places, ok false. It only becomes good once the id
            // and the eight places have been checked.
            tiled_wang_set_text::tile read{-1, {}, false};
            // find works on objects only, so for anything else the end iterator stands in and the
            // checks below see nothing found.
            auto id = tile.is_object() ? tile.find("tileid") : tile.end();
            auto places = tile.is_object() ? tile.find("wangid") : tile.end();
            read.ok = tile.is_object() && id != tile.end() && id->is_number_integer() && places != tile.end() &&
                      places->is_array() && places->size() == 8;
            // Stops at the first place that is not a whole number. With [0, 1, "x", ...] places 0
            // and 1 are filled, ok turns false and the id stays -1, so wangid means something only
            // where ok is true.
            for (int32_t k = 0; read.ok && k < 8; k++) {
                read.ok = (*places)[(size_t)k].is_number_integer();
                if (read.ok) read.wangid[k] = (*places)[(size_t)k].get<int64_t>();
            }
            if (read.ok) read.id = id->get<int64_t>();
            // Bad tiles are kept too, with ok false, so that the reader of the set can count or
            // report them.
            set.tiles.push_back(read);
        }
    }
    return sets;
}

// Reads one tileset object, whether embedded in a map or the root of its own file. Nothing is
// refused here: a missing or wrongly typed field becomes "" or 0, and judging the values is left
// to the caller.
tiled_tileset json_tileset(const nlohmann::json& object) {
    tiled_tileset set;
    auto text = [&](const char* key) {
        auto it = object.find(key);
        return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    // A fraction, or a float such as 16.0, also gives 0 here, unlike json_int, which takes whole
    // floats and refuses the rest.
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
    // One tile with an image of its own is enough to make a collection, but only when the tileset
    // has no image itself.
    if (set.image.empty() && tiles != object.end() && tiles->is_array())
        for (const nlohmann::json& tile : *tiles)
            set.collection = set.collection || (tile.is_object() && tile.contains("image"));
    auto offset = object.find("tileoffset");
    if (offset != object.end() && offset->is_object())
        for (const char* axis : {"x", "y"}) {
            // An axis that is missing or not a whole number keeps its 0, independently of the
            // other.
            auto it = offset->find(axis);
            if (it != offset->end() && it->is_number_integer())
                (axis[0] == 'x' ? set.offset_x : set.offset_y) = it->get<int64_t>();
        }
    // Adds up the lengths of the lists: three tile entries and two properties give 5. A list in
    // another form than an array adds nothing.
    for (const char* key : {"tiles", "terrains", "properties"}) {
        auto it = object.find(key);
        if (it != object.end() && it->is_array()) set.details += (int32_t)it->size();
    }
    set.wang_sets = json_wang_sets_of(object);
    return set;
}

// Deepest nesting of a JSON text's arrays and objects, strings stepped over;
// checked before the library parses it, whose tree is freed recursively.
int64_t tiled_json_depth(const char* data, size_t len) {
    // For {"a":[[1]]} the depth goes 1, 2, 3 and the answer is 3. Only nesting is measured;
    // whether brackets match is left to the parser.
    int64_t depth = 0, deepest = 0;
    bool in_string = false;
    for (size_t i = 0; i < len; i++) {
        const char c = data[i];
        if (in_string) {
            // The character after a backslash is skipped whatever it is, so an escaped quote does
            // not end the string and brackets after it are still text.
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

// The document built as it streams, each event passed on to the library's
// own builder after the limits are checked, so a file that cannot become a
// map stops the parse where it first shows it: nesting past
// MAP_TILED_MAX_DEPTH, a top level that is no object, a "data" array longer
// than a layer, any other array longer than a layer (or, for "objects", than
// MAP_TILED_MAX_OBJECTS), or more values than the largest map holds.
struct json_limited_builder {
    // One array or object that has begun and not ended. enter pushes it and end_array or
    // end_object pops it, in step with the library builder's own nesting.
    struct open_container {
        bool array;
        bool data;      // a layer's "data": its values are cells
        // Set for objects as well, but count() compares it for arrays only.
        int64_t limit;  // elements an array may hold
        int64_t count;
    };
    tiled_reader* r;
    nlohmann::detail::json_sax_dom_parser<json> dom;
    std::vector<open_container> open;  // innermost last; never deeper than MAP_TILED_MAX_DEPTH
    // Stays true after the top-level object closes, so a second value at the top level is refused
    // too.
    bool started = false;
    bool key_data = false, key_objects = false;  // the key just read names the array it opens
    // Totals over the whole document, not per array, so many arrays that are each within their
    // limit still add up to a refusal.
    int64_t cells = 0, others = 0;

    // The false turns the library's exceptions off: a syntax error comes back as a false result.
    // The builder writes straight into root, which must outlive it.
    json_limited_builder(tiled_reader* reader, json* root) : r(reader), dom(*root, false) {}

    // One value at the current place, counted against its array and the totals.
    bool count(bool opens_object) {
        // With nothing open this is the top-level value. It must be an object, must be the first,
        // and counts towards no total.
        if (open.empty()) {
            if (started || !opens_object) {
                tiled_fail(r, "not a Tiled map (the top level is not an object)");
                return false;
            }
            started = true;
            return true;
        }
        open_container& parent = open.back();
        // The && keeps objects from being counted here, as their members have no limit of their
        // own. The element that reaches the limit exactly is still accepted; the next one is
        // refused.
        if (parent.array && ++parent.count > parent.limit) {
            tiled_fail(r, "an array of more than %lld values, more than a map holds", (long long)parent.limit);
            return false;
        }
        // Exactly one total goes up per value: cells inside a "data" array, others everywhere
        // else. The "data" array itself is a value of its layer, so it adds one to others and its
        // elements go to cells.
        if (parent.data ? ++cells > MAP_TILED_MAX_CELLS : ++others > MAP_TILED_MAX_OTHER_NODES) {
            tiled_fail(r, "more values than the largest map holds");
            return false;
        }
        return true;
    }
    // A value that opens nothing. It also uses up the key before it, so "data" holding a base64
    // string marks no later array.
    bool scalar() {
        key_data = key_objects = false;
        return count(false);
    }
    // Checks an array or object before it is built: it is counted as a value of its parent first,
    // then its depth is checked, then it becomes the innermost open one.
    bool enter(bool array) {
        // The key's marks are copied and then cleared, because they belong to this one array. Left
        // set, an array nested directly inside "data" would be taken for layer data as well.
        bool data = array && key_data, objects = array && key_objects;
        key_data = key_objects = false;
        if (!count(!array)) return false;
        // Tested before the push: with 64 open, the 65th level is refused, so exactly
        // MAP_TILED_MAX_DEPTH levels are allowed.
        if ((int32_t)open.size() >= MAP_TILED_MAX_DEPTH) {
            tiled_fail(r, "JSON nested deeper than %d levels", MAP_TILED_MAX_DEPTH);
            return false;
        }
        open.push_back(open_container{array, data, objects ? MAP_TILED_MAX_OBJECTS : MAP_MAX_CELLS, 0});
        return true;
    }

    // In the handlers below, the check comes first and && skips the library's builder when it
    // fails. The false then makes the parser stop at once, with the reason already in the reader's
    // error.
    bool null() { return scalar() && dom.null(); }
    bool boolean(bool v) { return scalar() && dom.boolean(v); }
    bool number_integer(json::number_integer_t v) { return scalar() && dom.number_integer(v); }
    bool number_unsigned(json::number_unsigned_t v) { return scalar() && dom.number_unsigned(v); }
    bool number_float(json::number_float_t v, const std::string& text) { return scalar() && dom.number_float(v, text); }
    bool string(std::string& v) { return scalar() && dom.string(v); }
    bool binary(json::binary_t& v) { return scalar() && dom.binary(v); }
    bool start_object(size_t n) { return enter(false) && dom.start_object(n); }
    bool start_array(size_t n) { return enter(true) && dom.start_array(n); }
    // Keys are not counted, only the values after them. Both marks are set anew for each key, so a
    // mark from an earlier key does not linger.
    bool key(std::string& k) {
        key_data = k == "data";
        key_objects = k == "objects";
        return dom.key(k);
    }
    // The parser ends only what it has started, and a failed enter stops the parse, so there is an
    // entry to pop here and in end_array.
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

// A missing member gives the fallback; one that is present but not whole refuses the map and gives
// the fallback too. Callers must therefore look at r->error before they trust the number.
int64_t json_int(tiled_reader* r, const json& object, const char* name, int64_t fallback) {
    auto it = object.find(name);
    if (it == object.end()) return fallback;
    if (it->is_number_integer()) return it->get<int64_t>();
    if (it->is_number_float()) {
        double value = it->get<double>();
        // 16.0 is taken as 16 while 16.5 is refused. The bound lies just under 2^53 (about
        // 9.007e15), up to which a double holds whole numbers exactly.
        if (value == std::floor(value) && std::fabs(value) < 9e15) return (int64_t)value;
    }
    tiled_fail(r, "\"%s\" is not a whole number", name);
    return fallback;
}

// Works like json_int, with the fallback for a missing member and a refusal for a wrong one, but
// takes whole numbers and fractions alike.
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

// Does not refuse: a member of another type reads as "". Callers that must tell missing from wrong
// have to look for themselves.
std::string json_string(const json& object, const char* name) {
    auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// True only for a real true: a missing member, 1 or "true" all count as false.
bool json_flag(const json& object, const char* name) {
    auto it = object.find(name);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

// Like json_flag, but with a chosen answer for a missing or wrongly typed member, for members such
// as "visible" that are on by default.
bool json_bool(const json& object, const char* name, bool fallback) {
    auto it = object.find(name);
    return it != object.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// The target layer our writer stores as a property, or -1 when there is none. The first property
// named "layer" decides, even when its value is unusable.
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

// Reads one tile layer in a fixed order: begin, cells, end. tiled_layer_value appends to the last
// entry of r->layers, so the layer must have begun before its first cell. A missing size means the
// map's own.
void json_read_layer(tiled_reader* r, const json& layer) {
    tiled_begin_layer(r, json_string(layer, "name"), json_int(r, layer, "width", r->width),
                      json_int(r, layer, "height", r->height), json_layer_property(layer),
                      tiled_flags(json_bool(layer, "visible", true), json_bool(layer, "locked", false)));
    if (!r->error.empty()) return;
    // A missing opacity counts as 1. Any other value is recorded as something a save would lose,
    // and the layer is still read.
    auto opacity = layer.find("opacity");
    if (opacity != layer.end() && opacity->is_number() && opacity->get<double>() != 1.0)
        tiled_drop(r, "layer opacity", "layer opacities");
    if (layer.contains("chunks")) {
        tiled_fail(r, "layer data in chunks (an infinite map) is not supported");
        return;
    }
    // Plain arrays usually come without an encoding, so "" has to pass the check below as well.
    std::string encoding = json_string(layer, "encoding");
    std::string compression = json_string(layer, "compression");
    if (!tiled_check_encoding(r, encoding, compression)) return;
    auto data = layer.find("data");
    if (data == layer.end()) {
        tiled_fail(r, "tile layer without data");
        return;
    }
    // Base64 comes as one string and the other accepted encodings as an array of numbers, so the
    // type of "data" is checked separately on each path.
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
            // The parser stores non-negative whole numbers as unsigned, so this refuses negatives
            // and fractions. The full 32 bits are needed because Tiled keeps flip flags in the top
            // ones: 2147483649 is tile 1 flipped horizontally.
            if (!value.is_number_unsigned() || value.get<uint64_t>() > UINT32_MAX) {
                tiled_fail(r, "layer data holds %.20s, not a tile id", value.dump().c_str());
                return;
            }
            tiled_layer_value(r, (uint32_t)value.get<uint64_t>());
            // Stops at the first bad cell, be it one too many or a gid below the first tileset.
            if (!r->error.empty()) return;
        }
    }
    // Catches a layer that came out too short. If decoding has already failed, that earlier reason
    // stands, since tiled_fail keeps the first.
    tiled_end_layer(r);
}

// The group's name decides what its objects are. Other names do not refuse the map: they give a
// note and are counted as lost.
void json_read_objects(tiled_reader* r, const json& group) {
    std::string name = json_string(group, "name");
    if (name != "collision" && name != "objects") {
        tiled_note(r, "object group \"%.40s\" ignored; only \"collision\" and \"objects\" are read", name.c_str());
        auto objects = group.find("objects");
        const int32_t count = objects != group.end() && objects->is_array() ? (int32_t)objects->size() : 0;
        tiled_drop(r, "object in group " + tiled_quoted(name), "objects in group " + tiled_quoted(name), count);
        // With no objects to count, the group itself is what gets lost, so it is recorded under a
        // kind of its own.
        if (!count) tiled_drop(r, "empty object group", "empty object groups");
        return;
    }
    auto objects = group.find("objects");
    // A group without an "objects" member is simply empty.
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
            // The type may stand under either name; "type" wins when both are filled in.
            std::string type = json_string(object, "type");
            if (type.empty()) type = json_string(object, "class");
            long long id = (long long)json_int(r, object, "id", 0);
            double x = json_double(r, object, "x", 0), y = json_double(r, object, "y", 0);
            double width = json_double(r, object, "width", 0), height = json_double(r, object, "height", 0);
            // A refused number comes back as its fallback 0, so without this check an object would
            // be added at a place the file does not give.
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
        // Tiled marks ellipses and points with a boolean but polygons, polylines, texts and tile
        // objects by the member being there at all. So "ellipse": false is still a rectangle,
        // while an empty "polygon" is not.
        if (json_flag(object, "ellipse") || json_flag(object, "point") || object.contains("polygon") ||
            object.contains("polyline") || object.contains("text") || object.contains("gid")) {
            tiled_fail(r, "collision object %lld is not a rectangle", id);
            return;
        }
        // Only exactly 0 passes; even a full turn of 360 is refused. A rotation that is no number
        // gives 0 here, and the error check further down stops it.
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

// Walks the layers in file order and calls itself for groups, so layers in a group are read where
// the group stands. A group takes two levels of nesting (its object and its list), so the
// builder's limit of 64 keeps this to at most 31 groups deep.
void json_read_layers(tiled_reader* r, const json& parent) {
    auto layers = parent.find("layers");
    if (layers == parent.end()) return;
    if (!layers->is_array()) {
        tiled_fail(r, "\"layers\" is not an array");
        return;
    }
    for (const json& layer : *layers) {
        // The readers called below report failure only through r->error, so it is looked at before
        // each layer.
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
            // Image layers and unknown types do not refuse the map. The note names this one layer,
            // while the drop is counted by type.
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
    // The exception for "layer" holds on tile layers only; a property of that name on a group or
    // an object is counted as lost.
    const bool tile_layer = json_string(node, "type") == "tilelayer";
    if (properties != node.end() && properties->is_array())
        for (const json& property : *properties)
            *count += !(tile_layer && property.is_object() && json_string(property, "name") == "layer");
    // Layers can hold layers (groups) or objects, and either can have properties, so both lists
    // are followed.
    for (const char* list : {"layers", "objects"}) {
        auto children = node.find(list);
        if (children == node.end() || !children->is_array()) continue;
        for (const json& child : *children)
            if (child.is_object()) json_count_properties(child, count);
    }
}

// Counts everything first, then takes the map's own objects_layer back out. A map with
// objects_layer and one other property, and a tile layer with "layer", counts 2 and ends at 1.
bool properties_of_map(const json& root, int32_t* count) {
    json_count_properties(root, count);
    auto properties = root.find("properties");
    // Each entry taken off here was counted above, as the root is no tile layer, so the count
    // cannot fall below zero through this. The caller starts it at 0.
    if (properties != root.end() && properties->is_array())
        for (const json& property : *properties)
            if (property.is_object() && json_string(property, "name") == "objects_layer") (*count)--;
    return *count > 0;
}

// Into the JSON tileset, when the range shows any of the terrains.
void json_wang_sets(const terrain_set* set, const tiled_wang_range& range, json* tileset) {
    // Without terrains, or with none shown by this tileset, no "wangsets" member is written at
    // all.
    if (!set || !tiled_wang_range_used(set, range)) return;
    json colours = json::array(), tiles = json::array();
    // Terrains are numbered from 1 and wang ids name colours from 1, so the colours must go out in
    // this order with none skipped: terrain 1 becomes the first colour.
    for (int32_t t = 1; t <= set->terrain_count; t++)
        colours.push_back({{"name", set->terrains[t].name},
                           {"color", tiled_wang_colour_of(t)},
                           {"tile", tiled_wang_colour_tile(set, t, range)},
                           {"probability", 1}});
    // The ids arrive relative to the tileset: in a sheet starting at 257, value 260 is tile 3. The
    // eight places hold terrain numbers, 0 for none.
    tiled_each_wang_tile(set, range, [&](int64_t id, const int64_t wangid[8]) {
        tiles.push_back({{"tileid", id}, {"wangid", std::vector<int64_t>(wangid, wangid + 8)}});
    });
    (*tileset)["wangsets"] = json::array({{{"name", "terrains"},
                                           {"type", tiled_wang_type(set)},
                                           {"tile", -1},
                                           {"colors", std::move(colours)},
                                           {"wangtiles", std::move(tiles)}}});
}

// An object group as Tiled writes one, holding these objects.
json json_object_group(int32_t id, const char* name, json objects) {
    // nlohmann-json reads a brace list of pairs that start with a string as an object. Lists meant
    // as arrays are therefore written with json::array in this code.
    return {{"type", "objectgroup"},  {"id", id},        {"name", name},
            {"draworder", "topdown"}, {"x", 0},          {"y", 0},
            {"opacity", 1},           {"visible", true}, {"objects", std::move(objects)}};
}

}  // namespace

// A JSON tileset file's tileset.
bool json_parse_tileset(const char* data, size_t len, const char* path, tiled_tileset* set, char* problem,
                        size_t problem_size) {
    // This parse does not go through json_limited_builder, so the depth is measured beforehand. On
    // failure problem holds the reason and set is left as it was; on success problem is not
    // touched.
    if (tiled_json_depth(data, len) > MAP_TILED_MAX_DEPTH) {
        snprintf(problem, problem_size, "tileset %s: nested deeper than %d levels", path, MAP_TILED_MAX_DEPTH);
        return false;
    }
    // No callback and no exceptions: a syntax error gives a discarded value, which the next line
    // tests for.
    nlohmann::json root = nlohmann::json::parse(data, data + len, nullptr, false);
    if (root.is_discarded() || !root.is_object()) {
        snprintf(problem, problem_size, "tileset %s: not a Tiled tileset in JSON", path);
        return false;
    }
    *set = json_tileset(root);
    return true;
}

// Parses under the limits, then fills the reader step by step: size, tilesets, map properties,
// layers. The outcome is in r->error; there is no return value.
void json_read(tiled_reader* r, const char* data, size_t len) {
    json root;
    json_limited_builder builder(r, &root);
    // When the builder stopped the parse, its reason is already recorded and tiled_fail keeps it.
    // "not valid JSON" is thus reported only for real syntax errors.
    if (!json::sax_parse(data, data + len, &builder) || !r->error.empty()) {
        tiled_fail(r, "not valid JSON");
        return;
    }
    if (!root.is_object()) {
        tiled_fail(r, "not a Tiled map (the top level is not an object)");
        return;
    }
    // A missing type is accepted and only a different one refused. The orientation below is
    // treated the same way.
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
    // The size must be known before any layer: it is the default for a layer's own size and the
    // bound tiled_layer_value checks its cells against.
    tiled_set_size(r, json_int(r, root, "width", -1), json_int(r, root, "height", -1));
    tiled_set_tile_size(r, json_double(r, root, "tilewidth", MAP_TILED_TILE_PIXELS),
                        json_double(r, root, "tileheight", MAP_TILED_TILE_PIXELS));
    // Tilesets come before layers because tiled_gid_id checks gids against the first gids gathered
    // here: if the lowest is 5, a cell with gid 3 refuses the map. With no tilesets, gids are
    // taken as they are.
    auto tilesets = root.find("tilesets");
    if (tilesets != root.end() && tilesets->is_array())
        for (const json& tileset : *tilesets)
            if (tileset.is_object() && r->error.empty()) {
                const int64_t first_gid = json_int(r, tileset, "firstgid", 1);
                tiled_add_tileset(r, first_gid);
                // A source means the tileset is in a file of its own and this entry only points to
                // it. Otherwise the entry is the whole tileset, passed on with the empty source
                // that marks it as embedded.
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
    // Lost properties are only recorded for the user; they do not stop the layers from being read.
    int32_t unkept_properties = 0;
    if (properties_of_map(root, &unkept_properties)) tiled_drop(r, "property", "properties", unkept_properties);
    if (r->error.empty()) json_read_layers(r, root);
}

// The library will not write a string that is not UTF-8 (it throws, which
// would end the program), so the map's texts are checked first, exactly as
// json_write puts them. Layer names are made UTF-8 on the way in; paths and
// terrain names keep the bytes they came with. Named by number: the bytes
// themselves are what cannot be shown.
std::string json_unwritable(const map* m, const std::string& image, const char* path, const terrain_set* terrains) {
    // The view borrows the string's bytes without copying. That works for the temporaries passed
    // in below, as they live until the call returns.
    auto bad = [](const std::string& text) {
        const auto* begin = reinterpret_cast<const uint8_t*>(text.data());
        const strview view{begin, begin + text.size()};
        return !utf8_is_valid(&view);
    };
    // The terrain sheet's path is written only when the map has no sheets of its own, so only then
    // does it matter.
    if (m->sheet_count == 0 && bad(image)) return "the terrain sheet's path";
    for (int32_t i = 0; i < m->sheet_count; i++) {
        const map_sheet& sheet = m->sheets[i];
        const std::string number = "tile sheet " + std::to_string(i + 1);
        // A sheet with a source is written as a reference alone, so its image path is not looked
        // at. Sheets are numbered from 1 in the message, layers below from 0.
        if (sheet.source[0] && bad(tiled_path_from(path, sheet.source))) return number + "'s tileset file path";
        if (!sheet.source[0] && (bad(tiled_path_from(path, sheet.image)) || bad(tiled_sheet_name(sheet))))
            return number + "'s image path";
    }
    for (int32_t layer = 0; layer < MAP_LAYERS; layer++)
        if (tiled_layer_written(m, layer) && bad(tiled_layer_name(m, layer)))
            return "layer " + std::to_string(layer) + "'s name";
    // A null terrain set ends the loop before it starts. Terrain 0 means none, so names begin at
    // 1.
    for (int32_t t = 1; terrains && t <= terrains->terrain_count; t++)
        if (bad(terrains->terrains[t].name)) return "terrain " + std::to_string(t) + "'s name";
    return "";
}

// Builds the whole document in memory and returns it as text. json_unwritable must have answered
// "" for the same arguments first. path is where the map will be written, which sheet paths are
// made relative to.
std::string json_write(const map* m, const std::string& image, const char* path, const terrain_set* terrains) {
    json root;
    // Tile layers and object groups share one run of ids, and collisions and objects share the
    // other, so after the last one each counter holds the next free id.
    int32_t layer_id = 1, object_id = 1;
    size_t cells = (size_t)m->width * (size_t)m->height;
    json layers = json::array();
    for (int32_t layer = 0; layer < MAP_LAYERS; layer++) {
        if (!tiled_layer_written(m, layer)) continue;
        // The layers lie one after another in one array: in a 10 x 5 map layer 2 starts at index
        // 100.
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
        // Written only when set, since the reader takes a missing "locked" as false.
        if (flags & MAP_LAYER_LOCKED) out["locked"] = true;
        // A layer without a name goes out as "layer N", which tells its index. A name of the
        // maker's own hides the index, so it is stored as a property for json_layer_property to
        // find.
        if (m->layers[layer].name[0])
            out["properties"] = json::array({{{"name", "layer"}, {"type", "int"}, {"value", layer}}});
        layers.push_back(std::move(out));
    }
    if (m->collisions) {
        json objects = json::array();
        // Follows the linked list from its head, so the rectangles keep the map's order in the
        // file.
        for (const map_collision* rect = m->collisions; rect; rect = rect->next) {
            const tiled_box box = tiled_rect_pixels(m, rect);
            objects.push_back({{"id", object_id++},
                               {"name", ""},
                               {"type", ""},
                               {"x", box.x},
                               {"y", box.y},
                               {"width", box.width},
                               {"height", box.height},
                               {"rotation", 0},
                               {"visible", true}});
        }
        layers.push_back(json_object_group(layer_id++, "collision", std::move(objects)));
    }
    if (m->object_count) {
        json objects = json::array();
        for (int32_t i = 0; i < m->object_count; i++) {
            const map_object& object = m->objects[i];
            const char* kind = map_object_kind_name(object.kind);
            // A kind without a name has no type to write, so it is left out and uses up no object
            // id.
            if (!kind) continue;
            // Positions are in cells here and in pixels in the file: x 2.5 with tiles 16 wide
            // becomes 40. They are made double before multiplying, so the product is not rounded
            // to a float.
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
        layers.push_back(json_object_group(layer_id++, "objects", std::move(objects)));
    }
    // The top layer is also what the reader starts with, so leaving the property out reads back as
    // the same value.
    if (m->objects_layer != MAP_OBJECTS_LAYER_TOP)
        root["properties"] = json::array({{{"name", "objects_layer"}, {"type", "int"}, {"value", m->objects_layer}}});
    // The library's plain json type keeps members sorted by name, so the order of these
    // assignments does not show in the file.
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
    // Taken after the last layer and object were numbered: with three layers written this is 4.
    root["nextlayerid"] = layer_id;
    root["nextobjectid"] = object_id;
    root["layers"] = std::move(layers);
    json tilesets = json::array();
    for (int32_t i = 0; i < m->sheet_count; i++) {
        const map_sheet& sheet = m->sheets[i];
        // Only the first gid and the path are written. Image, sizes and wang sets stay in the
        // tileset's own file.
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
        // The key and the offset are written only where the sheet has them; the reader takes their
        // absence as no key and an offset of 0.
        if (sheet.key != MAP_SHEET_NO_KEY) set["transparentcolor"] = "#" + tiled_key(sheet.key);
        if (sheet.offset_x || sheet.offset_y) set["tileoffset"] = {{"x", sheet.offset_x}, {"y", sheet.offset_y}};
        // The range covers this sheet's values only, so a terrain with tiles in several sheets is
        // split and each sheet gets its own part.
        json_wang_sets(terrains, {m, i, sheet.first}, &set);
        tilesets.push_back(std::move(set));
    }
    // A map without sheets gets the terrain sheet as its one tileset: 16 columns of 16-pixel tiles
    // make 256 pixels a side, and first gid 1 makes tile 0 value 1.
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
    // Sheet -1 selects the terrain sheet, values 1 to 256, and counting from 1 turns value 1 into
    // tile 0. It runs after the assignment above because it adds to the tileset already in root.
    if (!m->sheet_count) json_wang_sets(terrains, {m, -1, 1}, &root["tilesets"][0]);
    // Indents by one space a level. This is the call that throws on text that is not UTF-8.
    return root.dump(1) + "\n";
}

}  // namespace tiled_internal
