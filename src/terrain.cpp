// Terrain sets: the definition file's reader, the corner rule and the brush and
// fill over plain grids of tile values. Relies on util (views, buffers) and the
// one flood fill; knows nothing of maps, layers or undo: callers pass a grid and
// hear of each change through a callback.
#include "terrain.hpp"

#include "flood_fill.hpp"

#include <algorithm>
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

// The tiles by value, ascending, one entry a value (its first line's tile,
// as the first listed wins a tie), and a table by value for the values up to
// TERRAIN_DENSE_VALUES, which every sheet's tiles are but those of a tileset
// far up the gids: those are found by a binary search, so a set costs memory
// by its tiles whatever its values (a set naming tile 2000000000 stays a few
// bytes, not an 8 GB table), and the brush keeps its one load a lookup.
void index_values(terrain_set* set) {
    set->by_value = (int32_t*)emalloc(sizeof(int32_t) * (size_t)(set->tile_count > 0 ? set->tile_count : 1));
    for (int32_t i = 0; i < set->tile_count; i++) set->by_value[i] = i;
    const terrain_tile* tiles = set->tiles;
    std::stable_sort(set->by_value, set->by_value + set->tile_count,
                     [tiles](int32_t a, int32_t b) { return tiles[a].value < tiles[b].value; });
    int32_t count = 0;
    for (int32_t i = 0; i < set->tile_count; i++)
        if (count == 0 || tiles[set->by_value[count - 1]].value != tiles[set->by_value[i]].value)
            set->by_value[count++] = set->by_value[i];
    set->value_count = count;
    set->max_value = count ? tiles[set->by_value[count - 1]].value : 0;
    set->dense_max = std::min(set->max_value, TERRAIN_DENSE_VALUES);
    set->dense = (int32_t*)emalloc(sizeof(int32_t) * ((size_t)set->dense_max + 1));
    memset(set->dense, 0, sizeof(int32_t) * ((size_t)set->dense_max + 1));
    for (int32_t k = 0; k < count && tiles[set->by_value[k]].value <= set->dense_max; k++)
        set->dense[tiles[set->by_value[k]].value] = set->by_value[k] + 1;
}

// A tile's corners and its edges may come on two lines (a mixed set's tiles
// have both): the second line for a value fills what the first left out,
// while a line repeating what a value already has lists the tile again (the
// first listed wins, as on any tie).
void add_tile_line(arrbuf* tiles, arrbuf* given, int32_t value, const uint8_t terrains[4], bool edges) {
    const uint8_t part = edges ? 2 : 1;
    auto* listed = reinterpret_cast<terrain_tile*>(tiles->data);
    uint8_t* parts = given->data;
    const int64_t count = (int64_t)arrbuf_length(tiles, sizeof(terrain_tile));
    for (int64_t i = 0; i < count; i++) {
        if (listed[i].value != value || (parts[i] & part)) continue;
        memcpy(edges ? listed[i].edge : listed[i].corner, terrains, 4);
        parts[i] |= part;
        return;
    }
    terrain_tile tile = {};
    tile.value = value;
    memcpy(edges ? tile.edge : tile.corner, terrains, 4);
    arrbuf_insert(tiles, sizeof(tile), &tile);
    arrbuf_insert(given, 1, &part);
}

}  // namespace

// Lines: "terrain NAME BASE" numbers terrains from 1 in order; "tile VALUE NW NE
// SW SE" gives a tile's corners and "edge_tile VALUE N E S W" its edges, by
// terrain name ("-" for none). A set with tile lines is known by corners, one
// with edge_tile lines by edges, one with both by both. "#" starts a comment
// line; blank lines are skipped, and so are lines of other words, so a later
// file with more in it still loads here.
bool terrain_set_parse(terrain_set* out, const strview* text, const char* path) {
    set_clear(out);
    arrbuf tiles, given;
    arrbuf_init(&tiles);
    arrbuf_init(&given);
    strview rest = *text;
    int32_t line_number = 0;
    int32_t tile_lines = 0;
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
        const bool corner_line = strview_cmp(&word, "tile") == 0, edge_line = strview_cmp(&word, "edge_tile") == 0;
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
        } else if (corner_line || edge_line) {
            int32_t value = 0;
            uint8_t terrains[4] = {};
            if (field_count != 5 || has_extra) {
                problem = corner_line ? "a tile line is: tile VALUE NW NE SW SE"
                                      : "an edge_tile line is: edge_tile VALUE N E S W";
            } else if (!parse_value(&fields[0], &value)) {
                problem = "a tile value is a number from 1";
            } else if (tile_lines == TERRAIN_MAX_TILES) {
                problem = "more tile lines than a set holds";
            } else {
                for (int32_t k = 0; k < 4 && !problem; k++) {
                    if (!parse_corner(out, &fields[k + 1], &terrains[k]))
                        problem = "a corner or edge names no terrain defined above it";
                }
                if (!problem) {
                    add_tile_line(&tiles, &given, value, terrains, edge_line);
                    tile_lines++;
                    (edge_line ? out->edges : out->corners) = true;
                }
            }
        }
    }
    arrbuf_free(&given);
    if (problem) {
        fprintf(stderr, "terrains %s: line %d: %s\n", path, line_number, problem);
        arrbuf_free(&tiles);
        set_clear(out);
        return false;
    }
    // A set of terrains alone (no tile lines yet) paints by corners.
    if (!out->edges) out->corners = true;
    // Every terrain's base tile counts as showing that terrain all over, listed
    // first so that plain ground wins over any variant drawn the same way.
    const int32_t listed = (int32_t)arrbuf_length(&tiles, sizeof(terrain_tile));
    out->tile_count = out->terrain_count + listed;
    out->tiles = (terrain_tile*)emalloc(sizeof(terrain_tile) * (size_t)(out->tile_count > 0 ? out->tile_count : 1));
    for (int32_t t = 1; t <= out->terrain_count; t++) {
        terrain_tile* base = &out->tiles[t - 1];
        base->value = out->terrains[t].base;
        memset(base->corner, t, sizeof(base->corner));
        memset(base->edge, t, sizeof(base->edge));
    }
    if (listed > 0) memcpy(out->tiles + out->terrain_count, tiles.data, sizeof(terrain_tile) * (size_t)listed);
    arrbuf_free(&tiles);
    index_values(out);
    return true;
}

namespace {

bool load_set(terrain_set* out, const char* path, bool quiet) {
    set_clear(out);
    FILE* f = fopen(path, "rb");
    if (!f) {
        if (!quiet) fprintf(stderr, "terrains %s: %s\n", path, strerror(errno));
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
        if (!quiet)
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

}  // namespace

bool terrain_set_load(terrain_set* out, const char* path) {
    return load_set(out, path, false);
}

bool terrain_set_load_quiet(terrain_set* out, const char* path) {
    return load_set(out, path, true);
}

void terrain_set_free(terrain_set* set) {
    if (set->tiles) efree(set->tiles);
    if (set->by_value) efree(set->by_value);
    if (set->dense) efree(set->dense);
    set_clear(set);
}

bool terrain_set_same(const terrain_set* a, const terrain_set* b) {
    if (a->terrain_count != b->terrain_count || a->corners != b->corners || a->edges != b->edges ||
        a->max_value != b->max_value)
        return false;
    for (int32_t t = 1; t <= a->terrain_count; t++)
        if (strcmp(a->terrains[t].name, b->terrains[t].name) != 0 || a->terrains[t].base != b->terrains[t].base)
            return false;
    if (a->value_count != b->value_count) return false;
    for (int32_t k = 0; k < a->value_count; k++) {
        const terrain_tile *x = &a->tiles[a->by_value[k]], *y = &b->tiles[b->by_value[k]];
        if (x->value != y->value || (a->corners && memcmp(x->corner, y->corner, 4) != 0) ||
            (a->edges && memcmp(x->edge, y->edge, 4) != 0))
            return false;
    }
    return true;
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
    if (value <= set->dense_max) {
        const int32_t index = set->dense[value];
        return index ? &set->tiles[index - 1] : nullptr;
    }
    const terrain_tile* tiles = set->tiles;
    const int32_t* begin = set->by_value;
    const int32_t* end = begin + set->value_count;
    const int32_t* at =
        std::lower_bound(begin, end, value, [tiles](int32_t index, int32_t v) { return tiles[index].value < v; });
    return at != end && tiles[*at].value == value ? &tiles[*at] : nullptr;
}

// The nearest tile, where none shows exactly this pattern (its corners, its
// edges, or both, as the set knows tiles): the most of them equal, then, of
// those, the most of the others showing the painted terrain (so a stroke
// stays visible where a pair of grounds has no transition tiles), then the
// first listed (base tiles come first). A set with any tile therefore always
// answers a tile, never the empty cell.
int32_t terrain_resolve_edges(terrain_set* set, const uint8_t corner[4], const uint8_t edge[4], uint8_t painted) {
    if (set->tile_count <= 0 || !set->tiles) return 0;
    static constexpr uint8_t NONE[4] = {};
    const uint8_t* want_corner = set->corners ? corner : NONE;
    const uint8_t* want_edge = set->edges ? edge : NONE;
    uint64_t key = painted;
    for (int32_t k = 0; k < 4; k++) key = key << 10 | (uint64_t)want_corner[k] << 5 | want_edge[k];
    key++;
    terrain_cache_slot* slot = &set->cache[(uint32_t)((key * 0x9E3779B97F4A7C15ull) >> 56)];
    static_assert(TERRAIN_CACHE_SLOTS == 256, "the slot index is the hash's top 8 bits");
    if (slot->key == key) return slot->value;
    const int32_t slots = (set->corners ? 4 : 0) + (set->edges ? 4 : 0);
    int32_t best = -1, best_score = -1;
    for (int32_t i = 0; i < set->tile_count; i++) {
        const terrain_tile* tile = &set->tiles[i];
        int32_t equal = 0, painted_elsewhere = 0;
        auto compare = [&](const uint8_t* has, const uint8_t* want) {
            for (int32_t k = 0; k < 4; k++) {
                if (has[k] == want[k]) {
                    equal++;
                } else if (has[k] == painted) {
                    painted_elsewhere++;
                }
            }
        };
        if (set->corners) compare(tile->corner, want_corner);
        if (set->edges) compare(tile->edge, want_edge);
        const int32_t score = equal * 16 + painted_elsewhere;
        if (score > best_score) {
            best_score = score;
            best = i;
            if (equal == slots) break;
        }
    }
    slot->key = key;
    slot->value = set->tiles[best].value;
    return slot->value;
}

int32_t terrain_resolve(terrain_set* set, const uint8_t corner[4], uint8_t painted) {
    static constexpr uint8_t NONE[4] = {};
    return terrain_resolve_edges(set, corner, NONE, painted);
}

// --- writing ---

namespace {

void write_terrains(arrbuf* out, const terrain_set* set, const char* word, const uint8_t terrains[4], int32_t value) {
    arrbuf_printf(out, "%s %d", word, value);
    for (int32_t k = 0; k < 4; k++)
        arrbuf_printf(out, " %s", terrains[k] == TERRAIN_NONE ? "-" : set->terrains[terrains[k]].name);
    arrbuf_printf(out, "\n");
}

}  // namespace

// The base entries the reader adds are not written: the terrain lines bring them back.
void terrain_set_write(const terrain_set* set, arrbuf* out) {
    for (int32_t t = 1; t <= set->terrain_count; t++)
        arrbuf_printf(out, "terrain %s %d\n", set->terrains[t].name, set->terrains[t].base);
    for (int32_t i = set->terrain_count; i < set->tile_count; i++) {
        const terrain_tile* tile = &set->tiles[i];
        if (set->corners) write_terrains(out, set, "tile", tile->corner, tile->value);
        if (set->edges) write_terrains(out, set, "edge_tile", tile->edge, tile->value);
    }
}

void terrain_clean_name(const char* text, size_t length, char (&out)[TERRAIN_NAME_BYTES]) {
    size_t used = 0;
    for (size_t i = 0; i < length && text[i];) {
        // Whole UTF-8 characters only: a lead byte and its continuation bytes.
        size_t n = 1;
        while (i + n < length && ((uint8_t)text[i + n] & 0xC0) == 0x80) n++;
        if (used + n > TERRAIN_NAME_BYTES - 1) break;
        for (size_t k = 0; k < n; k++) {
            const char c = text[i + k];
            out[used++] = c == ' ' || c == '\t' || c == '\r' || c == '\n' || (uint8_t)c < 0x20 ? '_' : c;
        }
        i += n;
    }
    out[used] = '\0';
    if (used == 0 || strcmp(out, "-") == 0) memcpy(out, "ground", sizeof("ground"));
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

// An edge takes the stroke's terrain when either cell beside it is painted.
bool edge_painted(const paint_job* job, int32_t x, int32_t y, int32_t edge) {
    static constexpr int32_t DX[4] = {0, 1, 0, -1}, DY[4] = {-1, 0, 1, 0};
    return cell_painted(job, x, y) || cell_painted(job, x + DX[edge], y + DY[edge]);
}

// One cell after the stroke: painted cells show the terrain all over; their
// neighbours keep their own corners and edges but for the vertices and edges
// the stroke set. A neighbour of no terrain (empty, a wall) is left as it is,
// and so is any cell whose pattern does not change, so variants of a ground stay.
bool update_cell(const paint_job* job, int32_t x, int32_t y) {
    int32_t* cell = &job->cells[(int64_t)y * job->width + x];
    const terrain_tile* now = terrain_tile_of(job->set, *cell);
    uint8_t want_corner[4], want_edge[4];
    if (cell_painted(job, x, y)) {
        memset(want_corner, job->terrain, sizeof(want_corner));
        memset(want_edge, job->terrain, sizeof(want_edge));
    } else {
        if (!now) return false;
        for (int32_t k = 0; k < 4; k++) {
            want_corner[k] = vertex_painted(job, x + (k & 1), y + (k >> 1)) ? job->terrain : now->corner[k];
            want_edge[k] = edge_painted(job, x, y, k) ? job->terrain : now->edge[k];
        }
    }
    if (now && (!job->set->corners || memcmp(now->corner, want_corner, 4) == 0) &&
        (!job->set->edges || memcmp(now->edge, want_edge, 4) == 0))
        return false;
    const int32_t value = terrain_resolve_edges(job->set, want_corner, want_edge, job->terrain);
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
// same four corners and edges where the start is a terrain tile (so a meadow of grass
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
        const bool same = start_tile ? tile && (!set->corners || memcmp(tile->corner, start_tile->corner, 4) == 0) &&
                                           (!set->edges || memcmp(tile->edge, start_tile->edge, 4) == 0)
                                     : cells[i] == start;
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
