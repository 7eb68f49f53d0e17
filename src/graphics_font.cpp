// Bitmap fonts: reads a BMFont text descriptor (glyph table sorted by code
// point, missing characters reported once), lays text out line by line and
// draws one sprite record a glyph. Uses only the public renderer calls.
#include "graphics_font.hpp"

#include "assets.hpp"
#include "graphics.hpp"

#include <algorithm>
#include <cassert>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static font_info font_data[FONT_COUNT];

// A descriptor of every glyph the game's sheet can hold is a few tens of
// kilobytes; anything this large is no font.
constexpr int64_t FONT_MAX_FILE_BYTES = 16 << 20;

// Code points already reported missing, per font: a label drawn every frame
// would otherwise print its line every frame. Past the table's end new ones
// go unreported, which one last line says.
static int32_t font_missing[FONT_COUNT][FONT_MISSING_REPORTED_MAX];
static int32_t font_missing_count[FONT_COUNT];

// The character itself for the line, as UTF-8, when it is one that prints.
static void font_encode_shown(char out[5], int32_t code_point) {
    uint32_t c = (uint32_t)code_point;
    if (code_point < 0x20 || code_point == 0x7f || (c >= 0x80 && c < 0xa0) || (c >= 0xd800 && c < 0xe000) ||
        c > 0x10ffff) {
        out[0] = '?', out[1] = 0;
    } else if (c < 0x80) {
        out[0] = (char)c, out[1] = 0;
    } else if (c < 0x800) {
        out[0] = (char)(0xc0 | (c >> 6)), out[1] = (char)(0x80 | (c & 0x3f)), out[2] = 0;
    } else if (c < 0x10000) {
        out[0] = (char)(0xe0 | (c >> 12)), out[1] = (char)(0x80 | ((c >> 6) & 0x3f));
        out[2] = (char)(0x80 | (c & 0x3f)), out[3] = 0;
    } else {
        out[0] = (char)(0xf0 | (c >> 18)), out[1] = (char)(0x80 | ((c >> 12) & 0x3f));
        out[2] = (char)(0x80 | ((c >> 6) & 0x3f)), out[3] = (char)(0x80 | (c & 0x3f)), out[4] = 0;
    }
}

static void font_report_missing(int32_t font_number, int32_t code_point) {
    int32_t* reported = font_missing[font_number];
    int32_t* count = &font_missing_count[font_number];
    for (int32_t i = 0; i < *count && i < FONT_MISSING_REPORTED_MAX; i++)
        if (reported[i] == code_point) return;
    if (*count > FONT_MISSING_REPORTED_MAX) return;
    if (*count == FONT_MISSING_REPORTED_MAX) {
        printf("font %d: further missing characters are not reported\n", font_number);
        (*count)++;
        return;
    }
    reported[(*count)++] = code_point;
    char shown[5];
    font_encode_shown(shown, code_point);
    printf("cannot print character: %d (%s)\n", code_point, shown);
}

static void font_release(font_info* font) {
    free(font->chars);  // calloc'd
    *font = font_info{};
}

// "chars count=N": alternating key and value tokens split at "=" only.
// False, with the reason in *problem, for a count no font can have (not a
// number, more glyphs than Unicode has code points) or a table the heap
// refuses: the caller then refuses the whole descriptor.
static bool font_read_chars_line(font_info* font, strview rest, const char** problem) {
    for (;;) {
        strview key, value;
        strview_token(&key, &rest, "=");
        strview_token(&value, &rest, "=");
        if (key.begin == key.end || value.begin == value.end) return true;
        if (strview_cmp(&key, "count") != 0) continue;
        int32_t count = 0;
        if (!strview_int(&value, &count)) {
            *problem = "the glyph count is not a number";
            return false;
        }
        if (count > FONT_MAX_GLYPHS) {
            *problem = "the glyph count is larger than any font can hold";
            return false;
        }
        // A second "chars" line replaces the table; a count below 1 leaves no table,
        // so every later "char" line is ignored.
        free(font->chars);
        font->chars = nullptr;
        font->count = std::max(count, 0);
        if (font->count > 0) {
            // calloc, not emalloc: a table the heap refuses refuses the file, not the program.
            font->chars = static_cast<chardata*>(calloc((size_t)font->count, sizeof(chardata)));
            if (!font->chars) {
                font->count = 0;
                *problem = "no memory for its glyph table";
                return false;
            }
        }
    }
}

// Calls on_pair(key, value) for each "key=value" word of the rest of a line,
// stopping at the first word whose key or value is empty (a malformed word or
// the end of the line).
template <typename OnPair>
static void font_read_pairs(strview rest, OnPair on_pair) {
    for (;;) {
        strview word, key, value;
        strview_token(&word, &rest, " ");
        strview_token(&key, &word, "=");
        strview_token(&value, &word, "=");
        if (key.begin == key.end || value.begin == value.end) return;
        on_pair(key, value);
    }
}

static int32_t* font_char_field(chardata* glyph, const strview* key) {
    struct field_row {
        const char* key;
        size_t offset;
    };
    static constexpr field_row fields[] = {
        {"id", offsetof(chardata, id)},
        {"x", offsetof(chardata, x)},
        {"y", offsetof(chardata, y)},
        {"width", offsetof(chardata, width)},
        {"height", offsetof(chardata, height)},
        {"xoffset", offsetof(chardata, xoffset)},
        {"yoffset", offsetof(chardata, yoffset)},
        {"xadvance", offsetof(chardata, xadvance)},
    };
    for (const field_row& row : fields)
        if (strview_cmp(key, row.key) == 0)
            return reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(glyph) + row.offset);
    return nullptr;  // page, chnl and the like
}

// "char" lines fill the table in file order from the "chars" line on; lines
// before it (no table yet) and lines beyond count have nowhere to go and are
// ignored, so the table never holds more than count records.
static void font_read_char_line(font_info* font, int32_t* glyph_index, strview rest) {
    chardata* glyph = (font->chars && *glyph_index < font->count) ? &font->chars[*glyph_index] : nullptr;
    if (font->chars) (*glyph_index)++;
    if (!glyph) return;
    font_read_pairs(rest, [glyph](const strview& key, const strview& value) {
        if (int32_t* field = font_char_field(glyph, &key)) strview_int(&value, field);
    });
}

static void font_read_common_line(font_info* font, strview rest) {
    font_read_pairs(rest, [font](const strview& key, const strview& value) {
        if (strview_cmp(&key, "lineHeight") == 0) strview_int(&value, &font->line_height);
        if (strview_cmp(&key, "base") == 0) strview_int(&value, &font->base);
    });
}

// The renderer does not load it itself: the font is a client of the renderer
// (the public calls only), so whoever starts the renderer starts the font too.
int gfx_font_init() {
    return gfx_font_load(assets_path(FONT_DESCRIPTOR_PATH));
}

int gfx_font_load(const char* path) {
    font_info* font = &font_data[1];
    font_release(font);
    font_missing_count[1] = 0;  // a new descriptor may lack other characters
    // Read as the map and shader files are: regular files only, never blocking.
    char problem_text[160];
    int64_t size = 0;
    uint8_t* text = read_regular_file(path, FONT_MAX_FILE_BYTES, &size, problem_text, sizeof problem_text);
    if (!text) {
        // The program goes on without text: an empty table draws and measures nothing.
        printf("Could not open the font descriptor %s: %s\n", path, problem_text);
        return 0;
    }
    int32_t glyph_index = 0;
    bool chars_seen = false;
    const uint8_t* end = text + size;
    for (const uint8_t* p = text; p < end;) {
        const uint8_t* newline = static_cast<const uint8_t*>(memchr(p, '\n', (size_t)(end - p)));
        strview line{p, newline ? newline : end};
        p = newline ? newline + 1 : end;
        if (line.end > line.begin && line.end[-1] == '\r') line.end--;  // CRLF reads like LF
        // A blank line separates nothing in a descriptor: the lines after it count.
        strview word;
        strview_token(&word, &line, " ");
        if (strview_cmp(&word, "chars") == 0) {
            const char* problem = nullptr;
            if (!font_read_chars_line(font, line, &problem)) {
                printf("Could not read the font descriptor %s: %s\n", path, problem);
                free(text);
                font_release(font);
                return 0;
            }
            chars_seen = true;
            glyph_index = 0;
        } else if (strview_cmp(&word, "char") == 0) {
            font_read_char_line(font, &glyph_index, line);
        } else if (strview_cmp(&word, "common") == 0) {
            font_read_common_line(font, line);
        }
    }
    free(text);
    if (!chars_seen) {
        printf("Could not read the font descriptor %s: no chars line\n", path);
        font_release(font);
        return 0;
    }
    // Fewer "char" lines than count would leave all-zero records posing as
    // glyphs of code point 0; the table keeps only the records that were read.
    font->count = std::min(font->count, glyph_index);
    // Stable, so among glyphs of equal id the lookup finds the one listed first.
    if (font->count > 0)
        std::stable_sort(font->chars, font->chars + font->count,
                         [](const chardata& a, const chardata& b) { return a.id < b.id; });
    font->texture = TEXTURE_FONT;
    return 1;
}

const font_info* gfx_font_get(int32_t font) {
    assert(font >= 0 && font < FONT_COUNT);
    return &font_data[font];
}

static const chardata* font_find_glyph(const font_info* font, int32_t code_point) {
    const chardata* begin = font->chars;
    const chardata* end = begin + font->count;
    const chardata* found =
        std::lower_bound(begin, end, code_point, [](const chardata& glyph, int32_t id) { return glyph.id < id; });
    return (found != end && found->id == code_point) ? found : nullptr;
}

void parse_buffer(const strview* text, int32_t font_number, void* user, parser_fn callback) {
    const font_info* font = gfx_font_get(font_number);
    vec2 pen{0.0f, (float)(font->base - font->line_height)};
    const uint8_t* cursor = text->begin;
    while (cursor < text->end) {
        strview rest{cursor, text->end};
        int32_t code_point = utf8_decode(&rest);
        if (code_point == '\n') {
            pen.x = 0.0f;
            pen.y += (float)font->line_height;
        } else if (const chardata* glyph = font_find_glyph(font, code_point)) {
            vec2 at{pen.x + (float)glyph->xoffset, pen.y + (float)glyph->yoffset};
            callback(glyph, font_number, &at, user);
            pen.x += (float)glyph->xadvance;
        } else {
            font_report_missing(font_number, code_point);
        }
        // A sequence cut off by the end of the text ends the walk instead of
        // stepping the cursor past the end.
        if (utf8_lead_length(*cursor) > text->end - cursor) break;
        utf8_advance(&cursor);
    }
}

void gfx_font_glyph_place(font_glyph_quad* out, const chardata* glyph, const vec2* pen, const font_render_ctx* ctx,
                          vec2 page_size) {
    const float s = ctx->scale;
    out->half = vec2{(float)glyph->width * s * 0.5f, (float)glyph->height * s * 0.5f};
    // The glyph's top-left corner lands at origin + pen * scale.
    out->centre = vec2{ctx->origin.x + pen->x * s + out->half.x, ctx->origin.y + pen->y * s + out->half.y};
    out->tex_position = vec2{(float)glyph->x / page_size.x, (float)glyph->y / page_size.y};
    out->tex_size = vec2{(float)glyph->width / page_size.x, (float)glyph->height / page_size.y};
}

// Page size of the loaded image, not the descriptor's scaleW/scaleH.
static vec2 font_page_size(int32_t texture) {
    const texture_info* page = gfx_texture(texture);
    return vec2{(float)page->width, (float)page->height};
}

static void font_draw_glyph(const chardata* glyph, int32_t font_number, const vec2* pen, void* user) {
    const font_render_ctx* ctx = static_cast<const font_render_ctx*>(user);
    const int32_t texture = gfx_font_get(font_number)->texture;
    const vec2 page_size = font_page_size(texture);
    // Without a loaded page there is nothing to sample.
    if (page_size.x <= 0.0f || page_size.y <= 0.0f) return;
    font_glyph_quad quad;
    gfx_font_glyph_place(&quad, glyph, pen, ctx, page_size);
    const sprite page_cut{texture, quad.tex_position, quad.tex_size};
    gfx_draw_texture_rect(&page_cut, &quad.centre, &quad.half, 0.0f, &ctx->color);
}

static void font_measure_glyph(const chardata* glyph, int32_t font_number, const vec2* pen, void* user) {
    (void)font_number;
    vec2* extents = static_cast<vec2*>(user);
    extents->x = std::max(extents->x, pen->x + (float)glyph->xadvance);
    extents->y = std::max(extents->y, pen->y + (float)glyph->height);
}

void gfx_draw_font(int32_t font, const vec2* origin, float scale, const vec4* color, const strview* text) {
    font_render_ctx ctx{scale, *origin, *color};
    parse_buffer(text, font, &ctx, font_draw_glyph);
}

void gfx_font_size_view(vec2* out, int32_t font, float scale, const strview* text) {
    vec2 extents{0.0f, 0.0f};
    parse_buffer(text, font, &extents, font_measure_glyph);
    *out = vec2{extents.x * scale * 0.5f, extents.y * scale * 0.5f};
}

// Formats into a 1024-byte buffer; a longer result is cut to its first 1023 bytes.
static strview* font_format(strview* out, char (*buffer)[FONT_FORMAT_BYTES], const char* format, va_list args) {
    int written = vsnprintf(*buffer, FONT_FORMAT_BYTES, format, args);
    const int32_t length = std::clamp(written, 0, FONT_FORMAT_BYTES - 1);
    return to_strview_buffer(out, *buffer, (uint64_t)length);
}

void gfx_draw_font2(int32_t font, const vec2* origin, float scale, const vec4* color, const char* format, ...) {
    char buffer[FONT_FORMAT_BYTES];
    strview text;
    va_list args;
    va_start(args, format);
    font_format(&text, &buffer, format, args);
    va_end(args);
    gfx_draw_font(font, origin, scale, color, &text);
}

void gfx_font_size(vec2* out, int32_t font, float scale, const char* format, ...) {
    char buffer[FONT_FORMAT_BYTES];
    strview text;
    va_list args;
    va_start(args, format);
    font_format(&text, &buffer, format, args);
    va_end(args);
    gfx_font_size_view(out, font, scale, &text);
}
