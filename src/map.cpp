// Map record: the single block of tile layers, its collision rectangles and
// the limits every reader checks against. The text format, the files and the
// bindings are beside it (map_text.cpp, map_file.cpp, map_bind.cpp).
#include "map.hpp"

#include "map_internal.hpp"

#include <cassert>
#include <cstdarg>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/mman.h>

// --- record ---

// Cells per layer in 64 bits, or -1 when a side is negative or a side or the
// cell count is above the limit.
int64_t map_layer_cells(int32_t width, int32_t height) {
    if (width < 0 || height < 0) return -1;
    if (width > MAP_MAX_CELLS || height > MAP_MAX_CELLS) return -1;
    int64_t cells = (int64_t)width * (int64_t)height;
    return cells > MAP_MAX_CELLS ? -1 : cells;
}

// 2 MiB pages, where the system grants them on request (Linux), take 512
// times fewer page faults than 4 KiB ones when a large block is written whole.
// Only a hint: nothing else changes.
void map_prefer_large_pages(void* block, uint64_t bytes) {
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t MAP_LARGE_PAGE_BYTES = (uintptr_t)2 << 20;
    uintptr_t begin = ((uintptr_t)block + MAP_LARGE_PAGE_BYTES - 1) & ~(MAP_LARGE_PAGE_BYTES - 1);
    uintptr_t end = ((uintptr_t)block + bytes) & ~(MAP_LARGE_PAGE_BYTES - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}

// The silent allocation behind map_alloc and the reader, which word their own
// diagnostics. calloc, not emalloc: a size the heap refuses is a null result.
// The tile block gets the large-page hint: a load in a fresh process, as a
// user's conversion or the editor's first Load is, then pays 8 faults for a
// 256 x 256 x 64 map instead of 4096 (median of 15 fresh loads of that map,
// load average 24: 135 ms with the hint, 143 ms without).
map* map_alloc_block(int32_t width, int32_t height) {
    int64_t cells = map_layer_cells(width, height);
    if (cells < 0) return nullptr;
    size_t tile_bytes = (size_t)cells * MAP_LAYERS * sizeof(int32_t);
    auto* m = static_cast<map*>(calloc(1, sizeof(map) + tile_bytes));
    if (!m) return nullptr;
    map_prefer_large_pages(m, sizeof(map) + tile_bytes);
    m->width = width;
    m->height = height;
    m->tiles = reinterpret_cast<int32_t*>(m + 1);
    m->collisions = nullptr;
    m->objects = nullptr;
    m->object_count = m->object_capacity = 0;
    m->objects_layer = MAP_OBJECTS_LAYER_TOP;
    m->tile_width = m->tile_height = MAP_DEFAULT_TILE_PIXELS;
    m->terrains = nullptr;
    m->terrains_serial = 0;
    return m;
}

// The last diagnostic line, kept for callers that show it elsewhere than on
// standard output (the editor's status line).
char map_problem[MAP_PROBLEM_BYTES] = "";

void map_report(const char* format, ...) {
    va_list args, copy;
    va_start(args, format);
    va_copy(copy, args);
    vsnprintf(map_problem, sizeof map_problem, format, copy);  // may be cut; the printed line never is
    va_end(copy);
    vprintf(format, args);
    va_end(args);
    printf("\n");
}

const char* map_last_problem() {
    return map_problem;
}

map* map_alloc(int32_t width, int32_t height) {
    map* m = map_alloc_block(width, height);
    map_problem[0] = 0;
    if (!m && map_layer_cells(width, height) >= 0)
        map_report("cannot create a %d x %d map: out of memory", width, height);
    else if (!m)
        map_report("cannot create a %d x %d map: width and height must be 0 to %lld and W x H at most %lld", width,
                   height, (long long)MAP_MAX_CELLS, (long long)MAP_MAX_CELLS);
    return m;
}

void map_free(map* m) {
    if (!m) return;
    map_collision* rect = m->collisions;
    while (rect) {
        map_collision* next = rect->next;
        free(rect);
        rect = next;
    }
    free(m->objects);
    free(m->terrains);
    free(m);
}

map* map_copy(const map* m) {
    map* copy = map_alloc(m->width, m->height);
    if (!copy) return nullptr;
    memcpy(copy->tiles, m->tiles, (size_t)map_layer_cells(m->width, m->height) * MAP_LAYERS * sizeof(int32_t));
    // The list is newest first: added from its tail, each new head keeps the order.
    std::vector<const map_collision*> rects;
    for (const map_collision* r = m->collisions; r; r = r->next) rects.push_back(r);
    for (size_t i = rects.size(); i-- > 0;) map_add_collision(copy, rects[i]->pos, rects[i]->half_size);
    for (int32_t i = 0; i < m->object_count; i++) map_insert_object(copy, i, m->objects[i].kind, m->objects[i].pos);
    copy->objects_layer = m->objects_layer;
    memcpy(copy->layers, m->layers, sizeof copy->layers);
    copy->tile_width = m->tile_width;
    copy->tile_height = m->tile_height;
    copy->sheet_count = m->sheet_count;
    memcpy(copy->sheets, m->sheets, sizeof copy->sheets);
    if (m->terrains) map_set_terrains(copy, m->terrains, strlen(m->terrains));
    return copy;
}

// --- terrain definitions ---

bool map_set_terrains(map* m, const char* text, size_t length) {
    static uint64_t serials = 0;
    if ((int64_t)length > MAP_TERRAINS_MAX_BYTES) return false;
    m->terrains_serial = ++serials;
    free(m->terrains);
    m->terrains = nullptr;
    if (length == 0) return true;
    m->terrains = static_cast<char*>(emalloc(length + 1));
    memcpy(m->terrains, text, length);
    m->terrains[length] = '\0';
    return true;
}

// --- collision rectangles ---

map_collision* map_add_collision(map* m, vec2 pos, vec2 half_size) {
    return map_insert_collision(m, 0, pos, half_size);
}

map_collision* map_insert_collision(map* m, uint32_t position, vec2 pos, vec2 half_size) {
    map_collision** link = &m->collisions;
    for (uint32_t i = 0; i < position && *link; i++) link = &(*link)->next;
    auto* rect = static_cast<map_collision*>(emalloc(sizeof(map_collision)));
    *rect = {pos, half_size, *link};
    *link = rect;
    return rect;
}

void map_remove_collision(map* m, map_collision* rect) {
    map_collision** link = &m->collisions;
    while (*link && *link != rect) link = &(*link)->next;
    assert(*link);  // not a rectangle of this map
    *link = rect->next;
    free(rect);
}

// --- objects ---

namespace {
const char* const MAP_OBJECT_NAMES[MAP_OBJECT_KINDS] = {"player", "dummy"};
}

const char* map_object_kind_name(int32_t kind) {
    return kind >= 0 && kind < MAP_OBJECT_KINDS ? MAP_OBJECT_NAMES[kind] : nullptr;
}

int32_t map_object_kind_of(const char* word, size_t length) {
    for (int32_t kind = 0; kind < MAP_OBJECT_KINDS; kind++)
        if (strlen(MAP_OBJECT_NAMES[kind]) == length && memcmp(MAP_OBJECT_NAMES[kind], word, length) == 0) return kind;
    return -1;
}

bool map_object_pos_ok(vec2 pos) {
    return std::isfinite(pos.x) && std::isfinite(pos.y) && std::fabs(pos.x) <= MAP_OBJECT_MAX_COORD &&
           std::fabs(pos.y) <= MAP_OBJECT_MAX_COORD;
}

bool map_insert_object(map* m, int32_t index, int32_t kind, vec2 pos) {
    if (m->object_count >= MAP_MAX_OBJECTS) return false;
    if (m->object_count == m->object_capacity) {
        const int32_t capacity = m->object_capacity ? 2 * m->object_capacity : 16;
        m->objects = static_cast<map_object*>(erealloc(m->objects, (size_t)capacity * sizeof(map_object)));
        m->object_capacity = capacity;
    }
    if (index < 0) index = 0;
    if (index > m->object_count) index = m->object_count;
    memmove(m->objects + index + 1, m->objects + index, (size_t)(m->object_count - index) * sizeof(map_object));
    m->objects[index] = {kind, pos};
    m->object_count++;
    return true;
}

void map_remove_object(map* m, int32_t index) {
    assert(index >= 0 && index < m->object_count);
    memmove(m->objects + index, m->objects + index + 1, (size_t)(m->object_count - index - 1) * sizeof(map_object));
    m->object_count--;
}

int32_t map_player_start(const map* m) {
    for (int32_t i = 0; i < m->object_count; i++)
        if (m->objects[i].kind == MAP_OBJECT_PLAYER) return i;
    return -1;
}
// --- layer names and marks ---

bool map_layer_is_default(const map* m, int32_t layer) {
    return m->layers[layer].flags == 0 && m->layers[layer].name[0] == 0;
}

bool map_layer_has_tiles(const map* m, int32_t layer) {
    const int64_t cells = (int64_t)m->width * m->height;
    const int32_t* tiles = m->tiles + layer * cells;
    for (int64_t i = 0; i < cells; i++)
        if (tiles[i] > 0) return true;
    return false;
}

// Control characters (a tab, a stray carriage return) would break the one-line
// form of the name in our format and draw as nothing, so they are dropped; a
// longer name is cut at a whole character rather than refused, so a Tiled
// file with long layer names still loads.
bool map_layer_clean_name(const char* text, size_t length, char (&out)[MAP_LAYER_NAME_BYTES]) {
    out[0] = 0;
    const strview whole{reinterpret_cast<const uint8_t*>(text), reinterpret_cast<const uint8_t*>(text) + length};
    if (!utf8_is_valid(&whole)) return false;
    size_t used = 0;
    int32_t chars = 0;
    for (const uint8_t* p = whole.begin; p < whole.end && chars < MAP_LAYER_NAME_CHARS;) {
        const strview rest{p, whole.end};
        const int32_t code_point = utf8_decode(&rest);
        const int32_t bytes = utf8_lead_length(*p);
        if (code_point >= 0x20 && code_point != 0x7F && !(code_point >= 0x80 && code_point < 0xA0)) {
            memcpy(out + used, p, (size_t)bytes);
            used += (size_t)bytes;
            chars++;
        }
        p += bytes;
    }
    out[used] = 0;
    return true;
}
