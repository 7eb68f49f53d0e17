// Our map text format: the fast writer (one formatter behind both map_export
// and the streamed save) and the line reader. Files come from users, so the
// reader checks every size and index before it touches the tile array.
// Sections: writer, reader, the painted-cell fast path, lines in pieces
#include "map.hpp"

#include "map_internal.hpp"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// --- writer ---

// Longest tile line: "tile 4194303 2147483647\n" is 24 bytes.
constexpr uint64_t MAP_TILE_LINE_MAX_BYTES = 24;
// A collision value printed as "%f": up to 39 integer digits for a float, sign,
// point and six decimals.
constexpr uint64_t MAP_DECIMAL_MAX_BYTES = 48;

// Numbers below 1000 from a table, one four-byte copy in place of a
// division per digit: tile values (every value of the terrain sheet) with
// their line feed, and the integer part and the two halves of the six
// decimals of a collision value.
constexpr int32_t MAP_TABLE_VALUES = 1000;
struct map_digit_table {
    uint32_t line[MAP_TABLE_VALUES];    // the digits and '\n' as laid out in memory
    uint8_t length[MAP_TABLE_VALUES];   // how many digits, not counting the '\n'
    uint32_t padded[MAP_TABLE_VALUES];  // three digits with leading zeros ("007")
};
static constexpr map_digit_table map_make_digit_table() {
    map_digit_table table{};
    for (int32_t value = 0; value < MAP_TABLE_VALUES; value++) {
        uint8_t bytes[4] = {};
        int32_t count = 0;
        if (value >= 100) bytes[count++] = (uint8_t)('0' + value / 100);
        if (value >= 10) bytes[count++] = (uint8_t)('0' + value / 10 % 10);
        bytes[count++] = (uint8_t)('0' + value % 10);
        bytes[count] = '\n';
        table.line[value] = bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 | (uint32_t)bytes[3] << 24;
        table.length[value] = (uint8_t)count;
        table.padded[value] = (uint32_t)('0' + value / 100) | (uint32_t)('0' + value / 10 % 10) << 8 |
                              (uint32_t)('0' + value % 10) << 16;
    }
    return table;
}
static constexpr map_digit_table MAP_DIGIT_TABLE = map_make_digit_table();

// One "%f" value, as printf prints it: the exact binary value rounded to six
// decimals, halfway cases to even, the sign kept even for a zero. A float is
// m x 2^e with m below 2^24, so the value in millionths is m x 10^6 shifted by
// e, worked out exactly in 64 bits for every float below about 9 x 10^12;
// larger ones and non-finite values go through std::to_chars, which rounds
// the same way (and spells "inf" and "-nan" as printf does).
static char* map_put_decimal(char* out, float value) {
    constexpr uint64_t MICROS_PER_UNIT = 1000000;
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    uint32_t exponent_bits = (bits >> 23) & 0xFF;
    uint64_t mantissa = bits & 0x7FFFFF;
    int32_t exponent = exponent_bits ? (int32_t)exponent_bits - 150 : -149;
    if (exponent_bits) mantissa |= 0x800000;
    uint64_t micros = 0;
    if (exponent_bits == 0xFF ||
        (exponent >= 0 && (exponent > 20 || (mantissa << exponent) > UINT64_MAX / MICROS_PER_UNIT))) {
#if defined(__cpp_lib_to_chars)
        return std::to_chars(out, out + MAP_DECIMAL_MAX_BYTES, (double)value, std::chars_format::fixed, 6).ptr;
#else
        // A C++ library without floating-point to_chars (the browser build's): printf itself.
        char text[64];
        int length = snprintf(text, sizeof text, "%f", (double)value);
        memcpy(out, text, (size_t)length);
        return out + length;
#endif
    }
    if (exponent >= 0) {
        micros = (mantissa << exponent) * MICROS_PER_UNIT;
    } else if (exponent > -64) {
        uint64_t scaled = mantissa * MICROS_PER_UNIT;  // below 2^44
        int32_t shift = -exponent;
        micros = scaled >> shift;
        uint64_t rest = scaled & ((1ull << shift) - 1);
        uint64_t half = 1ull << (shift - 1);
        if (rest > half || (rest == half && (micros & 1))) micros++;
    }  // else below 2^-64: far under half a millionth, so 0
    if (bits >> 31) *out++ = '-';
    // Four-byte copies may write past the digits; the next byte written goes
    // over them, and the line's room holds them.
    uint64_t whole = micros / MICROS_PER_UNIT;
    if (whole < MAP_TABLE_VALUES) {
        memcpy(out, &MAP_DIGIT_TABLE.line[whole], sizeof(uint32_t));
        out += MAP_DIGIT_TABLE.length[whole];
    } else {
        out = std::to_chars(out, out + 20, whole).ptr;
    }
    *out++ = '.';
    uint64_t fraction = micros % MICROS_PER_UNIT;
    memcpy(out, &MAP_DIGIT_TABLE.padded[fraction / 1000], sizeof(uint32_t));
    memcpy(out + 3, &MAP_DIGIT_TABLE.padded[fraction % 1000], sizeof(uint32_t));
    return out + 6;
}

// The tile index in decimal, kept from line to line: in a painted run each
// index is the last plus one, and adding one to the digits is cheaper than
// printing them again. The digits are the bytes of one 64-bit word in memory
// order, so the step works in a register and a line copies them with one
// store; kept in a byte array, the one-byte step and the eight-byte copy after
// it cost a store-forwarding stall on every line (half the formatting time).
struct map_index {
    int64_t value;    // the index the digits spell
    uint64_t digits;  // its decimal digits as laid out in memory, most significant first; zero bytes after
    int32_t length;   // how many of them
};
static_assert(MAP_LAYERS * MAP_MAX_CELLS - 1 <= 9999999, "a tile index fits the digits");
static_assert(std::endian::native == std::endian::little, "the word's low byte is the first digit");

static void map_index_set(map_index* index, int64_t value) {
    char text[sizeof index->digits] = {};
    index->value = value;
    index->length = (int32_t)(std::to_chars(text, text + sizeof text, value).ptr - text);
    memcpy(&index->digits, text, sizeof text);
}

// Plus one: the trailing nines become zeros and the digit before them goes
// up, without a loop; all nines (9, 99, ...) gain a digit and are set afresh.
static inline void map_index_step(map_index* index) {
    constexpr uint64_t ONES = 0x0101010101010101ull;
    int32_t used_bits = 8 * index->length;  // at most 56
    uint64_t not_nine = (index->digits ^ ('9' * ONES)) & ((1ull << used_bits) - 1);
    if (!not_nine) {
        map_index_set(index, index->value + 1);
        return;
    }
    // The last digit moved to the top byte: its leading zero bytes are the trailing nines.
    // A length is 1 to 7 (map_index_set) and not_nine is not 0, so every shift
    // is under 64; the analyzer cannot see that through the masks.
    // NOLINTBEGIN(clang-analyzer-core.UndefinedBinaryOperatorResult)
    int32_t nines = std::countl_zero(not_nine << (64 - used_bits)) / 8;
    uint64_t nine_ones = ((1ull << (8 * nines)) - 1) << (used_bits - 8 * nines) & ONES;
    // NOLINTEND(clang-analyzer-core.UndefinedBinaryOperatorResult)
    index->digits -= nine_ones * 9;
    index->digits += 1ull << (used_bits - 8 * nines - 8);
    index->value++;
}

// A painted cell's value and the line feed. Four bytes are written whatever
// the length; they stay inside the line's 24 bytes of slack.
static inline char* map_put_value_line(char* out, int32_t value) {
    if (value < MAP_TABLE_VALUES) {
        memcpy(out, &MAP_DIGIT_TABLE.line[value], sizeof(uint32_t));
        return out + MAP_DIGIT_TABLE.length[value] + 1;
    }
    out = std::to_chars(out, out + 11, value).ptr;
    *out++ = '\n';
    return out;
}

// "layer 12 " and the like: the command, the layer number and one space.
static char* map_put_layer_head(char* out, const char* command, int32_t layer) {
    const size_t length = strlen(command);
    memcpy(out, command, length);
    out = std::to_chars(out + length, out + length + 11, layer).ptr;
    *out++ = ' ';
    return out;
}

// Cells looked at together: a run with nothing painted, most of a sparse map,
// is passed over with one vectorised test.
constexpr int64_t MAP_EXPORT_CHUNK_CELLS = 64;
// Bytes always writable past a sink's limit: room is checked once per chunk of
// cells and once per collision line, so a whole chunk's lines at their longest
// (and the eight-byte index copy at the end of the last) fit, as does the
// longest collision line.
constexpr uint64_t MAP_COLLISION_LINE_MAX_BYTES = 10 + 4 * (MAP_DECIMAL_MAX_BYTES + 1) + 1;
constexpr uint64_t MAP_SINK_SLACK_BYTES = 2048;
static_assert(MAP_SINK_SLACK_BYTES >= MAP_EXPORT_CHUNK_CELLS * MAP_TILE_LINE_MAX_BYTES, "a chunk of tile lines fits");
static_assert(MAP_SINK_SLACK_BYTES >= MAP_COLLISION_LINE_MAX_BYTES, "a collision line fits");
// "object " + the longest kind name (under 16 bytes) + two decimals, spaces and '\n'.
constexpr uint64_t MAP_OBJECT_LINE_MAX_BYTES = 7 + 16 + 2 * (MAP_DECIMAL_MAX_BYTES + 1) + 1;
static_assert(MAP_SINK_SLACK_BYTES >= MAP_OBJECT_LINE_MAX_BYTES, "an object line fits");
static_assert(MAP_SINK_SLACK_BYTES >= 32 + MAP_LAYER_NAME_BYTES, "a layer line fits");
static_assert(MAP_SINK_SLACK_BYTES >= 48 + MAP_SHEET_PATH_BYTES + 3 * 48, "a tileset line and its companions fit");

// Where the formatter's text goes: lines are written at `out`, and once `out`
// has passed `limit` the sink's drain() makes room again (and moves out and
// limit). Both map_export (one growing block) and the streamed save (a small
// buffer written to the file as it fills) are sinks of the one formatter
// below, so their bytes cannot differ. The formatter is a template over the
// sink so each drain is inlined and `out` stays in a register.
template <typename Sink>
static inline bool map_sink_make_room(Sink* sink, char** out, int* error) {
    if (*out <= sink->limit) return true;
    sink->out = *out;
    *error = sink->drain();
    *out = sink->out;
    return *error == 0;
}

// Our text format of m into the sink: the size line, every painted cell in
// index order, then the rectangles from the head of the list. 0, or the
// drain's errno (the text then stops there). The sink starts with at least the
// slack free past out.
template <typename Sink>
static int map_format_text(const map* m, Sink* sink, const char* path) {
    char* out = sink->out;
    int error = 0;
    memcpy(out, "size ", 5);
    out = std::to_chars(out + 5, out + 16, m->width).ptr;
    *out++ = ' ';
    out = std::to_chars(out, out + 11, m->height).ptr;
    *out++ = '\n';
    // Names and marks come right after the size: a reader meets them before
    // the tiles, and older readers skip them as unknown commands.
    for (int32_t layer = 0; layer < MAP_LAYERS; layer++) {
        const map_layer& info = m->layers[layer];
        if (info.name[0]) {
            if (!map_sink_make_room(sink, &out, &error)) return error;
            out = map_put_layer_head(out, "layer ", layer);
            const size_t length = strnlen(info.name, MAP_LAYER_NAME_BYTES - 1);
            memcpy(out, info.name, length);
            out += length;
            *out++ = '\n';
        }
        const uint32_t flags = info.flags & MAP_LAYER_FLAGS_KNOWN;
        if (flags) {
            if (!map_sink_make_room(sink, &out, &error)) return error;
            out = map_put_layer_head(out, "layer_flags ", layer);
            const char* words = flags == (MAP_LAYER_HIDDEN | MAP_LAYER_LOCKED) ? "hidden,locked"
                                : flags == MAP_LAYER_HIDDEN                    ? "hidden"
                                                                               : "locked";
            const size_t length = strlen(words);
            memcpy(out, words, length);
            out += length;
            *out++ = '\n';
        }
    }
    // The cell size and the sheets before the tiles too, only when the map
    // has them: a map of the terrain sheet keeps the text it always had.
    if (m->tile_width != MAP_DEFAULT_TILE_PIXELS || m->tile_height != MAP_DEFAULT_TILE_PIXELS) {
        if (!map_sink_make_room(sink, &out, &error)) return error;
        out += snprintf(out, MAP_SINK_SLACK_BYTES, "tile_size %d %d\n", m->tile_width, m->tile_height);
    }
    for (int32_t i = 0; i < m->sheet_count; i++) {
        const map_sheet& sheet = m->sheets[i];
        char written[MAP_SHEET_PATH_BYTES];
        // A relative path too long for the record's field falls back to the
        // record's own, which the next read joins to the same file.
        if (!path || !map_relative_path(path, sheet.image, written, sizeof written))
            snprintf(written, sizeof written, "%s", sheet.image);
        if (!map_sink_make_room(sink, &out, &error)) return error;
        out += snprintf(out, MAP_SINK_SLACK_BYTES, "tileset %d %d %d %s\n", sheet.tile_width, sheet.tile_height,
                        sheet.first, written);
        if (sheet.margin || sheet.spacing)
            out += snprintf(out, MAP_SINK_SLACK_BYTES, "tileset_layout %d %d %d\n", sheet.first, sheet.margin,
                            sheet.spacing);
        if (sheet.key != MAP_SHEET_NO_KEY)
            out += snprintf(out, MAP_SINK_SLACK_BYTES, "tileset_key %d %06x\n", sheet.first, (unsigned)sheet.key);
        if (sheet.offset_x || sheet.offset_y)
            out += snprintf(out, MAP_SINK_SLACK_BYTES, "tileset_offset %d %d %d\n", sheet.first, sheet.offset_x,
                            sheet.offset_y);
    }
    // The terrain definitions, one "terrains" line each, before the tiles too.
    // A line goes out in pieces that each fit the slack.
    for (const char* line = m->terrains; line && *line;) {
        const char* eol = strchr(line, '\n');
        const size_t length = eol ? (size_t)(eol - line) : strlen(line);
        if (!map_sink_make_room(sink, &out, &error)) return error;
        memcpy(out, "terrains ", 9);
        out += 9;
        for (size_t done = 0; done < length;) {
            const size_t piece = std::min<size_t>(length - done, MAP_SINK_SLACK_BYTES / 2);
            if (!map_sink_make_room(sink, &out, &error)) return error;
            memcpy(out, line + done, piece);
            out += piece;
            done += piece;
        }
        *out++ = '\n';
        line = eol ? eol + 1 : line + length;
    }
    int64_t tile_count = m->width > 0 && m->height > 0 ? (int64_t)m->width * (int64_t)m->height * MAP_LAYERS : 0;
    map_index index{};
    map_index_set(&index, 0);
    index.value = -2;                 // so the first painted cell sets its digits afresh
    const int32_t* tiles = m->tiles;  // a local, so a store through out does not make it reload
    for (int64_t start = 0; start < tile_count; start += MAP_EXPORT_CHUNK_CELLS) {
        int64_t stop = start + MAP_EXPORT_CHUNK_CELLS;
        if (stop <= tile_count) {
            // The sign bit of (-v & ~v) is set exactly when v > 0: plain
            // integer steps over a fixed count, which the compiler vectorises.
            uint32_t positive = 0;
            for (int64_t k = 0; k < MAP_EXPORT_CHUNK_CELLS; k++) {
                uint32_t v = (uint32_t)tiles[start + k];
                positive |= (0u - v) & ~v;
            }
            if (!(positive >> 31)) continue;
        } else {
            stop = tile_count;
        }
        if (!map_sink_make_room(sink, &out, &error)) return error;
        for (int64_t i = start; i < stop; i++) {
            int32_t value = tiles[i];
            if (value <= 0) continue;
            memcpy(out, "tile ", 5);
            out += 5;
            if (i == index.value + 1)
                map_index_step(&index);
            else
                map_index_set(&index, i);
            // Eight bytes copied whatever the length: they stay inside this
            // line's 24 bytes of slack, and the next line writes over the rest.
            memcpy(out, &index.digits, sizeof index.digits);
            out += index.length;
            *out++ = ' ';
            out = map_put_value_line(out, value);
        }
    }
    for (const map_collision* rect = m->collisions; rect; rect = rect->next) {
        if (!map_sink_make_room(sink, &out, &error)) return error;
        memcpy(out, "collision", 9);
        out += 9;
        const float values[] = {rect->pos.x, rect->pos.y, rect->half_size.x, rect->half_size.y};
        for (float value : values) {
            *out++ = ' ';
            out = map_put_decimal(out, value);
        }
        *out++ = '\n';
    }
    // Objects after the rectangles, in placement order; the layer they stand
    // on only when the map names one, so maps without it keep their text.
    for (int32_t i = 0; i < m->object_count; i++) {
        if (!map_sink_make_room(sink, &out, &error)) return error;
        const map_object& object = m->objects[i];
        const char* name = map_object_kind_name(object.kind);
        if (!name) continue;  // not a kind this build knows: nothing a reader could take back
        memcpy(out, "object ", 7);
        out += 7;
        const size_t length = strlen(name);
        memcpy(out, name, length);
        out += length;
        *out++ = ' ';
        out = map_put_decimal(out, object.pos.x);
        *out++ = ' ';
        out = map_put_decimal(out, object.pos.y);
        *out++ = '\n';
    }
    if (m->objects_layer != MAP_OBJECTS_LAYER_TOP) {
        if (!map_sink_make_room(sink, &out, &error)) return error;
        memcpy(out, "objects_layer ", 14);
        out = std::to_chars(out + 14, out + 26, m->objects_layer).ptr;
        *out++ = '\n';
    }
    sink->out = out;
    return 0;
}

// map_export's sink: one block that grows when the text reaches its end.
constexpr uint64_t MAP_EXPORT_GROW_BYTES = 64 << 10;
static_assert(MAP_EXPORT_GROW_BYTES >= 2 * MAP_SINK_SLACK_BYTES, "a grown block has room past its limit");
struct map_export_sink {
    arrbuf text;  // size is brought up to date at each drain
    char* out;
    char* limit;
    void aim() {
        out = reinterpret_cast<char*>(text.data + text.size);
        limit = reinterpret_cast<char*>(text.data + text.capacity - MAP_SINK_SLACK_BYTES);
    }
    int drain() {
        text.size = (uint64_t)(reinterpret_cast<uint8_t*>(out) - text.data);
        arrbuf_reserve(&text, MAP_EXPORT_GROW_BYTES);
        aim();
        return 0;
    }
};

// The text straight into one block: room for every cell's line at its longest
// is reserved at once (pages never written are never touched, so a sparse map
// costs no more than its text), the rectangles' as they come. The block comes
// from the default allocator, which is malloc, so it is handed to the caller
// as is and released with free. No large-page hint here: it halved repeated
// exports, but a single one (what a caller does) paid the kernel's compaction
// for it, 380 to 560 ms against 120 to 340 ms without at 64 layers.
char* map_export(const map* m, uint64_t* len, const char* path) {
    map_export_sink sink{};
    arrbuf_init(&sink.text);
    int64_t tile_count = m->width > 0 && m->height > 0 ? (int64_t)m->width * (int64_t)m->height * MAP_LAYERS : 0;
    arrbuf_reserve(&sink.text, (uint64_t)tile_count * MAP_TILE_LINE_MAX_BYTES + MAP_EXPORT_GROW_BYTES);
    sink.aim();
    map_format_text(m, &sink, path);  // this sink's drain never fails
    sink.drain();
    sink.text.data[sink.text.size] = 0;
    if (len) *len = sink.text.size;
    return reinterpret_cast<char*>(sink.text.data);
}

int map_write_all(int fd, const char* text, uint64_t length) {
    uint64_t done = 0;
    while (done < length) {
        ssize_t n = write(fd, text + done, (size_t)(length - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        done += (uint64_t)n;
    }
    return 0;
}

// The save's sink: a buffer written to the file each time it fills, so a save
// touches no fresh memory in proportion to the map (faulting in and zeroing a
// whole text's pages cost a third of a large save), and each write copies a
// block that is still in the cache into the page cache. 1 MiB measured best
// of 64 KiB to 4 MiB (64 layers: 64 KiB 113 ms, 256 KiB 90, 1 MiB 78, 4 MiB
// 83): fewer, larger writes cost the file system less per byte. One static
// buffer, reused from save to save: the map module is used from one thread,
// as its last-problem text already assumes.
constexpr uint64_t MAP_STREAM_BUFFER_BYTES = 1 << 20;
static_assert(MAP_STREAM_BUFFER_BYTES >= 2 * MAP_SINK_SLACK_BYTES, "the buffer has room past its limit");
static char map_stream_buffer[MAP_STREAM_BUFFER_BYTES];

struct map_stream_sink {
    int fd;  // where the text goes
    char* out;
    char* limit;
    int drain() {
        int error = map_write_all(fd, map_stream_buffer, (uint64_t)(out - map_stream_buffer));
        out = map_stream_buffer;
        return error;
    }
};

int map_write_text(const map* m, int fd, const char* path) {
    map_stream_sink sink{fd, map_stream_buffer, map_stream_buffer + MAP_STREAM_BUFFER_BYTES - MAP_SINK_SLACK_BYTES};
    int error = map_format_text(m, &sink, path);
    return error ? error : sink.drain();
}

// --- reader ---

struct map_reader {
    const char* path;         // named in every diagnostic
    int32_t line_number;      // 1-based number of the line being read
    map* result;              // map read so far, null before the first size line
    diag_limit notes;         // caps the per-line notes (unknown commands) of one load
    int32_t player_line;      // line of the player object, 0 before one
    int32_t objects_dropped;  // object lines past MAP_MAX_OBJECTS, left out
    int32_t first_dropped;    // line of the first of them
    std::string terrains;     // the terrains lines' definitions, one a line, given to the map at the end
    bool terrains_dropped;    // they grew past MAP_TERRAINS_MAX_BYTES: the map keeps none
};

static void map_reader_fail(map_reader* reader, const char* format, ...) __attribute__((format(printf, 2, 3)));

// One line naming the file and line; the load then returns null.
static void map_reader_fail(map_reader* reader, const char* format, ...) {
    char reason[sizeof map_problem];
    va_list args;
    va_start(args, format);
    vsnprintf(reason, sizeof reason, format, args);  // the reasons are short; the path is printed whole
    va_end(args);
    diag_limit_end(&reader->notes);  // the count of held-back notes comes before the failure
    map_report("map %s:%d: %s", reader->path, reader->line_number, reason);
}

// A word from the file as it may be shown in a diagnostic: a hostile file may
// hold control bytes or a megabyte-long word, so at most 64 bytes, with
// unprintable ones as '?'.
constexpr int64_t MAP_ECHO_BYTES = 64;
static const char* map_shown_word(const strview* word, char (&shown)[MAP_ECHO_BYTES + 1]) {
    int64_t length = word->end - word->begin;
    if (length > MAP_ECHO_BYTES) length = MAP_ECHO_BYTES;
    for (int64_t i = 0; i < length; i++) shown[i] = isprint(word->begin[i]) ? (char)word->begin[i] : '?';
    shown[length] = 0;
    return shown;
}

// strview_token(out, rest, " ") with the ASCII bytes told apart here, inlined:
// nearly every byte of a map file is one. At a byte from 0x80 up the general
// tokenizer takes over from the start of the token, where it would have been
// in the same state, so both give the same tokens.
static inline void map_token(strview* out, strview* rest) {
    const uint8_t* p = rest->begin;
    const uint8_t* end = rest->end;
    while (p < end && (*p == ' ' || *p == 0)) p++;
    const uint8_t* start = p;
    while (p < end && *p != ' ' && *p != 0) {
        if (*p >= 0x80) {
            rest->begin = start;
            strview_token(out, rest, " ");
            return;
        }
        p++;
    }
    *out = strview{start, p};
    rest->begin = p < end ? p + 1 : end;
}

// strview_int's rule: an empty token is 0 (a missing number reads as 0),
// anything else the shared whole-token integer.
static inline bool map_parse_int(const strview* token, int32_t* out) {
    *out = 0;
    if (token->begin == token->end) return true;
    int64_t value = 0;
    if (!strview_parse_int(token, INT32_MIN, INT32_MAX, &value)) return false;
    *out = (int32_t)value;
    return true;
}

static int map_next_int(map_reader* reader, strview* rest, const char* command, int32_t* out) {
    strview token;
    map_token(&token, rest);
    if (map_parse_int(&token, out)) return 1;
    char shown[MAP_ECHO_BYTES + 1];
    map_reader_fail(reader, "%s line with a malformed number: %s is not an integer from %d to %d", command,
                    map_shown_word(&token, shown), INT32_MIN, INT32_MAX);
    return 0;
}

static int map_next_float(map_reader* reader, strview* rest, float* out, const char* command = "collision") {
    strview token;
    map_token(&token, rest);
    if (strview_float(&token, out)) return 1;
    char shown[MAP_ECHO_BYTES + 1];
    map_reader_fail(reader, "%s line with a malformed number: %s is not a decimal number", command,
                    map_shown_word(&token, shown));
    return 0;
}

static int map_read_size(map_reader* reader, strview* rest) {
    int32_t width = 0, height = 0;
    if (!map_next_int(reader, rest, "size", &width) || !map_next_int(reader, rest, "size", &height)) return 0;
    if (map_layer_cells(width, height) < 0) {
        map_reader_fail(reader, "size %d %d: width and height must be 0 to %lld and W x H at most %lld", width, height,
                        (long long)MAP_MAX_CELLS, (long long)MAP_MAX_CELLS);
        return 0;
    }
    map* fresh = map_alloc_block(width, height);
    if (!fresh) {
        map_reader_fail(reader, "size %d %d: out of memory", width, height);
        return 0;
    }
    map_free(reader->result);  // a later size line starts over with an empty map
    reader->result = fresh;
    reader->player_line = 0;
    reader->objects_dropped = 0;
    reader->terrains.clear();
    reader->terrains_dropped = false;
    return 1;
}

static int map_read_tile(map_reader* reader, strview* rest) {
    int32_t index = 0, value = 0;
    if (!map_next_int(reader, rest, "tile", &index) || !map_next_int(reader, rest, "tile", &value)) return 0;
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
    if (!map_next_float(reader, rest, &pos.x) || !map_next_float(reader, rest, &pos.y) ||
        !map_next_float(reader, rest, &half_size.x) || !map_next_float(reader, rest, &half_size.y))
        return 0;
    if (!reader->result) {
        map_reader_fail(reader, "collision line before the size line");
        return 0;
    }
    map_add_collision(reader->result, pos, half_size);
    return 1;
}

// `object KIND X Y`. A second player start is refused like a bad number: the
// file says two different things about where the level begins. Objects past
// the limit are left out (one line at the end says how many) and the map is
// kept: its tiles and walls are still good.
static int map_read_object(map_reader* reader, strview* rest) {
    strview word;
    map_token(&word, rest);
    vec2 pos{};
    const int32_t kind = map_object_kind_of(reinterpret_cast<const char*>(word.begin), (size_t)(word.end - word.begin));
    char shown[MAP_ECHO_BYTES + 1];
    if (kind < 0) {
        map_reader_fail(reader, "object line with an unknown kind: %s (player or dummy)", map_shown_word(&word, shown));
        return 0;
    }
    if (!map_next_float(reader, rest, &pos.x, "object") || !map_next_float(reader, rest, &pos.y, "object")) return 0;
    map* m = reader->result;
    if (!m) {
        map_reader_fail(reader, "object line before the size line");
        return 0;
    }
    if (!map_object_pos_ok(pos)) {
        map_reader_fail(reader, "object at %g %g: the centre must lie within %g of the origin", (double)pos.x,
                        (double)pos.y, (double)MAP_OBJECT_MAX_COORD);
        return 0;
    }
    if (kind == MAP_OBJECT_PLAYER && reader->player_line) {
        map_reader_fail(reader, "a second player start (the first is on line %d)", reader->player_line);
        return 0;
    }
    if (!map_insert_object(m, m->object_count, kind, pos)) {
        if (!reader->objects_dropped++) reader->first_dropped = reader->line_number;
        return 1;
    }
    if (kind == MAP_OBJECT_PLAYER) reader->player_line = reader->line_number;
    return 1;
}

static int map_read_objects_layer(map_reader* reader, strview* rest) {
    int32_t layer = 0;
    if (!map_next_int(reader, rest, "objects_layer", &layer)) return 0;
    if (!reader->result) {
        map_reader_fail(reader, "objects_layer line before the size line");
        return 0;
    }
    if (layer < 0 || layer >= MAP_LAYERS) {
        map_reader_fail(reader, "objects_layer %d outside 0 to %d", layer, MAP_LAYERS - 1);
        return 0;
    }
    reader->result->objects_layer = layer;
    return 1;
}

// The layer number of a layer or layer_flags line, checked; -1 when the load fails.
static int32_t map_read_layer_number(map_reader* reader, strview* rest, const char* command) {
    int32_t layer = 0;
    if (!map_next_int(reader, rest, command, &layer)) return -1;
    if (!reader->result) {
        map_reader_fail(reader, "%s line before the size line", command);
        return -1;
    }
    if (layer < 0 || layer >= MAP_LAYERS) {
        map_reader_fail(reader, "%s line for layer %d, outside 0 to %d", command, layer, MAP_LAYERS - 1);
        return -1;
    }
    return layer;
}

// "layer N NAME": the name is the rest of the line after the one space.
static int map_read_layer(map_reader* reader, strview* rest) {
    const int32_t layer = map_read_layer_number(reader, rest, "layer");
    if (layer < 0) return 0;
    map_layer& info = reader->result->layers[layer];
    const size_t length = (size_t)(rest->end - rest->begin);
    // A name that is not UTF-8 leaves the layer unnamed rather than refusing
    // the map: the tiles matter more than a label.
    if (!map_layer_clean_name(reinterpret_cast<const char*>(rest->begin), length, info.name) &&
        diag_limit_take(&reader->notes))
        printf("map %s:%d: layer %d's name is not UTF-8; the layer stays unnamed\n", reader->path, reader->line_number,
               layer);
    return 1;
}

// "layer_flags N hidden,locked": marks separated by commas; a mark this
// reader does not know is passed over with a note, as an unknown command is.
static int map_read_layer_flags(map_reader* reader, strview* rest) {
    const int32_t layer = map_read_layer_number(reader, rest, "layer_flags");
    if (layer < 0) return 0;
    strview words;
    map_token(&words, rest);
    uint32_t flags = 0;
    const uint8_t* p = words.begin;
    while (p < words.end) {
        const uint8_t* comma = static_cast<const uint8_t*>(memchr(p, ',', (size_t)(words.end - p)));
        const strview word{p, comma ? comma : words.end};
        if (word.end - word.begin == 6 && memcmp(word.begin, "hidden", 6) == 0)
            flags |= MAP_LAYER_HIDDEN;
        else if (word.end - word.begin == 6 && memcmp(word.begin, "locked", 6) == 0)
            flags |= MAP_LAYER_LOCKED;
        else if (word.begin != word.end && diag_limit_take(&reader->notes)) {
            char shown[MAP_ECHO_BYTES + 1];
            printf("map %s:%d: unknown layer mark %s\n", reader->path, reader->line_number,
                   map_shown_word(&word, shown));
        }
        p = comma ? comma + 1 : words.end;
    }
    reader->result->layers[layer].flags = flags;
    return 1;
}

// "tile_size W H": the pixels a cell spans, which sizes the tiles of sheets
// with other tile sizes and Tiled's pixel coordinates.
static int map_read_tile_size(map_reader* reader, strview* rest) {
    int32_t width = 0, height = 0;
    if (!map_next_int(reader, rest, "tile_size", &width) || !map_next_int(reader, rest, "tile_size", &height)) return 0;
    if (!reader->result) {
        map_reader_fail(reader, "tile_size line before the size line");
        return 0;
    }
    if (width < 1 || height < 1 || width > MAP_MAX_TILE_PIXELS || height > MAP_MAX_TILE_PIXELS) {
        map_reader_fail(reader, "tile_size %d %d: each side must be 1 to %d pixels", width, height,
                        MAP_MAX_TILE_PIXELS);
        return 0;
    }
    reader->result->tile_width = width;
    reader->result->tile_height = height;
    return 1;
}

// "tileset TILE_W TILE_H FIRST PATH": PATH is the rest of the line after one
// space (spaces allowed), relative to the map's folder or absolute. A sheet
// whose image cannot be read still loads: its cells show the missing-tile
// pattern, and the one line naming the file comes from the renderer.
static int map_read_tileset(map_reader* reader, strview* rest) {
    map_sheet sheet{};
    sheet.key = MAP_SHEET_NO_KEY;
    if (!map_next_int(reader, rest, "tileset", &sheet.tile_width) ||
        !map_next_int(reader, rest, "tileset", &sheet.tile_height) ||
        !map_next_int(reader, rest, "tileset", &sheet.first))
        return 0;
    if (!reader->result) {
        map_reader_fail(reader, "tileset line before the size line");
        return 0;
    }
    const size_t length = (size_t)(rest->end - rest->begin);
    if (length == 0) {
        map_reader_fail(reader, "tileset line without the path of its image");
        return 0;
    }
    char written[MAP_SHEET_PATH_BYTES];
    if (length >= sizeof written || memchr(rest->begin, 0, length)) {
        map_reader_fail(reader, "tileset path longer than %d bytes", MAP_SHEET_PATH_BYTES - 1);
        return 0;
    }
    memcpy(written, rest->begin, length);
    written[length] = 0;
    if (!map_join_path(reader->path, written, sheet.image, sizeof sheet.image)) {
        map_reader_fail(reader, "tileset path longer than %d bytes with the map's folder", MAP_SHEET_PATH_BYTES - 1);
        return 0;
    }
    if (const char* reason = map_add_sheet(reader->result, &sheet)) {
        map_reader_fail(reader, "tileset: %s", reason);
        return 0;
    }
    return 1;
}

// The sheet a tileset_layout or tileset_key line names by its first value.
static map_sheet* map_read_sheet_of(map_reader* reader, strview* rest, const char* command) {
    int32_t first = 0;
    if (!map_next_int(reader, rest, command, &first)) return nullptr;
    if (!reader->result) {
        map_reader_fail(reader, "%s line before the size line", command);
        return nullptr;
    }
    for (int32_t i = 0; i < reader->result->sheet_count; i++)
        if (reader->result->sheets[i].first == first) return &reader->result->sheets[i];
    map_reader_fail(reader, "%s line for tile value %d, where no tileset starts", command, first);
    return nullptr;
}

// "tileset_layout FIRST MARGIN SPACING": pixels around and between the tiles.
static int map_read_tileset_layout(map_reader* reader, strview* rest) {
    map_sheet* sheet = map_read_sheet_of(reader, rest, "tileset_layout");
    if (!sheet) return 0;
    int32_t margin = 0, spacing = 0;
    if (!map_next_int(reader, rest, "tileset_layout", &margin) ||
        !map_next_int(reader, rest, "tileset_layout", &spacing))
        return 0;
    if (margin < 0 || spacing < 0 || margin > MAP_MAX_TILE_PIXELS || spacing > MAP_MAX_TILE_PIXELS) {
        map_reader_fail(reader, "tileset_layout %d %d: margin and spacing must be 0 to %d pixels", margin, spacing,
                        MAP_MAX_TILE_PIXELS);
        return 0;
    }
    sheet->margin = margin;
    sheet->spacing = spacing;
    map_sheet_measure(sheet);
    return 1;
}

// "tileset_offset FIRST X Y": pixels the sheet's tiles are drawn moved by.
static int map_read_tileset_offset(map_reader* reader, strview* rest) {
    map_sheet* sheet = map_read_sheet_of(reader, rest, "tileset_offset");
    if (!sheet) return 0;
    int32_t x = 0, y = 0;
    if (!map_next_int(reader, rest, "tileset_offset", &x) || !map_next_int(reader, rest, "tileset_offset", &y))
        return 0;
    if (x < -MAP_MAX_TILE_PIXELS || x > MAP_MAX_TILE_PIXELS || y < -MAP_MAX_TILE_PIXELS || y > MAP_MAX_TILE_PIXELS) {
        map_reader_fail(reader, "tileset_offset %d %d: each must be -%d to %d pixels", x, y, MAP_MAX_TILE_PIXELS,
                        MAP_MAX_TILE_PIXELS);
        return 0;
    }
    sheet->offset_x = x;
    sheet->offset_y = y;
    return 1;
}

// "tileset_key FIRST RRGGBB": the colour drawn transparent.
static int map_read_tileset_key(map_reader* reader, strview* rest) {
    map_sheet* sheet = map_read_sheet_of(reader, rest, "tileset_key");
    if (!sheet) return 0;
    strview word;
    map_token(&word, rest);
    int32_t key = 0;
    bool ok = word.end - word.begin == 6;
    for (const uint8_t* p = word.begin; ok && p < word.end; p++) {
        const int digit = *p >= '0' && *p <= '9'                     ? *p - '0'
                          : (*p | 0x20) >= 'a' && (*p | 0x20) <= 'f' ? (*p | 0x20) - 'a' + 10
                                                                     : -1;
        ok = digit >= 0;
        key = key * 16 + digit;
    }
    if (!ok) {
        char shown[MAP_ECHO_BYTES + 1];
        map_reader_fail(reader, "tileset_key line with %s, not a colour RRGGBB", map_shown_word(&word, shown));
        return 0;
    }
    sheet->key = key;
    return 1;
}

// "terrains LINE": LINE (the rest after the one space) is one line of the terrain definitions of the map's sheet,
// kept as written (terrain.hpp reads them when the editor paints terrains).
static int map_read_terrains(map_reader* reader, strview* rest) {
    if (!reader->result) {
        map_reader_fail(reader, "terrains line before the size line");
        return 0;
    }
    if (reader->terrains_dropped) return 1;
    const size_t length = (size_t)(rest->end - rest->begin);
    if ((int64_t)(reader->terrains.size() + length + 1) > MAP_TERRAINS_MAX_BYTES) {
        printf("map %s:%d: terrain definitions longer than %lld bytes; the map keeps none\n", reader->path,
               reader->line_number, (long long)MAP_TERRAINS_MAX_BYTES);
        reader->terrains.clear();
        reader->terrains_dropped = true;
        return 1;
    }
    reader->terrains.append(reinterpret_cast<const char*>(rest->begin), length);
    reader->terrains += '\n';
    return 1;
}

// strview_cmp(&word, command) == 0 with the command's length known here.
template <size_t N>
static inline bool map_word_is(strview word, const char (&command)[N]) {
    return word.end - word.begin == (ptrdiff_t)(N - 1) && memcmp(word.begin, command, N - 1) == 0;
}

// 1 to go on with the next line, 0 when the load fails.
static int map_read_command(map_reader* reader, strview line) {
    strview word;
    map_token(&word, &line);
    if (map_word_is(word, "tile")) return map_read_tile(reader, &line);  // nearly every line
    if (map_word_is(word, "size")) return map_read_size(reader, &line);
    if (map_word_is(word, "collision")) return map_read_collision(reader, &line);
    if (map_word_is(word, "object")) return map_read_object(reader, &line);
    if (map_word_is(word, "objects_layer")) return map_read_objects_layer(reader, &line);
    if (map_word_is(word, "layer")) return map_read_layer(reader, &line);
    if (map_word_is(word, "layer_flags")) return map_read_layer_flags(reader, &line);
    if (map_word_is(word, "tileset")) return map_read_tileset(reader, &line);
    if (map_word_is(word, "tileset_layout")) return map_read_tileset_layout(reader, &line);
    if (map_word_is(word, "tileset_key")) return map_read_tileset_key(reader, &line);
    if (map_word_is(word, "tileset_offset")) return map_read_tileset_offset(reader, &line);
    if (map_word_is(word, "tile_size")) return map_read_tile_size(reader, &line);
    if (map_word_is(word, "terrains")) return map_read_terrains(reader, &line);
    char shown[MAP_ECHO_BYTES + 1];
    if (diag_limit_take(&reader->notes)) printf("unknown command %s\n", map_shown_word(&word, shown));
    return 1;
}

// Whether anything but blank space is in [p, end).
static bool map_rest_has_text(const uint8_t* p, const uint8_t* end) {
    for (; p < end; p++)
        if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') return true;
    return false;
}

// --- the painted-cell fast path ---

// A painted cell's line as the writer makes it, "tile <index> <value>\n"
// with one space each and plain digits (the value perhaps negative), read
// without the tokenizer: nearly every line of a large map is one. Returns the
// next line's start, or null for any other line (another command, other
// spacing, a CR, a number of more than eight digits, a cell outside the map,
// no map yet), which the general path then reads and reports exactly as
// before. The caller guarantees MAP_TILE_FAST_BYTES readable bytes at p.
constexpr int64_t MAP_TILE_FAST_BYTES = 32;  // the 8-byte loads below stay inside

static inline uint64_t map_load_word(const uint8_t* p) {
    uint64_t word;
    memcpy(&word, p, sizeof word);
    return word;
}

// The decimal digits at p, up to eight, worked on as one 64-bit word: how
// many there are and their value. A byte is a digit when its value less '0'
// is 0 to 9, which the high nibbles of x and x + 6 tell for all eight bytes
// at once (a carry out of a non-digit byte only reaches the bytes after it).
// The digits are moved to the word's top, leaving leading zeros, and summed
// pairwise: tens, then hundreds, then ten-thousands.
static inline int32_t map_read_digits(const uint8_t* p, uint32_t* value) {
    const uint64_t x = map_load_word(p) ^ 0x3030303030303030ull;
    const uint64_t not_digit = (x | (x + 0x0606060606060606ull)) & 0xF0F0F0F0F0F0F0F0ull;
    const int32_t count = not_digit ? std::countr_zero(not_digit) / 8 : 8;
    if (count == 0) return 0;
    uint64_t v = x << (8 * (8 - count));
    v = (v * 2561) >> 8 & 0x00FF00FF00FF00FFull;         // 10 * 2^8 + 1
    v = (v * 6553601) >> 16 & 0x0000FFFF0000FFFFull;     // 100 * 2^16 + 1
    *value = (uint32_t)((v * 42949672960001ull) >> 32);  // 10000 * 2^32 + 1
    return count;
}

// The index the next painted-cell line most likely holds: the last one plus
// one (the writer puts a painted run's cells in order), as the digits it
// would be written with. Checking the line against them costs less than
// reading its digits; a 9 in the last place would carry, so none is guessed.
struct map_index_guess {
    uint64_t digits;  // the digits as laid out in memory
    uint64_t mask;    // the bytes they take
    int32_t length;   // 0 for no guess
    uint32_t index;
};

static inline const uint8_t* map_read_tile_fast(map* m, int64_t tile_count, const uint8_t* p, map_index_guess* guess) {
    constexpr uint64_t TILE_WORD = 't' | 'i' << 8 | 'l' << 16 | (uint64_t)'e' << 24 | (uint64_t)' ' << 32;
    constexpr uint64_t FIVE_BYTES = 0xFFFFFFFFFFull;
    if ((map_load_word(p) & FIVE_BYTES) != TILE_WORD || !m) return nullptr;
    const uint8_t* s = p + 5;
    const uint64_t word = map_load_word(s);
    uint32_t index = 0, value = 0;
    int32_t digits = guess->length;
    if (digits && (word & guess->mask) == guess->digits && s[digits] == ' ') {
        index = guess->index;
    } else {
        digits = map_read_digits(s, &index);
        if (digits == 0 || s[digits] != ' ') return nullptr;
    }
    if (index >= tile_count) return nullptr;
    const uint64_t mask = digits == 8 ? ~0ull : (1ull << (8 * digits)) - 1;
    const uint64_t last_place = 1ull << (8 * (digits - 1));
    const bool carries = (word >> (8 * (digits - 1)) & 0xFF) == '9';
    *guess = {(word & mask) + last_place, mask, carries ? 0 : digits, index + 1};
    s += digits + 1;
    const bool negative = *s == '-';
    s += negative;
    digits = map_read_digits(s, &value);
    if (digits == 0 || s[digits] != '\n') return nullptr;
    m->tiles[index] = negative ? -(int32_t)value : (int32_t)value;
    return s + digits + 1;
}

// --- lines, in pieces ---

// What the reader made of a piece of text.
enum map_feed_result {
    MAP_FEED_MORE,    // every complete line read; more text may follow
    MAP_FEED_ENDED,   // an empty line ended the map (its number in line_number)
    MAP_FEED_FAILED,  // a line failed; the diagnostic is printed
};

// Reads the complete lines of [*p, end), and with last also a final line
// without its line feed; *p is left at the first byte not read (the start of
// an incomplete line). A line that runs past the limit fails even before its
// end is in.
static map_feed_result map_reader_feed(map_reader* reader, const uint8_t** p, const uint8_t* end, bool last) {
    const uint8_t* q = *p;
    map_feed_result result = MAP_FEED_MORE;
    for (;;) {
        // The painted cells in a run, until a line the fast path does not take.
        map* m = reader->result;
        const int64_t tile_count = m ? (int64_t)m->width * m->height * MAP_LAYERS : 0;
        int32_t line_number = reader->line_number;
        map_index_guess guess{};
        for (const uint8_t* next;
             end - q >= MAP_TILE_FAST_BYTES && (next = map_read_tile_fast(m, tile_count, q, &guess));) {
            q = next;
            line_number++;
        }
        reader->line_number = line_number;
        if (q >= end) break;
        const uint8_t* newline = static_cast<const uint8_t*>(memchr(q, '\n', (size_t)(end - q)));
        if (!newline && !last) {
            if (end - q > MAP_MAX_LINE_BYTES) {
                reader->line_number++;
                map_reader_fail(reader, "line longer than %lld bytes", (long long)MAP_MAX_LINE_BYTES);
                result = MAP_FEED_FAILED;
            }
            break;
        }
        reader->line_number++;
        const uint8_t* line_end = newline ? newline : end;
        const uint8_t* next = newline ? newline + 1 : end;
        if (line_end - q > MAP_MAX_LINE_BYTES) {
            map_reader_fail(reader, "line longer than %lld bytes", (long long)MAP_MAX_LINE_BYTES);
            result = MAP_FEED_FAILED;
            break;
        }
        // A carriage return before the line feed is dropped, so CRLF files read
        // exactly like their LF twins.
        if (newline && line_end > q && line_end[-1] == '\r') line_end--;
        if (line_end == q) {
            q = next;
            result = MAP_FEED_ENDED;
            break;
        }
        if (!map_read_command(reader, strview{q, line_end})) {
            result = MAP_FEED_FAILED;
            break;
        }
        q = next;
    }
    *p = q;
    return result;
}

// What a load comes to once the text is read: the map, or null after a failure.
static map* map_reader_finish(map_reader* reader, bool failed) {
    diag_limit_end(&reader->notes);
    if (failed) {
        map_free(reader->result);
        return nullptr;
    }
    if (!reader->result) {
        map_report("map %s: no size line", reader->path);
        return nullptr;
    }
    if (reader->objects_dropped)
        printf("map %s:%d: a map holds at most %d objects; this line and %d more object lines were left out\n",
               reader->path, reader->first_dropped, MAP_MAX_OBJECTS, reader->objects_dropped - 1);
    if (!reader->terrains.empty()) map_set_terrains(reader->result, reader->terrains.data(), reader->terrains.size());
    return reader->result;
}

// An empty line ends the map by design; say so when it hides more text, so
// the rest of a hand-edited file is not dropped unnoticed.
static void map_note_ignored_rest(const map_reader* reader) {
    printf("map %s:%d: empty line ends the map; the lines after it are ignored\n", reader->path, reader->line_number);
}

// Our format from the file, line by line up to an empty line or the end (each
// line's first word picks its command), a block at a time through one buffer:
// a load then touches no fresh memory in proportion to the file (faulting in
// a whole file's worth of fresh pages cost more than the reading itself), and
// each block is parsed while it is still in the cache. An incomplete last line
// moves to the buffer's start and the next block follows it. At most
// file_bytes are read: a file that grows meanwhile is read as it was.
// 256 KiB stays in a core's second-level cache between the kernel's copy and
// the parse; fresh-process loads of the 64-layer map, interleaved, load
// average 60: medians 380 and 446 ms against 460 and 486 ms with 1 MiB.
constexpr int64_t MAP_READ_BLOCK_BYTES = 256 << 10;
map* map_text_read_file(const char* path, int fd, int64_t file_bytes) {
    map_reader reader{path, 0, nullptr, {}, 0, 0, 0, {}, false};
    auto* buffer = static_cast<uint8_t*>(malloc((size_t)(MAP_READ_BLOCK_BYTES + MAP_MAX_LINE_BYTES + 1)));
    if (!buffer) {
        map_report("map %s: out of memory for its read buffer", path);
        return nullptr;
    }
    int64_t kept = 0, read_bytes = 0;
    bool failed = false, ended = false;
    for (;;) {
        const int64_t want = file_bytes - read_bytes < MAP_READ_BLOCK_BYTES ? file_bytes - read_bytes
                                                                            : MAP_READ_BLOCK_BYTES;
        ssize_t n = 0;
        if (want > 0) {
            n = read(fd, buffer + kept, (size_t)want);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                map_report("map %s: %s", path, strerror(errno));
                failed = true;
                break;
            }
        }
        read_bytes += n;
        const bool last = n == 0;  // the end of the file, or of what fstat gave
        const uint8_t* p = buffer;
        const uint8_t* end = buffer + kept + n;
        // A UTF-8 byte-order mark, as some editors on Windows write, is no command.
        if (read_bytes == n && end - p >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) p += 3;
        if (!ended) {
            const map_feed_result result = map_reader_feed(&reader, &p, end, last);
            if (result == MAP_FEED_FAILED) {
                failed = true;
                break;
            }
            ended = result == MAP_FEED_ENDED;
        }
        if (ended) {
            // What follows the empty line is only looked at for hidden text.
            if (map_rest_has_text(p, end)) {
                map_note_ignored_rest(&reader);
                break;
            }
            kept = 0;
        } else {
            // An incomplete line is at most MAP_MAX_LINE_BYTES (the feed
            // fails longer ones), so a block still fits behind it.
            kept = end - p;
            memmove(buffer, p, (size_t)kept);
        }
        if (last) break;
    }
    free(buffer);
    return map_reader_finish(&reader, failed);
}
