// The renderer's shared state, for its own files only (graphics.cpp and
// graphics_{programs,textures,camera,tmap,tmap_cache}.cpp; the font uses the
// public calls): programs, textures, the transform block, the flush state,
// statistics and the hooks each file gives the others. Everything here lives
// in namespace gfx_internal; the public API is graphics.hpp.
#pragma once

#include "glutil.hpp"
#include "graphics.hpp"

#include <algorithm>
#include <cstdint>

namespace gfx_internal {

// --- programs (graphics_programs.cpp) ---

struct shader_program {
    GLuint program;
    GLint u_projection;
    GLint u_view;
    GLint u_image_texture;
    GLint u_sprite_cr;
    GLint u_albedo_texture;
};

// The batch variants draw several records per instance, each record a quad
// of four indexed corners: a software rasteriser pays a fixed cost per
// instance and shades vertices in passes of its vector width, so four records
// an instance (sixteen corners, each shaded once thanks to the indices) cost
// a fraction of four one-quad instances of six vertices. Record j of an
// instance reads the attributes named with j, at location
// sprite_group_locations(clip) * j + the index of its name; the clip rectangle
// is an attribute only in the variants with the clip test, which is what
// leaves room for four records within sixteen attributes.
constexpr int32_t SPRITE_GROUP_MAX_LOCATIONS = 5;
constexpr int32_t SPRITE_MAX_ATTRIBUTES = 16;  // the least attribute count GL ES 3 and WebGL2 allow
constexpr int32_t SPRITE_CORNERS = 4;
constexpr int32_t SPRITE_QUAD_INDICES = 6;

#ifdef __EMSCRIPTEN__
constexpr int32_t SPRITE_MAX_STRIDE_BYTES = 255;  // WebGL's own cap on a vertex attribute's stride
#else
constexpr int32_t SPRITE_MAX_STRIDE_BYTES = 2048;  // the least GL ES 3.1 allows
#endif

constexpr int32_t sprite_group_locations(int32_t clip) {
    return clip ? SPRITE_GROUP_MAX_LOCATIONS : SPRITE_GROUP_MAX_LOCATIONS - 1;
}
// Records an instance: as many as the attributes and the stride allow,
// rounded down to a power of two so that it divides the power-of-two
// capacity the padding relies on. Four without the clip attribute and two
// with it here; two and two in a browser.
constexpr int32_t sprite_records_per_instance(int32_t clip) {
    const int32_t by_attributes = SPRITE_MAX_ATTRIBUTES / sprite_group_locations(clip);
    const int32_t by_stride = SPRITE_MAX_STRIDE_BYTES / (int32_t)sizeof(sprite_instance);
    const int32_t most = std::min(by_attributes, by_stride);
    int32_t records = 1;
    while (records * 2 <= most) records *= 2;
    return records;
}
constexpr int32_t SPRITE_MAX_RECORDS_PER_INSTANCE = 4;
static_assert(sprite_records_per_instance(0) <= SPRITE_MAX_RECORDS_PER_INSTANCE && sprite_records_per_instance(1) >= 2);
static_assert(sprite_group_locations(0) * sprite_records_per_instance(0) <= SPRITE_MAX_ATTRIBUTES);
static_assert(sprite_group_locations(1) * sprite_records_per_instance(1) <= SPRITE_MAX_ATTRIBUTES);
static_assert(sprite_records_per_instance(0) * (int32_t)sizeof(sprite_instance) <= SPRITE_MAX_STRIDE_BYTES);
static_assert(GFX_INITIAL_SPRITE_CAPACITY % SPRITE_MAX_RECORDS_PER_INSTANCE == 0, "a full buffer needs no padding");

// Each batch is drawn by the cheapest variant of the sprite program that gives
// the same pixels: only as many samplers as the batch has textures (a
// software rasteriser pays for every case of a switch), and the per-fragment
// clip test only when some record's clip rectangle cuts the target.
struct sprite_variant {
    shader_program shader;
    GLint u_batch_index;   // slot -> sampler table, in variants of 2 to 7 samplers
    uint32_t loaded_mask;  // slots whose table u_batch_index holds now, 0 for none
    bool built;            // tried; shader.program is 0 when it did not link
};
constexpr int32_t CLIP_VARIANTS = 2;  // 0: no clip test, 1: clip test

// The start-up frame (gfx_start_up_frame): a software rasteriser compiles a
// program at its first draw (llvmpipe: about 10 ms a kind of batch, most of
// it code it never caches), and at start-up that is most of the first
// frame's time, so every batch of up to three textures then draws with the
// clipped three-texture variant: one compile instead of one per kind of batch.
// It gives the same pixels: a unit the batch does not use is never selected,
// and an unclipped record's clip rectangle covers the whole target.
constexpr int32_t START_UP_SAMPLERS = 3;  // the editor's first frame: a tile or entity sheet, UI sheet, font page
extern bool start_up_frame_pending;       // gfx_start_up_frame was called; the next frame is the start-up frame
extern bool start_up_frame;               // drawing the start-up frame now

extern shader_program sprite_program;
extern shader_program tile_map_program;
extern shader_program tile_cells_program;
extern shader_program tile_grid_program;
extern shader_program post_clean;
extern shader_program debug_program;

// Every program from its shader files, sampler units set; for the start-up
// frame, only the sprite program's, the rest when programs_complete runs
// (after that frame, or before drawing with any of them).
void programs_build(bool start_up);
void programs_complete();
void programs_release();                                             // every program and variant
sprite_variant* sprite_variant_get(int32_t clip, int32_t samplers);  // compiled on its first use

// --- textures and the sprite table (graphics_textures.cpp) ---

constexpr sprite_sheet sprite_atlas[GFX_SPRITE_TYPES] = {
    {0, 16, 16},                      // SPRITE_ENTITIES
    {1, 16, 16},                      // SPRITE_TERRAIN
    {2, 16, 16},                      // SPRITE_CHARMAP
    {3, GFX_UI_CELLS, GFX_UI_CELLS},  // SPRITE_UI
};
// The terrain sheet's cells that are opaque all over, found from the decoded
// pixels: a tile map chunk of them hides whatever lies beneath it.
constexpr int32_t TERRAIN_CELLS = 16 * 16;
static_assert(TERRAIN_CELLS == 16 * 16, "terrain sheet of sprite_atlas");
extern bool terrain_cell_opaque[TERRAIN_CELLS];
// The terrain sheet's cells with any texel not fully transparent: a picture
// the picker offers. Unknown pixels (a test's texture) count as pictures.
extern bool terrain_cell_drawn[TERRAIN_CELLS];
extern texture_info texture_atlas[GFX_TEXTURE_SLOTS];

void textures_load();           // every slot, from the prefetch or decoded here
void textures_release();        // every slot's texture and whatever a prefetch left
void restore_trim_threshold();  // the allocator's run-time trimming, once the start-up frame is drawn

// --- transform block, flush state and statistics (graphics.cpp) ---

constexpr GLuint TRANSFORM_BINDING = 0;
constexpr GLuint SPRITE_DATA_BINDING = 1;
constexpr uint32_t MATRIX_BUFFER_BYTES = 128;  // projection then view, std140
constexpr uint32_t SPRITE_DATA_BYTES = 64;     // one vec4 per sprite type, std140
constexpr uint32_t VIEW_OFFSET_BYTES = 64;

// Two triangles over [-1, 1]^2, each vertex a position and a texture coordinate.
constexpr float UNIT_QUAD[24] = {
    -1, -1, 0, 0, 1, -1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, -1, 1, 0, 1, -1, -1, 0, 0,
};
static_assert(sizeof(UNIT_QUAD) == 96);

extern GLuint sprite_colrow_inv_buffer;  // u_SpriteDataBlock
extern uint32_t sprite_count;            // records waiting for the flush
extern vec4 clip_stack[GFX_CLIP_STACK_SIZE];
extern int32_t clip_id;
extern bool clip_region_valid;

extern int draw_count;
extern int tile_cell_draws;        // chunk draws by cell lookup
extern int tile_layer_copies;      // layer stacks copied from the retained ones
extern uint32_t tile_quads_drawn;  // cell quads drawn, over every tile draw so far (wraps around)
extern int grid_draws_now;         // gfx_draw_grid_now calls that drew
// Since gfx_clear nothing else is drawn: the frame is exactly its colour,
// in the framebuffer bound then. Any draw of the renderer clears the flag.
extern bool frame_is_clear;
extern GLint frame_clear_framebuffer;
// Bumped whenever something the tile layers' pixels depend on changes:
// a chunk rebuilt, a grid built or freed, covered marks, a sheet replaced.
extern uint64_t tile_pixels_generation;

void bind_flush_state();  // every slot on the unit of its number and both uniform blocks
void unbind_flush_state();
void sprite_buffer_shrink_after_window();  // once a frame, when nothing is recorded yet
void sprite_programs_next_frame();         // gfx_debug_sprite_programs_last_frame's count, at a frame's start

// --- camera and target (graphics_camera.cpp) ---

extern GLuint matrix_buffer;  // u_TransformBlock
extern mat4 projection;
const gfx_camera* camera_in_force();  // the camera while it is on, else the identity
void write_matrix(uint32_t offset, const mat4* m);
void clear_colour_buffer();  // the frame's clear; the retained tile layers start from the same
void camera_setup();         // transform block, post pass buffers, identity view
void camera_release();

// --- tile maps (graphics_tmap.cpp) and their retained layers (graphics_tmap_cache.cpp) ---

bool tmap_has_tiles(const gfx_tmap* tmap);   // some chunk holds a tile instance
void draw_batch_tmap(const gfx_tmap* tmap);  // the batch's tile map: its chunks in view that no higher layer hides
void draw_layers_now(const gfx_tmap* const* layers, const float* alphas,
                     int32_t count);  // the stack, into the framebuffer bound
void tile_draws_setup();              // the tile draws' vertex array and indices
void tile_programs_setup();           // the tile programs' units and uniform locations, once they are built
void tile_draws_release();
void tile_layer_cache_end();  // the retained layers' target, at gfx_end

// --- tile sheets (graphics_sheets.cpp) ---
void tile_sheets_release();  // every sheet's texture; the terrain stands in again
// Whole cells the tiles of the sheets in force reach past their own: from the
// cells left of a view into it, from those right of it, below and above.
struct cell_reach {
    int32_t left, right, below, above;
};
void tile_sheet_reach(cell_reach* out);

}  // namespace gfx_internal
