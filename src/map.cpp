// Map record and file format: the single-block map with its tile layers, the
// reader and writer of the line-oriented text file, and the bindings to the
// graphics scene and physics world. Map files come from users, so the reader
// checks every size and index before it touches the tile array.
#include "map.hpp"

#include "graphics_scene.hpp"
#include "physics.hpp"

#include <cctype>
#include <cstdarg>
#include <cstdlib>

// --- record ---

// Cells per layer in 64 bits, or -1 when a side is negative or a side or the
// cell count is above the limit.
static int64_t map_layer_cells(int32_t width, int32_t height) {
    if (width < 0 || height < 0) return -1;
    if (width > MAP_MAX_CELLS || height > MAP_MAX_CELLS) return -1;
    int64_t cells = (int64_t)width * (int64_t)height;
    return cells > MAP_MAX_CELLS ? -1 : cells;
}

// The silent allocation behind map_alloc and the reader, which word their own
// diagnostics. calloc, not emalloc: a size the heap refuses is a null result.
static map* map_alloc_block(int32_t width, int32_t height) {
    int64_t cells = map_layer_cells(width, height);
    if (cells < 0) return nullptr;
    size_t tile_bytes = (size_t)cells * MAP_LAYERS * sizeof(int32_t);
    auto* m = static_cast<map*>(calloc(1, sizeof(map) + tile_bytes));
    if (!m) return nullptr;
    m->width = width;
    m->height = height;
    m->tiles = reinterpret_cast<int32_t*>(m + 1);
    m->collisions = nullptr;
    return m;
}

map* map_alloc(int32_t width, int32_t height) {
    map* m = map_alloc_block(width, height);
    if (!m)
        printf("cannot create a %d x %d map: width and height must be 0 to %lld and W x H at most %lld\n", width,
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
    free(m);
}

static void map_add_collision(map* m, vec2 pos, vec2 half_size) {
    auto* rect = static_cast<map_collision*>(emalloc(sizeof(map_collision)));
    rect->pos = pos;
    rect->half_size = half_size;
    rect->next = m->collisions;
    m->collisions = rect;
}

// --- writer ---

// The text grows in an arrbuf on the default allocator, which is malloc, so its
// block is handed to the caller as is and released with free.
char* map_export(const map* m, uint64_t* len) {
    arrbuf text;
    arrbuf_init(&text);
    arrbuf_printf(&text, "size %d %d\n", m->width, m->height);
    int64_t layer_cells = (int64_t)m->width * (int64_t)m->height;
    if (m->width > 0 && m->height > 0) {
        int64_t tile_count = layer_cells * MAP_LAYERS;
        for (int64_t i = 0; i < tile_count; i++)
            if (m->tiles[i] > 0) arrbuf_printf(&text, "tile %lld %d\n", (long long)i, m->tiles[i]);
    }
    for (const map_collision* rect = m->collisions; rect; rect = rect->next)
        arrbuf_printf(&text, "collision %f %f %f %f\n", (double)rect->pos.x, (double)rect->pos.y,
                      (double)rect->half_size.x, (double)rect->half_size.y);
    if (len) *len = text.size;
    return reinterpret_cast<char*>(text.data);
}

// --- reader ---

struct map_reader {
    const char* path;     // named in every diagnostic
    int32_t line_number;  // 1-based number of the line being read
    map* result;          // map read so far, null before the first size line
};

static void map_reader_fail(const map_reader* reader, const char* format, ...) __attribute__((format(printf, 2, 3)));

// One line naming the file and line; the load then returns null.
static void map_reader_fail(const map_reader* reader, const char* format, ...) {
    printf("map %s:%d: ", reader->path, reader->line_number);
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    printf("\n");
}

static int map_next_int(strview* rest, int32_t* out) {
    strview token;
    strview_token(&token, rest, " ");
    return strview_int(&token, out);
}

static int map_next_float(strview* rest, float* out) {
    strview token;
    strview_token(&token, rest, " ");
    return strview_float(&token, out);
}

static int map_read_size(map_reader* reader, strview* rest) {
    int32_t width = 0, height = 0;
    if (!map_next_int(rest, &width) || !map_next_int(rest, &height)) {
        map_reader_fail(reader, "size line with a malformed number");
        return 0;
    }
    if (map_layer_cells(width, height) < 0) {
        map_reader_fail(reader, "size %d %d: width and height must be 0 to %lld and W x H at most %lld", width,
                        height, (long long)MAP_MAX_CELLS, (long long)MAP_MAX_CELLS);
        return 0;
    }
    map* fresh = map_alloc_block(width, height);
    if (!fresh) {
        map_reader_fail(reader, "size %d %d: out of memory", width, height);
        return 0;
    }
    map_free(reader->result);  // a later size line starts over with an empty map
    reader->result = fresh;
    return 1;
}

static int map_read_tile(map_reader* reader, strview* rest) {
    int32_t index = 0, value = 0;
    if (!map_next_int(rest, &index) || !map_next_int(rest, &value)) {
        map_reader_fail(reader, "tile line with a malformed number");
        return 0;
    }
    map* m = reader->result;
    if (!m) {
        map_reader_fail(reader, "tile line before the size line");
        return 0;
    }
    int64_t tile_count = (int64_t)m->width * m->height * MAP_LAYERS;
    if (index < 0 || index >= tile_count) {
        map_reader_fail(reader, "tile index %d outside 0 to %lld", index, (long long)tile_count - 1);
        return 0;
    }
    m->tiles[index] = value;
    return 1;
}

static int map_read_collision(map_reader* reader, strview* rest) {
    vec2 pos{}, half_size{};
    if (!map_next_float(rest, &pos.x) || !map_next_float(rest, &pos.y) || !map_next_float(rest, &half_size.x) ||
        !map_next_float(rest, &half_size.y)) {
        map_reader_fail(reader, "collision line with a malformed number");
        return 0;
    }
    if (!reader->result) {
        map_reader_fail(reader, "collision line before the size line");
        return 0;
    }
    map_add_collision(reader->result, pos, half_size);
    return 1;
}

// Unknown words are echoed, but a hostile file may hold control bytes or a
// megabyte-long word: print at most 64 bytes and show unprintable ones as '?'.
static void map_print_unknown(const strview* word) {
    constexpr int64_t MAP_ECHO_BYTES = 64;
    char shown[MAP_ECHO_BYTES + 1];
    int64_t length = word->end - word->begin;
    if (length > MAP_ECHO_BYTES) length = MAP_ECHO_BYTES;
    for (int64_t i = 0; i < length; i++) shown[i] = isprint(word->begin[i]) ? (char)word->begin[i] : '?';
    shown[length] = 0;
    printf("unknown command %s\n", shown);
}

// 1 to go on with the next line, 0 when the load fails.
static int map_read_command(map_reader* reader, strview line) {
    strview word;
    strview_token(&word, &line, " ");
    if (strview_cmp(&word, "size") == 0) return map_read_size(reader, &line);
    if (strview_cmp(&word, "tile") == 0) return map_read_tile(reader, &line);
    if (strview_cmp(&word, "collision") == 0) return map_read_collision(reader, &line);
    map_print_unknown(&word);
    return 1;
}

// Whether anything but blank space follows in the file.
static bool map_rest_has_text(FILE* file) {
    int c;
    while ((c = fgetc(file)) != EOF)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return true;
    return false;
}

map* map_load(const char* path) {
    fbuf file;
    allocator alloc;
    if (fbuf_open(&file, path, "r", allocator_default(&alloc)) != 0) return nullptr;
    map_reader reader{path, 0, nullptr};
    bool failed = false;
    for (;;) {
        reader.line_number++;
        if (fbuf_read_line(&file, '\n') == -1) {
            // An empty line ends the map by design; say so when it hides more text,
            // so the rest of a hand-edited file is not dropped unnoticed.
            if (!feof(file.file) && map_rest_has_text(file.file))
                printf("map %s:%d: empty line ends the map; the lines after it are ignored\n", path,
                       reader.line_number);
            break;
        }
        strview line;
        fbuf_data_view(&line, &file);
        if (!map_read_command(&reader, line)) {
            failed = true;
            break;
        }
    }
    fbuf_close(&file);
    if (failed) {
        map_free(reader.result);
        return nullptr;
    }
    if (!reader.result) printf("map %s: no size line\n", path);
    return reader.result;
}

// --- bindings ---

// Layers are contiguous W x H runs of the tile block, handed over as they are.
void map_set_gfx_scene(const map* m) {
    int64_t layer_cells = (int64_t)m->width * m->height;
    for (int32_t layer = 0; layer < MAP_LAYERS; layer++)
        gfx_scene_set_tilemap(layer, SPRITE_TERRAIN, m->width, m->height, m->tiles + layer * layer_cells);
}

// Map geometry: category 1 and an empty mask, so it never seeks contacts
// itself but meets every body whose mask holds 1.
void map_set_phx_scene(const map* m) {
    for (const map_collision* rect = m->collisions; rect; rect = rect->next) {
        phx_body* body = phx_data(phx_new());
        body->pos = rect->pos;
        body->half_size = rect->half_size;
        body->category = 1;
        body->mask = 0;
        body->tag = PHX_TAG_NONE;
        body->is_static = true;
        body->mass = 0.0f;
        body->restitution = 0.0f;
    }
}
