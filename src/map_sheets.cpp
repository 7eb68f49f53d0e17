// Map tile sheets: the record's list of sheets, each image measured (its
// header only, through stb_image) so the tile count is known without decoding,
// and the paths a map file names, relative to its folder, both ways.
#include "map.hpp"

#include <stb_image.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

void map_sheet_measure(map_sheet* sheet) {
    int width = 0, height = 0, channels = 0;
    sheet->image_width = sheet->image_height = sheet->columns = sheet->tile_count = 0;
    // Regular files only: opening a FIFO a hostile map names would wait for a writer.
    struct stat info {};
    if (stat(sheet->image, &info) != 0 || !S_ISREG(info.st_mode)) return;
    if (!stbi_info(sheet->image, &width, &height, &channels) || width <= 0 || height <= 0) return;
    sheet->image_width = width;
    sheet->image_height = height;
    // Tiled's cut: margin on the outside, spacing between tiles; a part tile
    // at the right or bottom edge is no tile.
    const int64_t across = width - 2 * (int64_t)sheet->margin + sheet->spacing;
    const int64_t down = height - 2 * (int64_t)sheet->margin + sheet->spacing;
    const int64_t columns = across > 0 ? across / (sheet->tile_width + sheet->spacing) : 0;
    const int64_t rows = down > 0 ? down / (sheet->tile_height + sheet->spacing) : 0;
    sheet->columns = (int32_t)columns;
    sheet->tile_count = (int32_t)std::min<int64_t>(columns * rows, MAP_TILE_VALUE_LIMIT);
}

int32_t map_sheet_next_first(const map* m) {
    if (m->sheet_count == 0) return 1;
    const map_sheet& last = m->sheets[m->sheet_count - 1];
    // An image that could not be read holds no known tiles: one value is
    // still its own, so the next sheet does not share its first.
    return last.first + std::max(last.tile_count, 1);
}

const char* map_add_sheet(map* m, const map_sheet* sheet) {
    static char reason[160];
    if (m->sheet_count >= MAP_MAX_SHEETS) {
        snprintf(reason, sizeof reason, "a map holds at most %d tile sheets", MAP_MAX_SHEETS);
        return reason;
    }
    const int32_t sizes[2] = {sheet->tile_width, sheet->tile_height};
    for (int32_t size : sizes)
        if (size < MAP_SHEET_MIN_TILE_PIXELS || size > MAP_SHEET_MAX_TILE_PIXELS) {
            snprintf(reason, sizeof reason, "tile size %d x %d: each side must be %d to %d pixels", sheet->tile_width,
                     sheet->tile_height, MAP_SHEET_MIN_TILE_PIXELS, MAP_SHEET_MAX_TILE_PIXELS);
            return reason;
        }
    if (sheet->margin < 0 || sheet->spacing < 0 || sheet->margin > MAP_MAX_TILE_PIXELS ||
        sheet->spacing > MAP_MAX_TILE_PIXELS) {
        snprintf(reason, sizeof reason, "margin %d and spacing %d must be 0 to %d pixels", sheet->margin,
                 sheet->spacing, MAP_MAX_TILE_PIXELS);
        return reason;
    }
    if (sheet->offset_x < -MAP_MAX_TILE_PIXELS || sheet->offset_x > MAP_MAX_TILE_PIXELS ||
        sheet->offset_y < -MAP_MAX_TILE_PIXELS || sheet->offset_y > MAP_MAX_TILE_PIXELS) {
        snprintf(reason, sizeof reason, "tile offset %d %d must be -%d to %d pixels", sheet->offset_x, sheet->offset_y,
                 MAP_MAX_TILE_PIXELS, MAP_MAX_TILE_PIXELS);
        return reason;
    }
    if (sheet->key != MAP_SHEET_NO_KEY && (sheet->key < 0 || sheet->key > 0xffffff)) {
        snprintf(reason, sizeof reason, "transparent colour %d is no RRGGBB colour", sheet->key);
        return reason;
    }
    if (!sheet->image[0]) return "a tile sheet needs the path of its image";
    for (const char* c = sheet->source; *c; c++)
        if ((unsigned char)*c < 0x20 || *c == 0x7f) return "a tile sheet's path holds a control character";
    // Our format keeps the path on one line.
    for (const char* c = sheet->image; *c; c++)
        if ((unsigned char)*c < 0x20 || *c == 0x7f) return "a tile sheet's path holds a control character";
    map_sheet added = *sheet;
    if (added.first == 0) added.first = map_sheet_next_first(m);
    if (added.first < 1 || added.first >= MAP_TILE_VALUE_LIMIT) {
        snprintf(reason, sizeof reason, "first tile value %d outside 1 to %d", added.first, MAP_TILE_VALUE_LIMIT - 1);
        return reason;
    }
    for (int32_t i = 0; i < m->sheet_count; i++)
        if (m->sheets[i].first == added.first) {
            snprintf(reason, sizeof reason, "two tile sheets start at tile value %d", added.first);
            return reason;
        }
    map_sheet_measure(&added);
    int32_t at = m->sheet_count;
    while (at > 0 && m->sheets[at - 1].first > added.first) {
        m->sheets[at] = m->sheets[at - 1];
        at--;
    }
    m->sheets[at] = added;
    m->sheet_count++;
    return nullptr;
}

void map_remove_sheet(map* m, int32_t index) {
    if (index < 0 || index >= m->sheet_count) return;
    for (int32_t i = index; i + 1 < m->sheet_count; i++) m->sheets[i] = m->sheets[i + 1];
    m->sheet_count--;
    m->sheets[m->sheet_count] = {};
}

int32_t map_sheet_of_value(const map* m, int32_t value) {
    int32_t found = -1;
    for (int32_t i = 0; i < m->sheet_count && m->sheets[i].first <= value; i++) found = i;
    return found;
}

// --- paths ---

namespace {

std::string folder_of(const char* path) {
    const char* slash = strrchr(path, '/');
    if (!slash) return "";
    return slash == path ? "/" : std::string(path, (size_t)(slash - path));
}

bool put(const std::string& text, char* out, size_t out_size) {
    if (text.size() + 1 > out_size) return false;
    memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

// An absolute path without "." and ".." steps, by its words alone: the file
// may not exist (a sheet that went missing keeps its place).
std::vector<std::string> absolute_steps(const std::string& path) {
    std::string whole = path;
    if (whole.empty() || whole[0] != '/') {
        char cwd[4096];
        whole = std::string(getcwd(cwd, sizeof cwd) ? cwd : ".") + "/" + whole;
    }
    std::vector<std::string> steps;
    size_t at = 0;
    while (at <= whole.size()) {
        size_t slash = whole.find('/', at);
        if (slash == std::string::npos) slash = whole.size();
        const std::string step = whole.substr(at, slash - at);
        if (step == "..") {
            if (!steps.empty()) steps.pop_back();
        } else if (!step.empty() && step != ".") {
            steps.push_back(step);
        }
        at = slash + 1;
    }
    return steps;
}

}  // namespace

bool map_join_path(const char* map_path, const char* written, char* out, size_t out_size) {
    const std::string folder = folder_of(map_path);
    if (written[0] == '/' || folder.empty()) return put(written, out, out_size);
    return put(folder + (folder == "/" ? "" : "/") + written, out, out_size);
}

// Relative where the two share more than the root (so the map and its art move
// together), absolute where they share only the root, as a relative path
// would climb to the top and down again.
bool map_relative_path(const char* map_path, const char* stored, char* out, size_t out_size) {
    const std::string folder = folder_of(map_path);
    const std::vector<std::string> from = absolute_steps(folder.empty() ? "." : folder);
    const std::vector<std::string> to = absolute_steps(stored);
    size_t common = 0;
    while (common < from.size() && common + 1 < to.size() && from[common] == to[common]) common++;
    std::string text;
    if (common == 0) {
        for (const std::string& step : to) text += "/" + step;
        return put(text, out, out_size);
    }
    for (size_t i = common; i < from.size(); i++) text += "../";
    for (size_t i = common; i < to.size(); i++) text += to[i] + (i + 1 < to.size() ? "/" : "");
    return put(text, out, out_size);
}
