// Renderer: instanced textured quads recorded on the CPU and uploaded per batch, the
// shader programs and textures, the sprite table, the clip stack and draw
// statistics; the camera, projection and quarter-size target. Tile map layers
// (graphics_tmap.hpp) are drawn by the renderer's own parts; fonts
// (graphics_font.hpp) sit on top of it. Include those headers where they are used.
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
    SPRITE_UI = 3,        // textures/ui.png, GFX_UI_CELLS x GFX_UI_CELLS cells; cell (0, 0) is opaque white
};
constexpr int32_t GFX_SPRITE_TYPES = 4;
constexpr int32_t GFX_TEXTURE_SLOTS = 5;
constexpr int32_t TEXTURE_FONT = 4;  // slot of the font page, linearly filtered
// Slot of a map's tile sheet: the sprite names the GL texture itself
// (sprite.sheet_texture). A batch holds one such texture at a time; a record
// of another draws what waits first, so the batch stays one instanced draw
// per sheet it changes to.
constexpr int32_t GFX_TEXTURE_SHEET = 5;
constexpr int32_t GFX_SAMPLER_UNITS = 8;                // length of the shaders' u_ImageTexture array
constexpr int32_t GFX_CLIP_STACK_SIZE = 1024;           // entries, the window rectangle included
constexpr uint32_t GFX_INITIAL_SPRITE_CAPACITY = 1024;  // instance records after gfx_init
// Frames (gfx_make_framebuffers calls) after which a buffer that these frames
// filled to at most a quarter shrinks to twice their largest batch.
constexpr uint32_t GFX_SPRITE_SHRINK_FRAMES = 120;

// A sub-image of one texture, in normalised coordinates from the image's top-left.
struct sprite {
    int32_t texture;             // texture slot 0 to 4, or GFX_TEXTURE_SHEET
    vec2 tex_position;           // top-left corner
    vec2 tex_size;               // width and height
    uint32_t sheet_texture = 0;  // with GFX_TEXTURE_SHEET: the sheet's GL texture (gfx_tile_sprite)
};

// The UI sheet holds 8 x 8 cells of 32 pixels: the icons fill its top rows,
// and a sheet no larger than that is less to decode and upload at start-up.
// The cell (col, row) as get_sprite cuts it, for tables made at compile time.
constexpr int32_t GFX_UI_CELLS = 8;
constexpr sprite gfx_ui_cell(int32_t col, int32_t row) {
    constexpr float CELL = 1.0f / (float)GFX_UI_CELLS;  // a power of two: every cell's corner is exact
    return {SPRITE_UI, {(float)col * CELL, (float)row * CELL}, {CELL, CELL}};
}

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

// --- lifecycle ---
void gfx_prefetch_textures();  // starts decoding the texture files on a worker thread (once the window is open); gfx_init waits for it
void gfx_prefetch_cancel();  // waits for that thread and drops what it decoded: a start-up that ends before gfx_init
struct gfx_tmap;             // graphics_tmap.hpp

void gfx_init();  // programs, textures, buffers, the first instance buffer; after the GL loader
void gfx_end();   // releases every GL object of the module

// --- batches and recording ---
void gfx_draw_begin(const gfx_tmap* tmap);  // opens a batch (blending on, clip depth 1); tmap drawn beneath, or null
void gfx_draw_end();                        // one instanced draw for the tile map, one for the records
void gfx_draw_texture_rect(const sprite* spr, const vec2* position, const vec2* size, float rotation,
                           const vec4* color);  // records one quad
// One quad of a tile's picture in one of the eight orientations of a cell's
// value (0 to 7, map.hpp's bits: D 1, V 2, H 4), as the tile map chunks draw it.
void gfx_draw_tile_rect(const sprite* spr, const vec2* position, const vec2* size, uint32_t orientation,
                        const vec4* color);
void gfx_draw_line(const vec2* from, const vec2* to, float thickness,
                   const vec4* color);  // band of half width thickness
void gfx_draw_rect(const vec2* position, const vec2* size, float thickness,
                   const vec4* color);  // outline as four lines

// --- sprite table ---
void get_sprite(sprite* out, int32_t sprite_type, int32_t col, int32_t row);  // cell (col, row) of a sheet
const sprite* gfx_white_texture();                                            // {3, (0, 0), (1/32, 1/32)}
int gfx_sprite_count_rows_cols(int32_t sprite_type, int* rows, int* cols);    // stores rows and cols, returns cols
const texture_info* gfx_texture(int32_t slot);                                // loaded size and GL name of a slot
void gfx_debug_set_texture(int32_t slot, uint32_t gl_name, int32_t width,
                           int32_t height);  // tests: replace a slot's texture (owned from then on)

// --- clip stack (window pixels) ---
void gfx_push_clip(const vec2* position, const vec2* size);  // pushes centre and half extents
void gfx_pop_clip();                                         // removes the top entry
void gfx_window_rectangle(vec4* out);                        // entry 0, the window rectangle

// --- statistics ---
int gfx_debug_draw_count();            // instanced draw calls since the last reset
int gfx_debug_tmap_cell_draws();       // of those, tile chunks drawn as one rectangle looking up its cells
int gfx_debug_tmap_layer_copies();     // gfx_tmap_draw_layers calls that copied the retained layers instead of drawing
int gfx_debug_grid_draws_now();        // grids gfx_draw_grid_now drew
int gfx_debug_sprites_rendered();      // sprite records drawn since the last reset
void gfx_debug_reset();                // both to 0
uint32_t gfx_debug_sprite_capacity();  // instance records the buffer holds now
uint32_t gfx_debug_sprite_count();     // records waiting for the next flush
const sprite_instance* gfx_debug_record(uint32_t index);  // a waiting record (CPU copy, uploaded at the flush)
// Distinct sprite programs the last whole frame drew with: a software
// rasteriser builds each program's code at its first draw, so a first frame
// of more than one pays that more than once.
int gfx_debug_sprite_programs_last_frame();

// --- camera, per-frame window setup, off-screen target ---

// The view: pixel = world * zoom + offset, per axis. Views never turn, so
// this is all of the view matrix the shaders get.
struct gfx_camera {
    vec2 zoom;    // pixels per world unit
    vec2 offset;  // pixel of the world origin
};

void gfx_make_framebuffers(int32_t width, int32_t height);  // projection, window clip rectangle, target on size change
// The next frame draws every batch of up to three textures with one program
// (the same pixels, one shader build); called before gfx_init, that builds
// only the sprite program and leaves the others for the frame after.
void gfx_start_up_frame();
void gfx_clear();                                             // clears the colour buffer to (0.2, 0.3, 0.7, 1)
void gfx_camera_set(const gfx_camera* camera);                // the view; identity while the camera is off
void gfx_set_camera(const vec2* offset, const vec2* zoom);    // the same from its two parts
const gfx_camera* gfx_camera_get();                           // the last camera set, on or off
void gfx_camera_set_enabled(bool enabled);                    // view or identity in the transform block
void gfx_world_to_pixel(const vec2* in, vec2* out);           // with the last camera set, on or off
void gfx_pixel_to_world(const vec2* in, vec2* out);           // the inverse; zoom must not be 0
void gfx_setup_draw_framebuffers();                           // draw into the quarter-size target
void gfx_end_draw_framebuffers();                             // back to the window
void gfx_render_present();                                    // post pass: the target onto the current framebuffer
const mat4* gfx_debug_projection();                           // the projection of the last gfx_make_framebuffers
void gfx_debug_target_size(int32_t* width, int32_t* height);  // texels of the off-screen target
