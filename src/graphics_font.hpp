// Bitmap fonts: one BMFont text descriptor read at start-up; text laid out line by
// line and drawn as one sprite record per glyph through the public renderer calls.
#pragma once

#include "util.hpp"

#include <cstdint>

struct chardata {      // one glyph, as the descriptor lists it
    int32_t id;        // Unicode code point
    int32_t width;     // glyph rectangle width in page pixels
    int32_t height;    // glyph rectangle height in page pixels
    int32_t x;         // left edge of the rectangle on the page
    int32_t y;         // top edge of the rectangle on the page
    int32_t xadvance;  // pen advance after the glyph
    int32_t xoffset;   // horizontal offset of the rectangle from the pen
    int32_t yoffset;   // vertical offset of the rectangle from the pen
};
static_assert(sizeof(chardata) == 32);

struct font_info {
    int32_t count;        // glyph records in chars
    int32_t texture;      // texture slot of the page
    int32_t base;         // descriptor "base"
    int32_t line_height;  // descriptor "lineHeight"
    chardata* chars;      // count glyphs sorted by ascending id, owned by the font
};

struct font_render_ctx {  // what the drawing walker carries
    float scale;
    vec2 origin;  // top-left of the text block
    vec4 color;
};

struct font_glyph_quad {  // where one glyph lands: the arguments of its sprite record
    vec2 tex_position;    // normalised top-left of the glyph on the page
    vec2 tex_size;        // normalised size of the glyph on the page
    vec2 centre;          // quad centre
    vec2 half;            // quad half extents
};

// The walker's callback: glyph, font number, the glyph's pen point, caller context.
using parser_fn = void (*)(const chardata* glyph, int32_t font, const vec2* pen, void* user);

constexpr int32_t FONT_COUNT = 2;                   // entry 0 stays empty; every caller uses font 1
constexpr int32_t FONT_FORMAT_BYTES = 1024;         // formatting buffer; at most 1023 bytes are laid out
constexpr int32_t FONT_MAX_GLYPHS = 0x110000;       // one per Unicode code point; a larger count refuses the file
constexpr int32_t FONT_MISSING_REPORTED_MAX = 256;  // distinct missing characters reported per font load
constexpr const char* FONT_DESCRIPTOR_PATH = "fonts/bmfiles/roboto-slab.fnt";

int gfx_font_init();  // the game's font (FONT_DESCRIPTOR_PATH under the asset root) into font 1; after gfx_init, as gfx_font_load
int gfx_font_load(const char* path);  // reads a descriptor into font 1; 1 ok, 0 cannot open or refused (font empty)
const font_info* gfx_font_get(int32_t font);                                           // the font record (0 or 1)
void parse_buffer(const strview* text, int32_t font, void* user, parser_fn callback);  // layout walker
void gfx_font_glyph_place(font_glyph_quad* out, const chardata* glyph, const vec2* pen, const font_render_ctx* ctx,
                          vec2 page_size);  // quad of one glyph at its pen point
void gfx_draw_font(int32_t font, const vec2* origin, float scale, const vec4* color, const strview* text);  // draw text
void gfx_draw_font2(int32_t font, const vec2* origin, float scale, const vec4* color, const char* format, ...)
    __attribute__((format(printf, 5, 6)));  // printf, then draw
void gfx_font_size(vec2* out, int32_t font, float scale, const char* format, ...)
    __attribute__((format(printf, 4, 5)));  // printf, then half extents of the block
void gfx_font_size_view(vec2* out, int32_t font, float scale, const strview* text);  // half extents of the block
