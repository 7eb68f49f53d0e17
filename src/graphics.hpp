// Renderer: instanced textured quads recorded on the CPU and uploaded per batch, the
// shader programs and textures, the sprite table, the clip stack and draw
// statistics; tile map layers; the camera, projection and quarter-size target.
#pragma once

#include "util.hpp"

#include <cstddef>
#include <cstdint>

// --- sprite table and textures ---

// Sprite types: rows of sprite_atlas.
enum : int32_t {
    SPRITE_ENTITIES = 0,  // textures/entities.png, 16 x 16 cells
    SPRITE_TERRAIN = 1,   // textures/terrain.png, 16 x 16 cells
    SPRITE_CHARMAP = 2,   // textures/charmap-cellphone.png, 16 x 16 cells
    SPRITE_UI = 3,        // textures/ui.png, 32 x 32 cells; cell (0, 0) is opaque white
};
constexpr int32_t GFX_SPRITE_TYPES = 4;
constexpr int32_t GFX_TEXTURE_SLOTS = 5;
constexpr int32_t TEXTURE_FONT = 4;          // slot of the font page, linearly filtered
constexpr int32_t GFX_SAMPLER_UNITS = 8;     // length of the shaders' u_ImageTexture array
constexpr int32_t GFX_CLIP_STACK_SIZE = 1024;  // entries, the window rectangle included
constexpr uint32_t GFX_INITIAL_SPRITE_CAPACITY = 1024;  // instance records after gfx_init
// Frames (gfx_make_framebuffers calls) after which a buffer that these frames
// filled to at most a quarter shrinks to twice their largest batch.
constexpr uint32_t GFX_SPRITE_SHRINK_FRAMES = 120;

// A sub-image of one texture, in normalised coordinates from the image's top-left.
struct sprite {
    int32_t texture;    // texture slot 0 to 4
    vec2 tex_position;  // top-left corner
    vec2 tex_size;      // width and height
};

// One cut of a texture into equal cells; the index in sprite_atlas is the sprite type.
struct sprite_sheet {
    int32_t texture;  // texture slot
    int32_t rows;
    int32_t cols;
};

// One loaded texture slot; all zero when the file could not be loaded.
struct texture_info {
    uint32_t gl_name;
    int32_t width;   // pixels
    int32_t height;  // pixels
};

// One quad in the instance buffer; the sprite vertex array reads these offsets.
struct sprite_instance {
    float rotation;        // 0: radians about the centre (v_InstRotation)
    uint32_t sprite_type;  // 4: texture slot, an integer attribute (v_InstSpriteType)
    vec2 position;         // 8: centre (v_InstPosition)
    vec2 size;             // 16: half extents, negative mirrors (v_InstSize)
    vec2 tex_position;     // 24: (v_InstTexPosition)
    vec2 tex_size;         // 32: (v_InstTexSize)
    vec4 color;            // 40: tint (v_InstColor)
    vec4 clip_region;      // 56: centre and half extents in window pixels (v_ClipRegion)
};
static_assert(sizeof(sprite_instance) == 72);
static_assert(offsetof(sprite_instance, rotation) == 0 && offsetof(sprite_instance, sprite_type) == 4);
static_assert(offsetof(sprite_instance, position) == 8 && offsetof(sprite_instance, size) == 16);
static_assert(offsetof(sprite_instance, tex_position) == 24 && offsetof(sprite_instance, tex_size) == 32);
static_assert(offsetof(sprite_instance, color) == 40 && offsetof(sprite_instance, clip_region) == 56);

// --- tile map layers ---

// Cells per side of a tile map chunk: a frame draws only the chunks in view
// and an edit rebuilds only the chunks it touched.
constexpr int32_t GFX_TMAP_CHUNK_CELLS = 32;

// Tile records a row of a chunk's record texture (its width in texels).
constexpr int32_t GFX_TMAP_RECORDS_PER_ROW = 32;

// One chunk's tiles on the GPU: a texture of tile_instance records, one an
// RGBA32UI texel (the floats' bits), row by row from texel (0, 0).
struct gfx_tmap_chunk {
    uint32_t texture;  // GL texture of the records; 0 while the chunk holds no tiles
    uint32_t cell_texture;  // GL texture of its 32 x 32 cells (0 empty, else sheet cell + 1); 0 when a value is off the sheet
    int32_t count;     // tile records in the texture
    uint16_t row_start[GFX_TMAP_CHUNK_CELLS + 1];  // first record of each of the chunk's grid rows; the last is count
    bool opaque;      // every cell of the chunk inside the grid holds a tile whose texels are all opaque
    bool solid_tiles;  // every tile it holds is opaque all over (cells may be empty): at full alpha it needs no blending
    bool covered;     // set by gfx_tmap_mark_covered: an opaque chunk of a higher layer hides this one
    bool dirty;       // cells changed since the buffer was built (gfx_tmap_touch)
};

// A grid of tiles cut into chunks of static buffers of tile instances.
struct gfx_tmap {
    gfx_tmap_chunk* chunks;   // chunks_x * chunks_y, row by row; null for an empty grid
    int32_t count;            // tile instances over all chunks
    int32_t sprite_type;      // sheet the tile values refer to
    int32_t width, height;    // cells
    int32_t chunks_x, chunks_y;
    bool negative_is_empty;   // values below 0 are empty too (the editor's rule), else only 0 is
    bool has_dirty;           // some chunk is dirty
};

// One non-empty tile: grid cell and sheet cell.
struct tile_instance {
    float x, y;           // grid column and row (v_InstPosition)
    float cell_col, cell_row;  // sheet cell (v_InstSpriteID)
};
static_assert(sizeof(tile_instance) == 16 && offsetof(tile_instance, cell_col) == 8);

// --- lifecycle ---
void gfx_prefetch_textures();  // starts decoding the texture files on a worker thread (once the window is open); gfx_init waits for it
void gfx_init();  // programs, textures, buffers, the first mapped instance buffer; after the GL loader
void gfx_end();   // releases every GL object of the module

// --- batches and recording ---
void gfx_draw_begin(const gfx_tmap* tmap);  // opens a batch (blending on, clip depth 1); tmap drawn beneath, or null
void gfx_draw_end();                        // one instanced draw for the tile map, one for the records
void gfx_draw_texture_rect(const sprite* spr, const vec2* position, const vec2* size, float rotation, const vec4* color);  // records one quad
void gfx_draw_line(const vec2* from, const vec2* to, float thickness, const vec4* color);  // band of half width thickness
void gfx_draw_rect(const vec2* position, const vec2* size, float thickness, const vec4* color);  // outline as four lines

// --- sprite table ---
void get_sprite(sprite* out, int32_t sprite_type, int32_t col, int32_t row);  // cell (col, row) of a sheet
const sprite* gfx_white_texture();                                   // {3, (0, 0), (1/32, 1/32)}
int gfx_sprite_count_rows_cols(int32_t sprite_type, int* rows, int* cols);  // stores rows and cols, returns cols
const texture_info* gfx_texture(int32_t slot);                        // loaded size and GL name of a slot
void gfx_debug_set_texture(int32_t slot, uint32_t gl_name, int32_t width, int32_t height);  // tests: replace a slot's texture (owned from then on)

// --- clip stack (window pixels) ---
void gfx_push_clip(const vec2* position, const vec2* size);  // pushes centre and half extents
void gfx_pop_clip();                                         // removes the top entry
void gfx_window_rectangle(vec4* out);                        // entry 0, the window rectangle

// --- statistics ---
int gfx_debug_draw_count();        // instanced draw calls since the last reset
int gfx_debug_tmap_cell_draws();   // of those, tile chunks drawn as one rectangle looking up its cells
int gfx_debug_tmap_layer_copies();  // gfx_tmap_draw_layers calls that copied the retained layers instead of drawing
int gfx_debug_grid_draws_now();    // grids gfx_draw_grid_now drew
int gfx_debug_sprites_rendered();  // sprite records drawn since the last reset
void gfx_debug_reset();            // both to 0
uint32_t gfx_debug_sprite_capacity();  // instance records the buffer holds now
uint32_t gfx_debug_sprite_count();     // records waiting for the next flush
const sprite_instance* gfx_debug_record(uint32_t index);  // a waiting record (CPU copy, uploaded at the flush)

// --- tile map layers ---
gfx_tmap gfx_tmap_new(int32_t sprite_type, int32_t width, int32_t height, const int32_t* tiles);  // chunked static buffers of non-zero tiles
gfx_tmap gfx_tmap_new_editable(int32_t sprite_type, int32_t width, int32_t height, const int32_t* tiles);  // the same, values <= 0 empty
void gfx_tmap_free(gfx_tmap* tmap);  // deletes every chunk's buffer and vertex array
void gfx_tmap_touch(gfx_tmap* tmap, int32_t x0, int32_t y0, int32_t x1, int32_t y1);  // cells [x0, x1] x [y0, y1] changed (clipped); CPU only
void gfx_tmap_sync(gfx_tmap* tmap, const int32_t* tiles);  // rebuilds the touched chunks from the same-sized grid
void gfx_tmap_mark_covered(gfx_tmap* const* layers, int32_t count);  // bottom-up stack drawn opaque: hide chunks under opaque ones
void gfx_tmap_draw_layers(const gfx_tmap* const* layers, const float* alphas, int32_t count);  // bottom-up stack now, each at its alpha; retained while unchanged
void gfx_debug_tmap_records(const gfx_tmap_chunk* chunk, tile_instance* out);  // tests: the chunk's count records read back
bool gfx_draw_grid_now(int32_t columns, int32_t rows, float shift, float thickness, const vec4* color);  // lines x = c - shift, y = r - shift (c, r whole, 0 to columns, rows) as gfx_draw_line draws each, at once beneath the batch; false (nothing drawn) where only recorded lines give those pixels
bool gfx_tile_is_opaque(int32_t sprite_type, int32_t value);  // the value's sheet cell has no texel below full alpha

// --- camera, per-frame window setup, off-screen target ---
void gfx_make_framebuffers(int32_t width, int32_t height);  // projection, window clip rectangle, target on size change
void gfx_start_up_frame();  // the next frame draws batches of up to two textures with one program (the same pixels, one shader compile)
void gfx_clear();                                           // clears the colour buffer to (0.2, 0.3, 0.7, 1)
void gfx_set_camera(const vec2* offset, const vec2* zoom);  // view: pixel = world * zoom + offset
void gfx_camera_set_enabled(bool enabled);                  // view or identity in the transform block
void gfx_world_to_pixel(const vec2* in, vec2* out);          // with the last camera set, on or off
void gfx_pixel_to_world(const vec2* in, vec2* out);          // the inverse; zoom must not be 0
void gfx_setup_draw_framebuffers();  // draw into the quarter-size target
void gfx_end_draw_framebuffers();    // back to the window
void gfx_render_present();           // post pass: the target onto the current framebuffer
const mat4* gfx_debug_projection();  // the projection of the last gfx_make_framebuffers
void gfx_debug_target_size(int32_t* width, int32_t* height);  // texels of the off-screen target

// --- fonts ---
// One bitmap font (number 1) read from a BMFont text descriptor at start-up;
// text is laid out line by line and drawn as one sprite record per glyph.

struct chardata {    // one glyph, as the descriptor lists it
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

constexpr int32_t FONT_COUNT = 2;              // entry 0 stays empty; every caller uses font 1
constexpr int32_t FONT_FORMAT_BYTES = 1024;    // formatting buffer; at most 1023 bytes are laid out
constexpr int32_t FONT_MAX_GLYPHS = 0x110000;  // one per Unicode code point; a larger count refuses the file
constexpr int32_t FONT_MISSING_REPORTED_MAX = 256;  // distinct missing characters reported per font load
constexpr const char* FONT_DESCRIPTOR_PATH = "fonts/bmfiles/roboto-slab.fnt";

int gfx_font_load(const char* path);        // reads a descriptor into font 1; 1 ok, 0 cannot open or refused (font empty)
const font_info* gfx_font_get(int32_t font);  // the font record (0 or 1)
void parse_buffer(const strview* text, int32_t font, void* user, parser_fn callback);  // layout walker
void gfx_font_glyph_place(font_glyph_quad* out, const chardata* glyph, const vec2* pen, const font_render_ctx* ctx,
                          vec2 page_size);  // quad of one glyph at its pen point
void gfx_draw_font(int32_t font, const vec2* origin, float scale, const vec4* color, const strview* text);  // draw text
void gfx_draw_font2(int32_t font, const vec2* origin, float scale, const vec4* color, const char* format, ...)
    __attribute__((format(printf, 5, 6)));  // printf, then draw
void gfx_font_size(vec2* out, int32_t font, float scale, const char* format, ...)
    __attribute__((format(printf, 4, 5)));  // printf, then half extents of the block
void gfx_font_size_view(vec2* out, int32_t font, float scale, const strview* text);  // half extents of the block
