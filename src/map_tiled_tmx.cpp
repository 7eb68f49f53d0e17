// Tiled's TMX (XML, through pugixml): maps read and written, and tileset
// elements, embedded or in .tsx files. The element count is checked in one
// pass over the tags before the document is built.
#include "map_tiled_internal.hpp"

#include <pugixml.hpp>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace tiled_internal {

namespace {

// A tile's wangid, as Tiled 1.5 and later write it: eight whole numbers
// (a string of them with commas in TMX, an array in JSON). An older file's
// single hexadecimal number is not read: the set is left out with a note.
bool tiled_wangid_from_text(std::string_view text, int64_t out[8]) {
    // Each round cuts one number off the front of text. On failure out may be partly filled, so a
    // caller goes by the return value and not by the array.
    for (int32_t k = 0; k < 8; k++) {
        const size_t comma = text.find(',');
        // A comma must follow each of the first seven numbers and none may follow the eighth.
        // "1,2" fails at k = 1, where the comma is missing, and nine numbers fail at k = 7, where
        // one is left over. Empty text fails at k = 0.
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
    // pugixml hands back a null node for an absent child, and a child of that is null too, so a
    // tileset without wang sets gives an empty vector with no test of its own.
    for (pugi::xml_node node = tileset.child("wangsets").child("wangset"); node; node = node.next_sibling("wangset")) {
        tiled_wang_set_text& set = sets.emplace_back();
        set.name = node.attribute("name").value();
        set.type = node.attribute("type").value();
        // A set counts as the older form on any one of three signs: no type attribute, a corner
        // colour element or an edge colour element. It is only marked here; its colours and tiles
        // are still collected.
        set.old_form = !node.attribute("type") || node.child("wangcornercolor") || node.child("wangedgecolor");
        for (pugi::xml_node colour = node.child("wangcolor"); colour; colour = colour.next_sibling("wangcolor")) {
            int64_t tile = -1;
            // The colour's tile is set back to -1 after a failed parse, so the result does not
            // hang on what the parse left in it. A missing attribute gives -1 as well.
            if (colour.attribute("tile") && !tiled_parse_int(colour.attribute("tile").value(), &tile)) tile = -1;
            set.colours.emplace_back(colour.attribute("name").value(), tile);
        }
        for (pugi::xml_node tile = node.child("wangtile"); tile; tile = tile.next_sibling("wangtile")) {
            tiled_wang_set_text::tile read{-1, {}, false};
            // A tile with an unreadable id or wangid is kept with ok false instead of being passed
            // over. The id is parsed first, and when it fails the wangid is not looked at.
            read.ok = tiled_parse_int(tile.attribute("tileid").value(), &read.id) &&
                      tiled_wangid_from_text(tile.attribute("wangid").value(), read.wangid);
            set.tiles.push_back(read);
        }
    }
    return sets;
}

// A tileset element of a TMX map or a .tsx file.
tiled_tileset tmx_tileset(const pugi::xml_node& node) {
    tiled_tileset set;
    set.name = node.attribute("name").value();
    // There is no reader to report to here, so the numbers go through pugixml's own conversion: a
    // missing attribute becomes 0 and no error is raised, unlike in tmx_int.
    set.tile_width = node.attribute("tilewidth").as_llong(0);
    set.tile_height = node.attribute("tileheight").as_llong(0);
    set.margin = node.attribute("margin").as_llong(0);
    set.spacing = node.attribute("spacing").as_llong(0);
    pugi::xml_node image = node.child("image");
    set.image = image.attribute("source").value();
    set.trans = image.attribute("trans").value();
    // A collection has its images on the single tiles. The search runs only when the tileset has
    // no image of its own and stops at the first tile that has one.
    for (pugi::xml_node tile = node.child("tile"); tile && !image && !set.collection; tile = tile.next_sibling("tile"))
        set.collection = (bool)tile.child("image");
    pugi::xml_node offset = node.child("tileoffset");
    set.offset_x = offset.attribute("x").as_llong(0);
    set.offset_y = offset.attribute("y").as_llong(0);
    // Counts the direct children that tiled_tileset has no field for. Two <tile> elements beside
    // an <image> and a <wangsets> make details 2; what is nested inside those tiles adds nothing.
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        const std::string_view name = child.name();
        if (name != "image" && name != "tileoffset" && name != "wangsets") set.details++;
    }
    set.wang_sets = tmx_wang_sets_of(node);
    return set;
}

// A missing attribute gives the fallback without complaint, but one that is present and
// unreadable, an empty one included, fails the reader. The value returned then means nothing, so
// callers look at r->error before they rely on it.
int64_t tmx_int(tiled_reader* r, const pugi::xml_node& node, const char* name, int64_t fallback) {
    pugi::xml_attribute attr = node.attribute(name);
    if (!attr) return fallback;
    int64_t value = 0;
    if (!tiled_parse_int(attr.value(), &value)) tiled_fail(r, "%s=\"%.20s\" is not a whole number", name, attr.value());
    return value;
}

// Same contract as tmx_int: the fallback is for a missing attribute only, and a bad number shows
// in r->error, not in the result.
double tmx_double(tiled_reader* r, const pugi::xml_node& node, const char* name, double fallback) {
    pugi::xml_attribute attr = node.attribute(name);
    if (!attr) return fallback;
    double value = 0;
    if (!tiled_parse_double(attr.value(), &value)) tiled_fail(r, "%s=\"%.20s\" is not a number", name, attr.value());
    return value;
}

// A layer's "layer" property, -1 when it has none (or not a whole number).
int64_t tmx_layer_property(const pugi::xml_node& layer) {
    // The first property named "layer" decides, even when its value cannot be read; a later one of
    // the same name is not looked at.
    for (const pugi::xml_node& property : layer.child("properties").children("property")) {
        if (std::string_view(property.attribute("name").value()) != "layer") continue;
        int64_t value = -1;
        return tiled_parse_int(property.attribute("value").value(), &value) ? value : -1;
    }
    return -1;
}

void tmx_read_layer(tiled_reader* r, const pugi::xml_node& layer) {
    // A layer without its own size takes the map's, so the map's size has to be in the reader by
    // now. The attribute reads can fail inside this call's arguments, which is why r->error is
    // tested only afterwards. A layer is visible and unlocked unless the file says otherwise.
    tiled_begin_layer(r, layer.attribute("name").value(), tmx_int(r, layer, "width", r->width),
                      tmx_int(r, layer, "height", r->height), tmx_layer_property(layer),
                      tiled_flags(layer.attribute("visible").as_int(1) != 0, layer.attribute("locked").as_int(0) != 0));
    if (!r->error.empty()) return;
    // Every layer is drawn whole: a see-through one would come back opaque.
    if (layer.attribute("opacity").as_double(1.0) != 1.0) tiled_drop(r, "layer opacity", "layer opacities");
    pugi::xml_node data = layer.child("data");
    // Chunks are looked for before the encoding, because in an infinite map the data sits inside
    // the chunk elements and not directly in <data>.
    if (data.child("chunk")) {
        tiled_fail(r, "layer data in chunks (an infinite map) is not supported");
        return;
    }
    std::string_view encoding = data.attribute("encoding").value();
    // Has to pass before the branches below: the last of them takes whatever is neither csv nor
    // base64 as plain <tile> elements, which is right for data with no encoding attribute.
    if (!tiled_check_encoding(r, encoding, data.attribute("compression").value())) return;
    if (encoding == "csv")
        tiled_csv_layer(r, data.child_value());
    else if (encoding == "base64")
        tiled_base64_layer(r, data.child_value(), data.attribute("compression").value());
    else
        for (pugi::xml_node tile = data.child("tile"); tile && r->error.empty(); tile = tile.next_sibling("tile")) {
            int64_t gid = tmx_int(r, tile, "gid", 0);
            // A gid is an unsigned 32-bit number whose top bits carry Tiled's flip flags, so the
            // full range is allowed: 4294967295 passes and 4294967296 fails. Testing the 64-bit
            // value first keeps the cast below from wrapping a bad number into a good one.
            if (gid < 0 || gid > UINT32_MAX) tiled_fail(r, "tile gid %lld out of range", (long long)gid);
            if (r->error.empty()) tiled_layer_value(r, (uint32_t)gid);
        }
    // Reached after a failure in the data as well, since none of the three branches returns early.
    tiled_end_layer(r);
}

void tmx_read_placed(tiled_reader* r, const pugi::xml_node& group) {
    for (pugi::xml_node object = group.child("object"); object && r->error.empty();
         object = object.next_sibling("object")) {
        std::string type = object.attribute("type").value();
        // Tiled 1.9 writes an object's type under the name "class", so that is tried when "type"
        // is missing or empty.
        if (type.empty()) type = object.attribute("class").value();
        double x = tmx_double(r, object, "x", 0), y = tmx_double(r, object, "y", 0);
        double width = tmx_double(r, object, "width", 0), height = tmx_double(r, object, "height", 0);
        if (r->error.empty()) tiled_add_object(r, type, (long long)tmx_int(r, object, "id", 0), x, y, width, height);
    }
}

void tmx_read_objects(tiled_reader* r, const pugi::xml_node& group) {
    std::string_view name = group.attribute("name").value();
    // Group names are matched exactly, with case: "Objects" falls through to the ignored groups
    // below.
    if (name == "objects") {
        tmx_read_placed(r, group);
        return;
    }
    if (name != "collision") {
        tiled_note(r, "object group \"%.40s\" ignored; only \"collision\" and \"objects\" are read",
                   group.attribute("name").value());
        // The objects are counted so that the loss can be reported by number. An empty group would
        // not show up in a count of objects, so it is reported as a group instead.
        int32_t objects = 0;
        for (pugi::xml_node object = group.child("object"); object; object = object.next_sibling("object")) objects++;
        tiled_drop(r, "object in group " + tiled_quoted(name), "objects in group " + tiled_quoted(name), objects);
        if (!objects) tiled_drop(r, "empty object group", "empty object groups");
        return;
    }
    for (pugi::xml_node object = group.child("object"); object && r->error.empty();
         object = object.next_sibling("object")) {
        // TMX has no element for a rectangle: an object is one when it has none of these shape
        // children. A gid attribute marks a tile object, which is refused too.
        if (object.child("ellipse") || object.child("point") || object.child("polygon") || object.child("polyline") ||
            object.child("text") || object.attribute("gid")) {
            tiled_fail(r, "collision object %s is not a rectangle", object.attribute("id").value());
            return;
        }
        // A rectangle is passed on as x, y, width and height, which leave no room for an angle, so
        // a turned one is refused and not straightened.
        if (tmx_double(r, object, "rotation", 0) != 0) {
            tiled_fail(r, "collision object %s is rotated", object.attribute("id").value());
            return;
        }
        double x = tmx_double(r, object, "x", 0), y = tmx_double(r, object, "y", 0);
        double width = tmx_double(r, object, "width", 0), height = tmx_double(r, object, "height", 0);
        // One test covers all the reads above; a single bad number keeps the rectangle from being
        // added and ends the loop.
        if (r->error.empty()) tiled_add_rect(r, x, y, width, height);
    }
}

// Groups are flattened: their tile layers count in document order.
void tmx_read_layers(tiled_reader* r, const pugi::xml_node& parent, int32_t depth) {
    // Each nested group costs one more call on the stack, so the limit keeps a deeply nested file
    // from exhausting it. The map's own children are depth 1.
    if (depth > MAP_TILED_MAX_DEPTH) {
        tiled_fail(r, "groups nested deeper than %d levels", MAP_TILED_MAX_DEPTH);
        return;
    }
    // Children are taken in file order, and the loop stops at the first error. Elements with other
    // names, such as tileset and properties, are passed over because tmx_read deals with them
    // itself.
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
    // With no closing mark the scan jumps to the end, so an unfinished comment stops the counting
    // and the parser reports it.
    auto skip_past = [&](const char* from, std::string_view closing) -> const char* {
        std::string_view rest(from, (size_t)(end - from));
        size_t at = rest.find(closing);
        return at == std::string_view::npos ? end : from + at + closing.size();
    };
    // cells runs on over all the layers, while in_data starts again at 0 with each <data>. It
    // serves as both a flag and a counter, so 0 means inside with no children yet.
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
        // p stands just past the '<' here, so the search for the next one goes on inside the
        // declaration.
        if (rest.empty() || rest[0] == '?' || rest[0] == '!') continue;
        bool closing = rest[0] == '/';
        // closing is added as 0 or 1 and so steps over the slash of an end tag.
        const char* name = p + closing;
        const char* name_end = name;
        while (name_end < end && !isspace((unsigned char)*name_end) && *name_end != '/' && *name_end != '>') name_end++;
        std::string_view tag(name, (size_t)(name_end - name));
        // The tag's end, past quoted values (which may hold '>').
        const char* q = name_end;
        char quote = 0;
        // quote remembers which mark opened the value, so the other kind inside it is plain text.
        // In a="it's > 1" the apostrophe closes nothing, the '>' is passed over, and the second
        // double quote ends the value.
        for (; q < end && (quote || *q != '>'); q++)
            if (quote ? *q == quote : (*q == '"' || *q == '\'')) quote = quote ? 0 : *q;
        // For <tile/> the name ends at the slash and q is one further on, so q[-1] is the slash.
        // For <data> q equals name_end and nothing before it is looked at.
        bool empty_element = q > name_end && q < end && q[-1] == '/';
        p = q;
        if (closing) {
            // End tags are not counted; the only one that matters is that of <data>, after which
            // elements count as others again.
            if (tag == "data") in_data = -1;
            continue;
        }
        if (in_data >= 0) {
            // Any element inside <data> counts as a tile, whatever its name. The counter is raised
            // before the test, so exactly MAP_MAX_CELLS are accepted and the next one fails.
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
        // Set after the counting, so the <data> tag itself falls under others. A self-closed
        // <data/> has no end tag, and entering it would count the rest of the file as tiles.
        if (tag == "data" && !empty_element) in_data = 0;
    }
}

std::string xml_escape(const std::string& text) {
    // Made for values in double quotes, so an apostrophe can stay as it is. The single pass never
    // looks at its own output, so an ampersand it has written is not escaped again. UTF-8 bytes
    // pass through unchanged.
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

void tiled_append_gid(std::string* out, int32_t value) {
    // The largest 32-bit number has ten digits, so the buffer cannot run short and ec needs no
    // test. to_chars writes no ending zero, hence the append by range.
    char text[16];
    auto [end, ec] = std::to_chars(text, text + sizeof text, tiled_gid_of(value));
    (void)ec;
    out->append(text, end);
}

std::string tmx_wang_sets(const terrain_set* set, const tiled_wang_range& range) {
    // The empty string lets the callers join the result in without a test, whether there is no
    // terrain set or none of it falls in this tileset.
    if (!set || !tiled_wang_range_used(set, range)) return "";
    std::string out =
        "  <wangsets>\n   <wangset name=\"terrains\" type=\"" + std::string(tiled_wang_type(set)) + "\" tile=\"-1\">\n";
    // A wangid refers to colours by their position, counted from 1, with 0 for none. Writing the
    // terrains in index order from 1 makes the two numberings agree, so none may be left out here.
    for (int32_t t = 1; t <= set->terrain_count; t++)
        out += "    <wangcolor name=\"" + xml_escape(set->terrains[t].name) + "\" color=\"" + tiled_wang_colour_of(t) +
               "\" tile=\"" + std::to_string(tiled_wang_colour_tile(set, t, range)) + "\" probability=\"1\"/>\n";
    tiled_each_wang_tile(set, range, [&](int64_t id, const int64_t wangid[8]) {
        out += "    <wangtile tileid=\"" + std::to_string(id) + "\" wangid=\"";
        // Gives eight numbers with seven commas, such as 0,1,0,1,0,0,0,0, the form
        // tiled_wangid_from_text accepts.
        for (int32_t k = 0; k < 8; k++) out += (k ? "," : "") + std::to_string(wangid[k]);
        out += "\"/>\n";
    });
    out += "   </wangset>\n  </wangsets>\n";
    return out;
}

}  // namespace

// A .tsx file's tileset.
bool tmx_parse_tileset(const char* data, size_t len, const char* path, tiled_tileset* set, char* problem,
                       size_t problem_size) {
    // The document is gone when this function returns, so set must not keep pointers into it. On
    // failure problem is filled in and set is left as it was.
    pugi::xml_document doc;
    pugi::xml_parse_result parsed = doc.load_buffer(data, len, pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) {
        snprintf(problem, problem_size, "tileset %s: not valid XML at byte %lld: %s", path, (long long)parsed.offset,
                 parsed.description());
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

void tmx_read(tiled_reader* r, const char* data, size_t len) {
    // Has to come before load_buffer, since it is there to refuse a file before memory is spent on
    // its nodes.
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
    // A map that names no orientation is taken as orthogonal.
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
    // Both attributes are known to exist by now, so the -1 is not used. The size goes in before
    // the layers, which fall back on it.
    tiled_set_size(r, tmx_int(r, root, "width", -1), tmx_int(r, root, "height", -1));
    tiled_set_tile_size(r, tmx_double(r, root, "tilewidth", MAP_TILED_TILE_PIXELS),
                        tmx_double(r, root, "tileheight", MAP_TILED_TILE_PIXELS));
    for (pugi::xml_node tileset = root.child("tileset"); tileset && r->error.empty();
         tileset = tileset.next_sibling("tileset")) {
        const int64_t first_gid = tmx_int(r, tileset, "firstgid", 1);
        // Tilesets are all taken in before any layer is read, because a gid only has meaning
        // against their first gids. A missing firstgid counts as 1.
        tiled_add_tileset(r, first_gid);
        const std::string_view source = tileset.attribute("source").value();
        if (!source.empty()) {
            tiled_external_tileset(r, source, first_gid);
            // What the map's own element holds beside the reference is not written back.
            int32_t held = 0;
            // Counts every child of the referring element. Nothing in them is read, as the tileset
            // comes from the file that source names.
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
    // The search goes to any depth, so properties of nested groups and of single objects are found
    // as well.
    for (pugi::xpath_node found : root.select_nodes(".//property[not(ancestor::tileset)]")) {
        const std::string_view property = found.node().attribute("name").value();
        const pugi::xml_node owner = found.node().parent().parent();
        // A property sits in a <properties> element, so its owner is two levels up. Each one not
        // read adds 1: with objects_layer on the map, "layer" on a tile layer and "layer" on an
        // object group, the count is 1, for the object group.
        properties += !(property == "objects_layer" && owner == root) &&
                      !(property == "layer" && std::string_view(owner.name()) == "layer");
    }
    tiled_drop(r, "property", "properties", properties);
    if (r->error.empty()) tmx_read_layers(r, root, 1);
}

std::string tmx_write(const map* m, const std::string& image, const char* path, const terrain_set* terrains) {
    std::string out;
    int32_t layer_id = 1, object_id = 1;
    // Widened before multiplying, so that a large map does not overflow 32 bits. It is also the
    // distance from one layer to the next in m->tiles.
    size_t cells = (size_t)m->width * (size_t)m->height;
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // The body is built before the <map> tag is written, because that tag states the next free
    // layer and object ids, known only once everything has been numbered.
    std::string body;
    for (int32_t layer = 0; layer < MAP_LAYERS; layer++) {
        if (!tiled_layer_written(m, layer)) continue;
        const uint32_t flags = m->layers[layer].flags;
        // Tile layers and object groups share one run of ids: two layers and a collision group
        // take 1, 2 and 3, and nextlayerid is 4. Hidden and locked are written only when set,
        // matching what tmx_read_layer assumes when they are missing.
        body += " <layer id=\"" + std::to_string(layer_id++) + "\" name=\"" + xml_escape(tiled_layer_name(m, layer)) +
                "\" width=\"" + std::to_string(m->width) + "\" height=\"" + std::to_string(m->height) + "\"" +
                (flags & MAP_LAYER_HIDDEN ? " visible=\"0\"" : "") + (flags & MAP_LAYER_LOCKED ? " locked=\"1\"" : "") +
                ">\n";
        // A name of the map maker's no longer says the index: the property does.
        if (m->layers[layer].name[0])
            body += "  <properties>\n   <property name=\"layer\" type=\"int\" value=\"" + std::to_string(layer) +
                    "\"/>\n  </properties>\n";
        body += "  <data encoding=\"csv\">\n";
        // Layers lie one after another, each row by row. In a map of 10 by 5, layer 2 starts at
        // 100, and its cell x 3, y 4 is at 143.
        const int32_t* tiles = m->tiles + layer * cells;
        for (int32_t y = 0; y < m->height; y++) {
            for (int32_t x = 0; x < m->width; x++) {
                tiled_append_gid(&body, tiles[(size_t)y * m->width + x]);
                // Every value but the very last is followed by a comma, also at the end of a row.
                // A map of 2 by 2 gives "1,2," and then "3,4".
                if (x + 1 < m->width || y + 1 < m->height) body += ',';
            }
            body += '\n';
        }
        body += "</data>\n </layer>\n";
    }
    if (m->collisions) {
        body += " <objectgroup id=\"" + std::to_string(layer_id++) + "\" name=\"collision\">\n";
        for (const map_collision* rect = m->collisions; rect; rect = rect->next) {
            const tiled_box box = tiled_rect_pixels(m, rect);
            body += "  <object id=\"" + std::to_string(object_id++) + "\" x=\"" + tiled_number(box.x) + "\" y=\"" +
                    tiled_number(box.y) + "\" width=\"" + tiled_number(box.width) + "\" height=\"" +
                    tiled_number(box.height) + "\"/>\n";
        }
        body += " </objectgroup>\n";
    }
    if (m->object_count) {
        body += " <objectgroup id=\"" + std::to_string(layer_id++) + "\" name=\"objects\">\n";
        for (int32_t i = 0; i < m->object_count; i++) {
            const map_object& object = m->objects[i];
            const char* kind = map_object_kind_name(object.kind);
            // An object whose kind has no name is left out before it takes an id.
            if (!kind) continue;
            // Positions are held in tiles and written in pixels: x 3 with tiles 16 wide becomes
            // 48. The kind goes out as type, which tmx_read_placed looks at first.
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
    // Written only when it differs from the default, so its absence stands for the top.
    if (m->objects_layer != MAP_OBJECTS_LAYER_TOP)
        out += " <properties>\n  <property name=\"objects_layer\" type=\"int\" value=\"" +
               std::to_string(m->objects_layer) + "\"/>\n </properties>\n";
    // A map with no sheets of its own gets one built-in tileset starting at gid 1, the only place
    // where image is used. The range's -1 stands where the loop below passes a sheet's index.
    if (m->sheet_count == 0)
        out += " <tileset firstgid=\"1\" name=\"terrain\" tilewidth=\"16\" tileheight=\"16\" tilecount=\"" +
               std::to_string(MAP_TILED_SHEET_TILES) + "\" columns=\"" + std::to_string(MAP_TILED_SHEET_COLUMNS) +
               "\">\n  <image source=\"" + xml_escape(image) + "\" width=\"256\" height=\"256\"/>\n" +
               tmx_wang_sets(terrains, {m, -1, 1}) + " </tileset>\n";
    for (int32_t i = 0; i < m->sheet_count; i++) {
        const map_sheet& sheet = m->sheets[i];
        const std::string first = std::to_string(sheet.first);
        // A sheet that came from a tileset file is written as a reference only; its sizes, image
        // and wang sets are not repeated in the map.
        if (sheet.source[0]) {
            out += " <tileset firstgid=\"" + first + "\" source=\"" + xml_escape(tiled_path_from(path, sheet.source)) +
                   "\"/>\n";
            continue;
        }
        // Spacing, margin and offset are left out at 0, the value tmx_tileset gives them when
        // missing. The empty std::string arms give both sides of each choice the same type.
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
    // The layers follow the tilesets, so a program reading from top to bottom knows the first gids
    // before it meets a gid.
    out += body;
    out += "</map>\n";
    return out;
}

}  // namespace tiled_internal
