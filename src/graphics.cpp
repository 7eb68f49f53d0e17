// Renderer core: the instance buffer of sprite records (CPU memory, one upload a
// flush), batches and their one draw, lines and rectangles, the clip stack,
// draw statistics, and the lifecycle that sets the other renderer files up.
// Programs, textures, camera, tile maps and fonts live beside it (graphics_*.cpp).
// Sections: instance buffer, recording, lifecycle, batches and recording, clip stack, statistics.
#include "graphics_internal.hpp"

#include "assets.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

namespace gfx_internal {

GLuint sprite_colrow_inv_buffer;
uint32_t sprite_count;
vec4 clip_stack[GFX_CLIP_STACK_SIZE];
int32_t clip_id = 1;
bool clip_region_valid;
int draw_count;
int tile_cell_draws;
int tile_layer_copies;
uint32_t tile_quads_drawn;
int grid_draws_now;
bool frame_is_clear;
GLint frame_clear_framebuffer;
uint64_t tile_pixels_generation = 1;

}  // namespace gfx_internal

using namespace gfx_internal;

namespace {

// Lines sample a speck well inside the white cell so filtering never reaches its edge.
constexpr sprite LINE_SPRITE = {3, {0.0f, 0.0f}, {0.001f, 0.001f}};

GLuint sprite_buffer_gpu;  // the unit quad
GLuint sprite_buffer;
GLuint sprite_vao;
GLuint sprite_group_vao[CLIP_VARIANTS];  // the same records, several an instance (the batch variants), [clip]
GLuint sprite_group_indices;             // their corners' triangles
sprite_instance* sprite_data;            // the waiting records, CPU memory
uint32_t sprite_reserved = 1;            // records sprite_data holds
uint32_t sprite_buffer_records;          // records the GPU buffer holds
const gfx_tmap* current_tmap;
bool batch_tmap_drawn;       // the batch's tile map went out with an earlier flush of its records
GLuint batch_sheet_texture;  // the GL texture the batch's GFX_TEXTURE_SHEET records sample
// What the waiting records need from the program.
uint32_t batch_slot_mask;  // bit per texture slot used
bool batch_slot_unusual;   // a slot beyond the sampler array: only sprite_program covers it
bool batch_clipped;        // a clip rectangle that cuts the target
// The sprite programs drawn with since the frame began, and their number in
// the frame before (kept for gfx_debug_sprite_programs_last_frame).
constexpr int32_t FRAME_PROGRAMS_KEPT = 1 + CLIP_VARIANTS * GFX_SAMPLER_UNITS;  // the full program and every variant
GLuint frame_programs[FRAME_PROGRAMS_KEPT];
int32_t frame_program_count;
int32_t last_frame_program_count;

// The intersection of the clip stack for the next record, recomputed only
// after the stack or the window rectangle changed.
vec4 clip_region;
bool clip_region_cuts;  // it leaves out part of the window rectangle
int sprites_rendered;

void note_frame_program(GLuint program) {
    for (int32_t i = 0; i < frame_program_count; i++) {
        if (frame_programs[i] == program) return;
    }
    if (frame_program_count < FRAME_PROGRAMS_KEPT) frame_programs[frame_program_count++] = program;
}

// --- instance buffer ---

GLuint make_sprite_vao(GLuint instances) {
    constexpr int32_t stride = (int32_t)sizeof(sprite_instance);
    const ugl_attrib attribs[10] = {
        {0, 2, GL_FLOAT, 16, 0, 0, sprite_buffer_gpu},
        {1, 2, GL_FLOAT, 16, 8, 0, sprite_buffer_gpu},
        {10, 1, GL_UNSIGNED_INT, stride, offsetof(sprite_instance, sprite_type), 1, instances},
        {6, 1, GL_FLOAT, stride, offsetof(sprite_instance, rotation), 1, instances},
        {3, 2, GL_FLOAT, stride, offsetof(sprite_instance, position), 1, instances},
        {4, 2, GL_FLOAT, stride, offsetof(sprite_instance, size), 1, instances},
        {8, 2, GL_FLOAT, stride, offsetof(sprite_instance, tex_position), 1, instances},
        {9, 2, GL_FLOAT, stride, offsetof(sprite_instance, tex_size), 1, instances},
        {5, 4, GL_FLOAT, stride, offsetof(sprite_instance, color), 1, instances},
        {11, 4, GL_FLOAT, stride, offsetof(sprite_instance, clip_region), 1, instances},
    };
    return ugl_create_vao(10, attribs);
}

// The variants' view of the same buffer: sprite_records_per_instance(clip)
// records a step, the corners from the index, which also names the record.
GLuint make_sprite_group_vao(GLuint instances, GLuint indices, int32_t clip) {
    const int32_t records = sprite_records_per_instance(clip);
    const int32_t locations = sprite_group_locations(clip);
    const int32_t stride = (int32_t)sizeof(sprite_instance) * records;
    ugl_attrib attribs[SPRITE_MAX_ATTRIBUTES];
    for (int32_t j = 0; j < records; j++) {
        const uint32_t base = (uint32_t)(j * (int32_t)sizeof(sprite_instance));
        const uint32_t at = (uint32_t)(j * locations);
        ugl_attrib* a = &attribs[j * locations];
        // Rotation and slot read as one integer pair: the shader takes the rotation's bits back unchanged.
        a[0] = {at + 0, 2,        GL_UNSIGNED_INT, stride, (uint32_t)(base + offsetof(sprite_instance, rotation)),
                1,      instances};
        a[1] = {at + 1, 4, GL_FLOAT, stride, (uint32_t)(base + offsetof(sprite_instance, position)), 1, instances};
        a[2] = {at + 2, 4, GL_FLOAT, stride, (uint32_t)(base + offsetof(sprite_instance, tex_position)), 1, instances};
        a[3] = {at + 3, 4, GL_FLOAT, stride, (uint32_t)(base + offsetof(sprite_instance, color)), 1, instances};
        if (clip)
            a[4] = {at + 4, 4,        GL_FLOAT, stride, (uint32_t)(base + offsetof(sprite_instance, clip_region)),
                    1,      instances};
    }
    const GLuint vao = ugl_create_vao(records * locations, attribs);
    glBindVertexArray(vao);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
    glBindVertexArray(0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    return vao;
}

// Two triangles a record, (0 1 2) and (2 3 0) of its corners: the unit
// quad's own triangles in its own order, so the pixels stay those of the
// six-vertex quad.
GLuint make_sprite_group_indices() {
    uint16_t indices[SPRITE_MAX_RECORDS_PER_INSTANCE * SPRITE_QUAD_INDICES];
    constexpr uint16_t QUAD[SPRITE_QUAD_INDICES] = {0, 1, 2, 2, 3, 0};
    for (int32_t j = 0; j < SPRITE_MAX_RECORDS_PER_INSTANCE; j++) {
        for (int32_t k = 0; k < SPRITE_QUAD_INDICES; k++)
            indices[j * SPRITE_QUAD_INDICES + k] = (uint16_t)(j * SPRITE_CORNERS + QUAD[k]);
    }
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(indices), indices, GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    return buffer;
}

// Grows by doubling; the records live on the CPU, so growing keeps them
// where they are and a batch of any size still goes out in one upload and one
// draw. The GPU buffer follows at the next flush.
void sprite_buffer_reserve(uint32_t n) {
    if (sprite_reserved >= sprite_count + n) return;
    uint32_t capacity = sprite_reserved * 2;
    while (capacity < sprite_count + n) capacity *= 2;
    sprite_data = (sprite_instance*)erealloc(sprite_data, (size_t)capacity * sizeof(sprite_instance));
    sprite_reserved = capacity;
}

// Records are written into plain memory and sent with one glBufferSubData per
// flush: no mapping, which WebGL2 lacks in any form that keeps contents, and
// no wait, since the driver copies or renames the range while an earlier draw
// may still read it. Storage is reallocated only when the capacity grew.
void sprite_buffer_upload(int32_t records_per_instance) {
    glBindBuffer(GL_ARRAY_BUFFER, sprite_buffer);
    if (sprite_buffer_records < sprite_reserved) {
        glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)sprite_reserved * sizeof(sprite_instance), nullptr, GL_STREAM_DRAW);
        sprite_buffer_records = sprite_reserved;
    }
    // The variants read whole groups: the last one is filled with empty
    // records (no area, so no fragments), which the capacity has room for.
    uint32_t records = sprite_count;
    while (records % (uint32_t)records_per_instance != 0 && records < sprite_reserved) sprite_data[records++] = {};
    glBufferSubData(GL_ARRAY_BUFFER, 0, (GLsizeiptr)records * sizeof(sprite_instance), sprite_data);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// A spike (one zoomed-out frame) must not keep its buffer for good: once a
// window of frames has used at most a quarter of the capacity, the buffer
// shrinks to twice what they used, never below the start-up capacity.
uint32_t frame_peak_records;  // most records any flush of the current window drew
uint32_t window_frames;       // frames counted in the current window

}  // namespace

void gfx_internal::sprite_buffer_shrink_after_window() {
    if (++window_frames < GFX_SPRITE_SHRINK_FRAMES) return;
    const uint32_t peak = frame_peak_records;
    window_frames = 0;
    frame_peak_records = 0;
    if (sprite_count > 0 || sprite_reserved <= GFX_INITIAL_SPRITE_CAPACITY || peak > sprite_reserved / 4) return;
    uint32_t capacity = GFX_INITIAL_SPRITE_CAPACITY;
    while (capacity < peak * 2) capacity *= 2;
    sprite_data = (sprite_instance*)erealloc(sprite_data, (size_t)capacity * sizeof(sprite_instance));
    sprite_reserved = capacity;
    // The GPU storage shrinks with it; the vertex array keeps the same buffer.
    glBindBuffer(GL_ARRAY_BUFFER, sprite_buffer);
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)capacity * sizeof(sprite_instance), nullptr, GL_STREAM_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    sprite_buffer_records = capacity;
}

void gfx_internal::sprite_programs_next_frame() {
    last_frame_program_count = frame_program_count;
    frame_program_count = 0;
}

namespace {

// --- recording ---

vec4 intersect_clip_stack() {
    vec4 clip = clip_stack[0];
    for (int32_t i = 1; i < clip_id; i++) {
        const vec4* entry = &clip_stack[i];
        float left = fmaxf(clip.x - clip.z, entry->x - entry->z);
        float right = fminf(clip.x + clip.z, entry->x + entry->z);
        float top = fmaxf(clip.y - clip.w, entry->y - entry->w);
        float bottom = fminf(clip.y + clip.w, entry->y + entry->w);
        // Not clamped: disjoint rectangles leave a negative half extent, which
        // the fragment shader rejects everywhere.
        float half_width = (right - left) * 0.5f;
        float half_height = (bottom - top) * 0.5f;
        clip = {left + half_width, top + half_height, half_width, half_height};
    }
    return clip;
}

void refresh_clip_region() {
    clip_region = intersect_clip_stack();
    const vec4 window = clip_stack[0];
    // Every fragment lies inside the window rectangle (it is what the
    // projection maps onto the viewport), so a region holding it all cuts nothing.
    clip_region_cuts =
        clip_region.x - clip_region.z > window.x - window.z || clip_region.x + clip_region.z < window.x + window.z ||
        clip_region.y - clip_region.w > window.y - window.w || clip_region.y + clip_region.w < window.y + window.w;
    clip_region_valid = true;
}

}  // namespace

// The state the tile map program draws with too.
void gfx_internal::bind_flush_state() {
    for (int32_t slot = 0; slot < GFX_TEXTURE_SLOTS; slot++) {
        glActiveTexture(GL_TEXTURE0 + slot);
        glBindTexture(GL_TEXTURE_2D, texture_atlas[slot].gl_name);
    }
    glBindBufferBase(GL_UNIFORM_BUFFER, SPRITE_DATA_BINDING, sprite_colrow_inv_buffer);
    glBindBufferBase(GL_UNIFORM_BUFFER, TRANSFORM_BINDING, matrix_buffer);
}

void gfx_internal::unbind_flush_state() {
    glBindBufferBase(GL_UNIFORM_BUFFER, TRANSFORM_BINDING, 0);
    glBindBufferBase(GL_UNIFORM_BUFFER, SPRITE_DATA_BINDING, 0);
    for (int32_t slot = 0; slot < GFX_TEXTURE_SLOTS; slot++) {
        glActiveTexture(GL_TEXTURE0 + slot);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
}

namespace {

GLuint texture_of_slot(uint32_t slot) {
    if (slot == (uint32_t)GFX_TEXTURE_SHEET) return batch_sheet_texture;
    return slot < (uint32_t)GFX_TEXTURE_SLOTS ? texture_atlas[slot].gl_name : 0;
}

// Binds texture slots to units; units_bound records the highest unit touched.
void bind_slot_texture(int32_t unit, uint32_t slot, int32_t* units_bound) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, texture_of_slot(slot));
    *units_bound = std::max(*units_bound, unit + 1);
}

void unbind_textures(int32_t units_bound) {
    for (int32_t unit = 0; unit < units_bound; unit++) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
}

// Uploads and draws the waiting records with the variant that fits them: the
// batch's textures go to units 0, 1, ... in slot order and the variant maps
// each record's slot to its unit; sprite_program (unit = slot) covers the rest.
void draw_sprite_records(int32_t* units_bound) {
    const uint32_t mask = batch_slot_mask;
    const int32_t samplers = __builtin_popcount(mask);
    sprite_variant* v = nullptr;
    int32_t clip = batch_clipped ? 1 : 0;
    if (!batch_slot_unusual && samplers > 0) {
        const bool shared = start_up_frame && samplers <= START_UP_SAMPLERS;
        if (shared) clip = 1;
        v = sprite_variant_get(clip, shared ? START_UP_SAMPLERS : samplers);
    }
    if (!v || !v->shader.program || samplers == GFX_SAMPLER_UNITS) {
        sprite_buffer_upload(1);
        for (uint32_t slot = 0; slot <= (uint32_t)GFX_TEXTURE_SHEET; slot++)
            bind_slot_texture((int32_t)slot, slot, units_bound);
        note_frame_program(sprite_program.program);
        ugl_draw_instanced(sprite_program.program, sprite_vao, GL_TRIANGLES, 6, (int32_t)sprite_count);
        return;
    }
    const int32_t records = sprite_records_per_instance(clip);
    sprite_buffer_upload(records);
    GLuint table[GFX_SAMPLER_UNITS] = {};
    int32_t unit = 0;
    for (uint32_t slot = 0; slot < (uint32_t)GFX_SAMPLER_UNITS; slot++) {
        if (!(mask & (1u << slot))) continue;
        table[slot] = (GLuint)unit;
        bind_slot_texture(unit, slot, units_bound);
        unit++;
    }
    note_frame_program(v->shader.program);
    glUseProgram(v->shader.program);
    if (v->u_batch_index >= 0 && v->loaded_mask != mask) {
        glUniform1uiv(v->u_batch_index, GFX_SAMPLER_UNITS, table);
        v->loaded_mask = mask;
    }
    const int32_t groups = ((int32_t)sprite_count + records - 1) / records;
    glBindVertexArray(sprite_group_vao[clip]);
    glDrawElementsInstanced(GL_TRIANGLES, SPRITE_QUAD_INDICES * records, GL_UNSIGNED_SHORT, nullptr, groups);
    glBindVertexArray(0);
    glUseProgram(0);
}

}  // namespace

// --- lifecycle ---

void gfx_init() {
    programs_build(start_up_frame_pending);

    sprite_buffer_gpu = ugl_create_buffer(GL_STATIC_DRAW, sizeof(UNIT_QUAD), UNIT_QUAD);
    textures_load();
    camera_setup();
    tile_draws_setup();

    vec4 cell_sizes[GFX_SPRITE_TYPES];
    for (int32_t type = 0; type < GFX_SPRITE_TYPES; type++) {
        cell_sizes[type] = {(float)(1.0 / sprite_atlas[type].cols), (float)(1.0 / sprite_atlas[type].rows), 0.0f, 0.0f};
    }
    static_assert(sizeof(cell_sizes) == SPRITE_DATA_BYTES);
    sprite_colrow_inv_buffer = ugl_create_buffer(GL_STATIC_DRAW, SPRITE_DATA_BYTES, cell_sizes);

    sprite_count = 0;
    batch_slot_mask = 0;
    batch_slot_unusual = batch_clipped = false;
    clip_region_valid = false;
    sprite_reserved = 1;
    sprite_buffer_reserve(GFX_INITIAL_SPRITE_CAPACITY);
    sprite_buffer = ugl_create_buffer(GL_STREAM_DRAW, sprite_reserved * (uint32_t)sizeof(sprite_instance), nullptr);
    sprite_buffer_records = sprite_reserved;
    sprite_vao = make_sprite_vao(sprite_buffer);
    sprite_group_indices = make_sprite_group_indices();
    for (int32_t clip = 0; clip < CLIP_VARIANTS; clip++)
        sprite_group_vao[clip] = make_sprite_group_vao(sprite_buffer, sprite_group_indices, clip);
}

void gfx_end() {
    if (sprite_data) efree(sprite_data);
    sprite_data = nullptr;
    glDeleteBuffers(1, &sprite_buffer_gpu);
    glDeleteBuffers(1, &sprite_buffer);
    glDeleteBuffers(1, &sprite_colrow_inv_buffer);
    glDeleteVertexArrays(1, &sprite_vao);
    glDeleteVertexArrays(CLIP_VARIANTS, sprite_group_vao);
    glDeleteBuffers(1, &sprite_group_indices);
    textures_release();
    camera_release();
    tile_draws_release();
    tile_layer_cache_end();
    tile_sheets_release();
    programs_release();
    sprite_buffer_gpu = sprite_buffer = sprite_colrow_inv_buffer = 0;
    sprite_vao = sprite_group_indices = 0;
    for (GLuint& vao : sprite_group_vao) vao = 0;
    sprite_reserved = 1;
    sprite_buffer_records = 0;
    sprite_count = 0;
    frame_peak_records = window_frames = 0;
    frame_program_count = last_frame_program_count = 0;
    batch_slot_mask = 0;
    batch_slot_unusual = batch_clipped = false;
    current_tmap = nullptr;
    batch_tmap_drawn = false;
    batch_sheet_texture = 0;
}

// --- batches and recording ---

void gfx_draw_begin(const gfx_tmap* tmap) {
    current_tmap = tmap;
    batch_tmap_drawn = false;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    clip_id = 1;
    clip_region_valid = false;
}

namespace {

// Draws what the batch holds: its tile map the first time, then the waiting
// records. False when there was nothing to draw.
bool flush_batch() {
    const bool has_tiles = !batch_tmap_drawn && current_tmap && tmap_has_tiles(current_tmap);
    if (!has_tiles && sprite_count == 0) return false;
    frame_is_clear = false;

    bind_flush_state();
    if (has_tiles) draw_batch_tmap(current_tmap);
    batch_tmap_drawn = true;
    int32_t units_bound = GFX_TEXTURE_SLOTS;  // bind_flush_state bound the slots to units 0 to 4
    if (sprite_count > 0) {
        draw_sprite_records(&units_bound);
        draw_count++;
    }
    glBindBufferBase(GL_UNIFORM_BUFFER, TRANSFORM_BINDING, 0);
    glBindBufferBase(GL_UNIFORM_BUFFER, SPRITE_DATA_BINDING, 0);
    unbind_textures(units_bound);

    sprites_rendered += (int)sprite_count;
    frame_peak_records = std::max(frame_peak_records, sprite_count);
    sprite_count = 0;
    batch_slot_mask = 0;
    batch_slot_unusual = false;
    batch_clipped = false;
    return true;
}

}  // namespace

void gfx_draw_end() {
    const bool drew = flush_batch();
    batch_tmap_drawn = false;
    if (drew) glDisable(GL_BLEND);
}

void gfx_draw_texture_rect(const sprite* spr, const vec2* position, const vec2* size, float rotation,
                           const vec4* color) {
    if (!clip_region_valid) refresh_clip_region();
    const vec4 clip = clip_region;
    sprite_buffer_reserve(1);
    const uint32_t slot = (uint32_t)spr->texture;
    if (slot == (uint32_t)GFX_TEXTURE_SHEET) {
        // Records of another sheet wait for a draw of their own: what came
        // before goes out now, in order, so nothing drawn later lands beneath.
        if ((batch_slot_mask & (1u << slot)) && spr->sheet_texture != batch_sheet_texture) flush_batch();
        batch_sheet_texture = spr->sheet_texture;
    }
    if (slot < (uint32_t)GFX_SAMPLER_UNITS) {
        batch_slot_mask |= 1u << slot;
    } else {
        batch_slot_unusual = true;
    }
    batch_clipped |= clip_region_cuts;
    sprite_instance* record = &sprite_data[sprite_count];
    record->rotation = rotation;
    record->sprite_type = (uint32_t)spr->texture;
    record->position = *position;
    record->size = *size;
    record->tex_position = spr->tex_position;
    record->tex_size = spr->tex_size;
    record->color = *color;
    record->clip_region = clip;
    sprite_count++;
}

// Each of the eight is the picture mirrored left to right or not, then turned
// by quarter turns clockwise: no second shader, and the sprite path draws turned
// tiles in the same batch as everything else.
void gfx_draw_tile_rect(const sprite* spr, const vec2* position, const vec2* size, uint32_t orientation,
                        const vec4* color) {
    struct way {
        bool mirror;
        int quarter_turns;  // clockwise
    };
    // By orientation: 0, D, V, DV, H, DH, VH, DVH.
    static constexpr way WAYS[8] = {{false, 0}, {true, 3},  {true, 2},  {false, 3},
                                    {true, 0},  {false, 1}, {false, 2}, {true, 1}};
    const way w = WAYS[orientation & 7u];
    sprite turned = *spr;
    if (w.mirror) {
        turned.tex_position.x += turned.tex_size.x;
        turned.tex_size.x = -turned.tex_size.x;
    }
    // A rotation r turns the quad's x axis to (cos r, -sin r): -pi/2 points it down, a clockwise turn on screen.
    gfx_draw_texture_rect(&turned, position, size, -(float)w.quarter_turns * (float)(M_PI / 2), color);
}

void gfx_draw_line(const vec2* from, const vec2* to, float thickness, const vec4* color) {
    vec2 centre = {(from->x + to->x) * 0.5f, (from->y + to->y) * 0.5f};
    float dx = to->x - from->x;
    float dy = to->y - from->y;
    float length = sqrtf(dx * dx + dy * dy);
    vec2 half = {length * 0.5f + thickness, thickness};
    // The quad's x axis turns to (cos r, -sin r), so this angle lays it along the line.
    float rotation = atan2f(to->y - from->y, from->x - to->x);
    gfx_draw_texture_rect(&LINE_SPRITE, &centre, &half, rotation, color);
}

void gfx_draw_rect(const vec2* position, const vec2* size, float thickness, const vec4* color) {
    vec2 a = {position->x - size->x, position->y - size->y};
    vec2 b = {position->x + size->x, position->y - size->y};
    vec2 c = {position->x + size->x, position->y + size->y};
    vec2 d = {position->x - size->x, position->y + size->y};
    gfx_draw_line(&a, &b, thickness, color);
    gfx_draw_line(&b, &c, thickness, color);
    gfx_draw_line(&c, &d, thickness, color);
    gfx_draw_line(&d, &a, thickness, color);
}
// --- clip stack ---

// Unbalanced pushes and pops are caller bugs: stop before a write past the
// stack or over the window rectangle in entry 0.
void gfx_push_clip(const vec2* position, const vec2* size) {
    assert(clip_id < GFX_CLIP_STACK_SIZE && "clip stack full");
    clip_stack[clip_id] = {position->x, position->y, size->x, size->y};
    clip_id++;
    clip_region_valid = false;
}

void gfx_pop_clip() {
    assert(clip_id > 1 && "pop of the window rectangle");
    clip_id--;
    clip_region_valid = false;
}

void gfx_window_rectangle(vec4* out) {
    *out = clip_stack[0];
}

// --- statistics ---

int gfx_debug_tmap_cell_draws() {
    return tile_cell_draws;
}

int gfx_debug_tmap_layer_copies() {
    return tile_layer_copies;
}

int gfx_debug_grid_draws_now() {
    return grid_draws_now;
}

int gfx_debug_draw_count() {
    return draw_count;
}

int gfx_debug_sprites_rendered() {
    return sprites_rendered;
}

int gfx_debug_sprite_programs_last_frame() {
    return last_frame_program_count;
}

void gfx_debug_reset() {
    draw_count = 0;
    tile_cell_draws = 0;
    tile_layer_copies = 0;
    grid_draws_now = 0;
    sprites_rendered = 0;
}

uint32_t gfx_debug_sprite_capacity() {
    return sprite_reserved;
}

uint32_t gfx_debug_sprite_count() {
    return sprite_count;
}

const sprite_instance* gfx_debug_record(uint32_t index) {
    return &sprite_data[index];
}
