// The reader both Tiled formats fill: the refusal and the notes, what a
// save would lose, numbers as Tiled writes them, the map's size, its layers
// and their cells, collision rectangles and objects, each checked against
// the map limits as it comes.
#include "map_tiled_internal.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace tiled_internal {

// One more thing of a kind the save would lose (kinds are few: the list is short).
void tiled_drop(tiled_reader* r, const std::string& one, const std::string& many, int32_t count) {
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

void tiled_fail(tiled_reader* r, const char* format, ...) {
    if (!r->error.empty()) return;
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    r->error = text;
}

void tiled_note(tiled_reader* r, const char* format, ...) {
    if (r->notes++ >= MAP_TILED_MAX_NOTES) return;
    printf("map %s: ", r->path);
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    printf("\n");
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

// Tiled's visible and locked, which default to shown and unlocked.
uint32_t tiled_flags(bool visible, bool locked) {
    return (visible ? 0u : (uint32_t)MAP_LAYER_HIDDEN) | (locked ? (uint32_t)MAP_LAYER_LOCKED : 0u);
}

}  // namespace tiled_internal
