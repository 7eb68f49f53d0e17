// Terrain sets: the definition file's reader, the corner rule and the brush and
// fill over plain grids of tile values. Relies on util (views, buffers) and the
// one flood fill; knows nothing of maps, layers or undo: callers pass a grid and
// hear of each change through a callback.
#include "terrain.hpp"

#include "flood_fill.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// --- definitions ---

namespace {

void set_clear(terrain_set* set) {
    memset(set, 0, sizeof(*set));
}

bool parse_value(const strview* token, int32_t* out) {
    int64_t value = 0;
    if (!strview_parse_int(token, 1, INT32_MAX, &value)) return false;
    *out = (int32_t)value;
    return true;
}

// A corner names a terrain defined above it, or "-" for none.
bool parse_corner(const terrain_set* set, const strview* token, uint8_t* out) {
    if (strview_cmp(token, "-") == 0) {
        *out = TERRAIN_NONE;
        return true;
    }
    for (int32_t t = 1; t <= set->terrain_count; t++) {
        if (strview_cmp(token, set->terrains[t].name) == 0) {
            *out = (uint8_t)t;
            return true;
        }
    }
    return false;
}

void index_values(terrain_set* set) {
    int32_t max_value = 0;
    for (int32_t i = 0; i < set->tile_count; i++) {
        if (set->tiles[i].value > max_value) max_value = set->tiles[i].value;
    }
    set->max_value = max_value;
    set->by_value = (int32_t*)emalloc(sizeof(int32_t) * ((size_t)max_value + 1));
    memset(set->by_value, 0, sizeof(int32_t) * ((size_t)max_value + 1));
    for (int32_t i = 0; i < set->tile_count; i++) {
        // The first line for a value wins, as the first listed wins a tie.
        int32_t* slot = &set->by_value[set->tiles[i].value];
        if (*slot == 0) *slot = i + 1;
    }
}

}  // namespace

// Lines: "terrain NAME BASE" numbers terrains from 1 in order; "tile VALUE NW NE
// SW SE" gives a tile's corners by terrain name ("-" for none). "#" starts a
// comment line; blank lines are skipped, and so are lines of other words, so a
// later file with more in it still loads here.
bool terrain_set_parse(terrain_set* out, const strview* text, const char* path) {
    set_clear(out);
    arrbuf tiles;
    arrbuf_init(&tiles);
    strview rest = *text;
    int32_t line_number = 0;
    const char* problem = nullptr;
    while (rest.begin < rest.end && !problem) {
        line_number++;
        const uint8_t* eol = (const uint8_t*)memchr(rest.begin, '\n', (size_t)(rest.end - rest.begin));
        strview line = {rest.begin, eol ? eol : rest.end};
        rest.begin = eol ? eol + 1 : rest.end;
        if (line.begin < line.end && line.end[-1] == '\r') line.end--;
        strview word;
        strview_token(&word, &line, " \t");
        if (word.begin == word.end || *word.begin == '#') continue;
        strview fields[5];
        int32_t field_count = 0;
        while (field_count < 5) {
            strview_token(&fields[field_count], &line, " \t");
            if (fields[field_count].begin == fields[field_count].end) break;
            field_count++;
        }
        strview extra;
        strview_token(&extra, &line, " \t");
        const bool has_extra = extra.begin != extra.end;
        if (strview_cmp(&word, "terrain") == 0) {
            const int64_t name_bytes = fields[0].end - fields[0].begin;
            if (field_count != 2 || has_extra) {
                problem = "a terrain line is: terrain NAME BASE";
            } else if (out->terrain_count == TERRAIN_MAX) {
                problem = "more terrains than a set holds";
            } else if (name_bytes >= TERRAIN_NAME_BYTES || strview_cmp(&fields[0], "-") == 0) {
                problem = "a terrain name is 1 to 31 bytes and not \"-\"";
            } else {
                terrain_def* def = &out->terrains[out->terrain_count + 1];
                if (!parse_value(&fields[1], &def->base)) {
                    problem = "a terrain's base tile is a number from 1";
                } else {
                    memcpy(def->name, fields[0].begin, (size_t)name_bytes);
                    def->name[name_bytes] = '\0';
                    out->terrain_count++;
                }
            }
        } else if (strview_cmp(&word, "tile") == 0) {
            terrain_tile tile = {};
            if (field_count != 5 || has_extra) {
                problem = "a tile line is: tile VALUE NW NE SW SE";
            } else if (!parse_value(&fields[0], &tile.value)) {
                problem = "a tile value is a number from 1";
            } else if ((int64_t)arrbuf_length(&tiles, sizeof(terrain_tile)) == TERRAIN_MAX_TILES) {
                problem = "more tile lines than a set holds";
            } else {
                for (int32_t k = 0; k < 4 && !problem; k++) {
                    if (!parse_corner(out, &fields[k + 1], &tile.corner[k]))
                        problem = "a corner names no terrain defined above it";
                }
                if (!problem) arrbuf_insert(&tiles, sizeof(tile), &tile);
            }
        }
    }
    if (problem) {
        fprintf(stderr, "terrains %s: line %d: %s\n", path, line_number, problem);
        arrbuf_free(&tiles);
        set_clear(out);
        return false;
    }
    // Every terrain's base tile counts as showing that terrain all over, listed
    // first so that plain ground wins over any variant drawn the same way.
    const int32_t listed = (int32_t)arrbuf_length(&tiles, sizeof(terrain_tile));
    out->tile_count = out->terrain_count + listed;
    out->tiles = (terrain_tile*)emalloc(sizeof(terrain_tile) * (size_t)(out->tile_count > 0 ? out->tile_count : 1));
    for (int32_t t = 1; t <= out->terrain_count; t++) {
        terrain_tile* base = &out->tiles[t - 1];
        base->value = out->terrains[t].base;
        memset(base->corner, t, sizeof(base->corner));
    }
    if (listed > 0) memcpy(out->tiles + out->terrain_count, tiles.data, sizeof(terrain_tile) * (size_t)listed);
    arrbuf_free(&tiles);
    index_values(out);
    return true;
}

bool terrain_set_load(terrain_set* out, const char* path) {
    set_clear(out);
    FILE* f = fopen(path, "rb");
    if (!f) {
        fprintf(stderr, "terrains %s: %s\n", path, strerror(errno));
        return false;
    }
    arrbuf text;
    arrbuf_init(&text);
    char chunk[4096];
    size_t got = 0;
    // A definition file is a few kilobytes; a larger one is not a definition file.
    constexpr uint64_t TERRAIN_MAX_FILE_BYTES = 1 << 20;
    bool too_large = false;
    while ((got = fread(chunk, 1, sizeof(chunk), f)) > 0) {
        if (text.size + got > TERRAIN_MAX_FILE_BYTES) {
            too_large = true;
            break;
        }
        arrbuf_insert(&text, got, chunk);
    }
    const bool read_failed = ferror(f) != 0;
    fclose(f);
    if (too_large || read_failed) {
        fprintf(stderr, "terrains %s: %s\n", path,
                too_large ? "larger than a definition file can be" : "cannot be read");
        arrbuf_free(&text);
        return false;
    }
    strview view;
    arrbuf_span(&view, &text);
    const bool ok = terrain_set_parse(out, &view, path);
    arrbuf_free(&text);
    return ok;
}

void terrain_set_free(terrain_set* set) {
    if (set->tiles) efree(set->tiles);
    if (set->by_value) efree(set->by_value);
    set_clear(set);
}

int32_t terrain_find(const terrain_set* set, const char* name) {
    for (int32_t t = 1; t <= set->terrain_count; t++) {
        if (strcmp(set->terrains[t].name, name) == 0) return t;
    }
    return TERRAIN_NONE;
}

// --- rules ---

const terrain_tile* terrain_tile_of(const terrain_set* set, int32_t value) {
    if (value <= 0 || value > set->max_value) return nullptr;
    const int32_t index = set->by_value[value];
    return index ? &set->tiles[index - 1] : nullptr;
}

// The nearest tile, where none shows exactly these corners: the most corners
// equal, then, of those, the most of the other corners showing the painted
// terrain (so a stroke stays visible where a pair of grounds has no transition
// tiles), then the first listed (base tiles come first). A set with any tile
// therefore always answers a tile, never the empty cell.
int32_t terrain_resolve(terrain_set* set, const uint8_t corner[4], uint8_t painted) {
    if (set->tile_count <= 0 || !set->tiles) return 0;
    const uint32_t key = ((uint32_t)corner[0] | (uint32_t)corner[1] << 5 | (uint32_t)corner[2] << 10 |
                          (uint32_t)corner[3] << 15 | (uint32_t)painted << 20) +
                         1;
    terrain_cache_slot* slot = &set->cache[(key * 2654435761u) >> 24];
    static_assert(TERRAIN_CACHE_SLOTS == 256, "the slot index is the hash's top 8 bits");
    if (slot->key == key) return slot->value;
    int32_t best = -1, best_score = -1;
    for (int32_t i = 0; i < set->tile_count; i++) {
        const terrain_tile* tile = &set->tiles[i];
        int32_t equal = 0, painted_elsewhere = 0;
        for (int32_t k = 0; k < 4; k++) {
            if (tile->corner[k] == corner[k]) {
                equal++;
            } else if (tile->corner[k] == painted) {
                painted_elsewhere++;
            }
        }
        const int32_t score = equal * 8 + painted_elsewhere;
        if (score > best_score) {
            best_score = score;
            best = i;
            if (equal == 4) break;
        }
    }
    slot->key = key;
    slot->value = set->tiles[best].value;
    return slot->value;
}

// --- painting ---

namespace {

struct paint_job {
    terrain_set* set;
    int32_t* cells;
    int32_t width, height;
    uint8_t terrain;
    // Which cells the stroke covers: either a rectangle or a mark per cell.
    int32_t x0, y0, x1, y1;
    const uint8_t* marks;  // width * height, or null for the rectangle
    terrain_change_fn changed;
    void* user_data;
};

bool cell_painted(const paint_job* job, int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= job->width || y >= job->height) return false;
    if (job->marks) return job->marks[(int64_t)y * job->width + x] != 0;
    return x >= job->x0 && x <= job->x1 && y >= job->y0 && y <= job->y1;
}

// A vertex takes the stroke's terrain when any cell that meets at it is painted.
bool vertex_painted(const paint_job* job, int32_t vx, int32_t vy) {
    return cell_painted(job, vx - 1, vy - 1) || cell_painted(job, vx, vy - 1) || cell_painted(job, vx - 1, vy) ||
           cell_painted(job, vx, vy);
}

// One cell after the stroke: painted cells show the terrain all over; their
// neighbours keep their own corners but for the vertices the stroke set. A
// neighbour of no terrain (empty, a wall) is left as it is, and so is any
// cell whose corners do not change, so variants of a ground stay.
bool update_cell(const paint_job* job, int32_t x, int32_t y) {
    int32_t* cell = &job->cells[(int64_t)y * job->width + x];
    const terrain_tile* now = terrain_tile_of(job->set, *cell);
    uint8_t want[4];
    if (cell_painted(job, x, y)) {
        memset(want, job->terrain, sizeof(want));
    } else {
        if (!now) return false;
        for (int32_t k = 0; k < 4; k++) {
            want[k] = vertex_painted(job, x + (k & 1), y + (k >> 1)) ? job->terrain : now->corner[k];
        }
    }
    if (now && memcmp(now->corner, want, sizeof(want)) == 0) return false;
    const int32_t value = terrain_resolve(job->set, want, job->terrain);
    if (value == *cell) return false;
    if (job->changed) job->changed(x, y, *cell, value, job->user_data);
    *cell = value;
    return true;
}

// Cells a stroke can change: those it paints and their eight neighbours, over
// the box [x0, x1] x [y0, y1] that holds them (clipped to the grid).
int32_t update_box(const paint_job* job, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    x0 = x0 < 0 ? 0 : x0;
    y0 = y0 < 0 ? 0 : y0;
    x1 = x1 >= job->width ? job->width - 1 : x1;
    y1 = y1 >= job->height ? job->height - 1 : y1;
    int32_t changed = 0;
    for (int32_t y = y0; y <= y1; y++) {
        for (int32_t x = x0; x <= x1; x++) {
            bool near = cell_painted(job, x, y);
            for (int32_t dy = -1; dy <= 1 && !near; dy++) {
                for (int32_t dx = -1; dx <= 1 && !near; dx++) near = cell_painted(job, x + dx, y + dy);
            }
            if (near && update_cell(job, x, y)) changed++;
        }
    }
    return changed;
}

}  // namespace

int32_t terrain_paint_rect(terrain_set* set, int32_t* cells, int32_t width, int32_t height, int32_t x0, int32_t y0,
                           int32_t x1, int32_t y1, uint8_t terrain, terrain_change_fn changed, void* user_data) {
    if (terrain == TERRAIN_NONE || terrain > set->terrain_count || width <= 0 || height <= 0) return 0;
    x0 = x0 < 0 ? 0 : x0;
    y0 = y0 < 0 ? 0 : y0;
    x1 = x1 >= width ? width - 1 : x1;
    y1 = y1 >= height ? height - 1 : y1;
    if (x0 > x1 || y0 > y1) return 0;
    const paint_job job = {set, cells, width, height, terrain, x0, y0, x1, y1, nullptr, changed, user_data};
    return update_box(&job, x0 - 1, y0 - 1, x1 + 1, y1 + 1);
}

// The region is the cells 4-connected to (x, y) that show the same ground: the
// same four corners where the start is a terrain tile (so a meadow of grass
// variants fills as one), else the same value.
int32_t terrain_fill(terrain_set* set, int32_t* cells, int32_t width, int32_t height, int32_t x, int32_t y,
                     uint8_t terrain, arrbuf* scratch, terrain_change_fn changed, void* user_data) {
    if (terrain == TERRAIN_NONE || terrain > set->terrain_count) return 0;
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    uint8_t* marks = (uint8_t*)emalloc((size_t)width * (size_t)height);
    memset(marks, 0, (size_t)width * (size_t)height);
    const int32_t start = cells[(int64_t)y * width + x];
    const terrain_tile* start_tile = terrain_tile_of(set, start);
    int32_t bx0 = x, by0 = y, bx1 = x, by1 = y;
    auto take = [&](int32_t cx, int32_t cy) {
        const int64_t i = (int64_t)cy * width + cx;
        if (marks[i]) return false;
        const terrain_tile* tile = terrain_tile_of(set, cells[i]);
        const bool same = start_tile ? tile && memcmp(tile->corner, start_tile->corner, 4) == 0 : cells[i] == start;
        if (!same) return false;
        marks[i] = 1;
        bx0 = cx < bx0 ? cx : bx0;
        by0 = cy < by0 ? cy : by0;
        bx1 = cx > bx1 ? cx : bx1;
        by1 = cy > by1 ? cy : by1;
        return true;
    };
    const flood_box box = {0, 0, width - 1, height - 1};
    flood_fill_with(scratch, &box, x, y, take);
    const paint_job job = {set, cells, width, height, terrain, 0, 0, -1, -1, marks, changed, user_data};
    const int32_t count = update_box(&job, bx0 - 1, by0 - 1, bx1 + 1, by1 + 1);
    efree(marks);
    return count;
}
