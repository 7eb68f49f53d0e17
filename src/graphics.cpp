// Renderer: shader programs and their batch variants, the five textures, the sprite table, the
// instance buffer with batches, lines and the clip stack; tile map layers;
// the camera, the projection and the quarter-size target with its post pass.
// Sections: programs and textures, instance buffer, batches and recording,
// sprite table and clip stack, tile maps, camera and target, lifecycle, fonts.
#include "graphics.hpp"

#include "assets.hpp"
#include "glutil.hpp"

#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include <SDL.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// --- programs and textures ---

struct shader_program {
    GLuint program;
    GLint u_projection;
    GLint u_view;
    GLint u_image_texture;
    GLint u_sprite_cr;
    GLint u_albedo_texture;
};

// Attribute locations shared by every program, bound by name before linking.
constexpr const char* ATTRIBUTE_NAMES[] = {
    "v_Position",         // 0
    "v_Texcoord",         // 1
    "v_Color",            // 2 reserved
    "v_InstPosition",     // 3
    "v_InstSize",         // 4
    "v_InstColor",        // 5
    "v_InstRotation",     // 6
    "v_InstSpriteID",     // 7
    "v_InstTexPosition",  // 8
    "v_InstTexSize",      // 9
    "v_InstSpriteType",   // 10
    "v_ClipRegion",       // 11
};
static_assert(sizeof(ATTRIBUTE_NAMES) / sizeof(ATTRIBUTE_NAMES[0]) == 12);

// The batch variants draw several records per instance, each record a quad
// of four indexed corners: a software rasteriser pays a fixed cost per
// instance and shades vertices in passes of its vector width, so four records
// an instance (sixteen corners, each shaded once thanks to the indices) cost
// a fraction of four one-quad instances of six vertices. Record j of an
// instance reads the attributes named with j, at location
// sprite_group_locations(clip) * j + the index here; the clip rectangle is an
// attribute only in the variants with the clip test, which is what leaves
// room for four records within sixteen attributes.
constexpr const char* GROUP_ATTRIBUTE_NAMES[] = {
    "v_Head",  // 0: the record's first eight bytes: rotation bits, texture slot
    "v_Rect",  // 1: centre and half extents
    "v_Tex",   // 2: texture position and size
    "v_Tint",  // 3
    "v_Clip",  // 4: only with the clip test
};
constexpr int32_t SPRITE_GROUP_MAX_LOCATIONS = 5;
static_assert(sizeof(GROUP_ATTRIBUTE_NAMES) / sizeof(GROUP_ATTRIBUTE_NAMES[0]) == SPRITE_GROUP_MAX_LOCATIONS);
constexpr int32_t SPRITE_MAX_ATTRIBUTES = 16;  // the least attribute count GL ES 3 and WebGL2 allow
constexpr int32_t SPRITE_CORNERS = 4;
constexpr int32_t SPRITE_QUAD_INDICES = 6;

#ifdef __EMSCRIPTEN__
constexpr int32_t SPRITE_MAX_STRIDE_BYTES = 255;   // WebGL's own cap on a vertex attribute's stride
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

constexpr GLuint TRANSFORM_BINDING = 0;
constexpr GLuint SPRITE_DATA_BINDING = 1;
constexpr uint32_t MATRIX_BUFFER_BYTES = 128;  // projection then view, std140
constexpr uint32_t SPRITE_DATA_BYTES = 64;     // one vec4 per sprite type, std140
constexpr uint32_t VIEW_OFFSET_BYTES = 64;

constexpr const char* TEXTURE_PATHS[GFX_TEXTURE_SLOTS] = {
    "textures/entities.png",
    "textures/terrain.png",
    "textures/charmap-cellphone.png",
    "textures/ui.png",
    "fonts/textures/roboto-slab_0.png",
};

constexpr sprite_sheet sprite_atlas[GFX_SPRITE_TYPES] = {
    {0, 16, 16},  // SPRITE_ENTITIES
    {1, 16, 16},  // SPRITE_TERRAIN
    {2, 16, 16},  // SPRITE_CHARMAP
    {3, 32, 32},  // SPRITE_UI
};

constexpr sprite WHITE_SPRITE = {3, {0.0f, 0.0f}, {1.0f / 32.0f, 1.0f / 32.0f}};
// Lines sample a speck well inside the white cell so filtering never reaches its edge.
constexpr sprite LINE_SPRITE = {3, {0.0f, 0.0f}, {0.001f, 0.001f}};

// Two triangles over [-1, 1]^2, each vertex a position and a texture coordinate.
constexpr float UNIT_QUAD[24] = {
    -1, -1, 0, 0,  1, -1, 1, 0,  1, 1, 1, 1,
    1,  1,  1, 1,  -1, 1, 0, 1,  -1, -1, 0, 0,
};
static_assert(sizeof(UNIT_QUAD) == 96);

shader_program sprite_program;
shader_program tile_map_program;
shader_program tile_cells_program;
shader_program tile_grid_program;
shader_program post_clean;
shader_program debug_program;
texture_info texture_atlas[GFX_TEXTURE_SLOTS];

GLuint sprite_buffer_gpu;         // the unit quad
GLuint matrix_buffer;             // u_TransformBlock
GLuint sprite_colrow_inv_buffer;  // u_SpriteDataBlock

// --- sprite program variants ---
// Each batch is drawn by the cheapest variant of the sprite program that gives
// the same pixels: only as many samplers as the batch has textures (a
// software rasteriser pays for every case of a switch), and the per-fragment
// clip test only when some record's clip rectangle cuts the target.
struct sprite_variant {
    shader_program shader;
    GLint u_batch_index;  // slot -> sampler table, in variants of 2 to 7 samplers
    uint32_t loaded_mask; // slots whose table u_batch_index holds now, 0 for none
    bool built;           // tried; shader.program is 0 when it did not link
};
constexpr int32_t CLIP_VARIANTS = 2;  // 0: no clip test, 1: clip test
sprite_variant sprite_variants[CLIP_VARIANTS][GFX_SAMPLER_UNITS];  // [clip][samplers - 1]
// The default shader sources as compiled at start-up, kept for the variants;
// null when they did not compile (every batch then uses sprite_program).
char* sprite_vsh_source;
char* sprite_fsh_source;

// --- instance buffer ---
GLuint sprite_buffer;
GLuint sprite_vao;
GLuint sprite_group_vao[CLIP_VARIANTS];  // the same records, several an instance (the batch variants), [clip]
GLuint sprite_group_indices;             // their corners' triangles
sprite_instance* sprite_data;         // the waiting records, CPU memory
uint32_t sprite_reserved = 1;         // records sprite_data holds
uint32_t sprite_buffer_records;       // records the GPU buffer holds
uint32_t sprite_count;
const gfx_tmap* current_tmap;
void draw_batch_tmap(const gfx_tmap* tmap);  // tile maps section
void tile_draws_setup();                     // likewise: after the programs are built
void tile_draws_release();
void tile_layer_cache_end();  // the retained tile layers' target, at gfx_end
// What the waiting records need from the program.
uint32_t batch_slot_mask;   // bit per texture slot used
bool batch_slot_unusual;    // a slot beyond the sampler array: only sprite_program covers it
bool batch_clipped;         // a clip rectangle that cuts the target

// --- clip stack and statistics ---
vec4 clip_stack[GFX_CLIP_STACK_SIZE];
int32_t clip_id = 1;
// The intersection of the stack for the next record, recomputed only after
// the stack or the window rectangle changed.
vec4 clip_region;
bool clip_region_cuts;  // it leaves out part of the window rectangle
bool clip_region_valid;
int draw_count;
int tile_cell_draws;  // chunk draws by cell lookup
int tile_layer_copies;  // layer stacks copied from the retained ones
uint32_t tile_quads_drawn;  // cell quads drawn, over every tile draw so far (wraps around)
int grid_draws_now;   // gfx_draw_grid_now calls that drew
int sprites_rendered;

// --- camera and target ---
mat4 projection;
mat4 view_matrix;
mat4 ident_mat;
bool enabled_camera;
int32_t screen_width;
int32_t screen_height;
GLuint albedo_texture;
GLuint albedo_fbo;
GLuint post_buffer;
GLuint post_process_vao;
// Since gfx_clear nothing else is drawn: the frame is exactly its colour,
// in the framebuffer bound then. Any draw of this module clears the flag.
bool frame_is_clear;
GLint frame_clear_framebuffer;
// Bumped whenever something the tile layers' pixels depend on changes:
// a chunk rebuilt, a grid built or freed, covered marks, a sheet replaced.
uint64_t tile_pixels_generation = 1;

mat4 identity() {
    mat4 m = {};
    m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
    return m;
}

// group_clip: -1 for a program of the v_Inst* names, else the clip flag of a
// batch variant, which sets its records' attribute locations.
shader_program build_program(const char* link_name, GLuint vertex, GLuint fragment, int32_t group_clip = -1) {
    shader_program p = {};
    p.program = glCreateProgram();
    if (group_clip < 0) {
        for (GLuint i = 0; i < 12; i++) glBindAttribLocation(p.program, i, ATTRIBUTE_NAMES[i]);
    } else {
        const int32_t locations = sprite_group_locations(group_clip);
        for (int32_t j = 0; j < sprite_records_per_instance(group_clip); j++) {
            for (int32_t i = 0; i < locations; i++) {
                char name[32];
                snprintf(name, sizeof(name), "%s%d", GROUP_ATTRIBUTE_NAMES[i], (int)j);
                glBindAttribLocation(p.program, (GLuint)(j * locations + i), name);
            }
        }
    }
    GLuint shaders[2] = {vertex, fragment};
    ugl_link_program(p.program, link_name, 2, shaders);
    p.u_projection = glGetUniformLocation(p.program, "u_Projection");
    p.u_view = glGetUniformLocation(p.program, "u_View");
    p.u_image_texture = glGetUniformLocation(p.program, "u_ImageTexture");
    p.u_sprite_cr = glGetUniformLocation(p.program, "u_SpriteCR");
    p.u_albedo_texture = glGetUniformLocation(p.program, "u_AlbedoTexture");
    GLuint transform_block = glGetUniformBlockIndex(p.program, "u_TransformBlock");
    if (transform_block != GL_INVALID_INDEX) glUniformBlockBinding(p.program, transform_block, TRANSFORM_BINDING);
    GLuint sprite_block = glGetUniformBlockIndex(p.program, "u_SpriteDataBlock");
    if (sprite_block != GL_INVALID_INDEX) glUniformBlockBinding(p.program, sprite_block, SPRITE_DATA_BINDING);
    return p;
}

void set_sampler_units(const shader_program* p) {
    if (p->u_image_texture < 0) return;
    GLint units[GFX_SAMPLER_UNITS];
    for (GLint i = 0; i < GFX_SAMPLER_UNITS; i++) units[i] = i;
    glUseProgram(p->program);
    glUniform1iv(p->u_image_texture, GFX_SAMPLER_UNITS, units);
    glUseProgram(0);
}

// The terrain sheet's cells that are opaque all over, found from the decoded
// pixels: a tile map chunk of them hides whatever lies beneath it.
constexpr int32_t TERRAIN_CELLS = 16 * 16;
bool terrain_cell_opaque[TERRAIN_CELLS];

void find_opaque_cells(const stbi_uc* pixels, int width, int height, const sprite_sheet* sheet, bool* out) {
    for (int32_t row = 0; row < sheet->rows; row++) {
        for (int32_t col = 0; col < sheet->cols; col++) {
            // Whole pixels around the cell's edges too, so nearest sampling
            // at an edge can never reach a texel that was not checked.
            const int x0 = col * width / sheet->cols, x1 = ((col + 1) * width + sheet->cols - 1) / sheet->cols;
            const int y0 = row * height / sheet->rows, y1 = ((row + 1) * height + sheet->rows - 1) / sheet->rows;
            bool opaque = x1 > x0 && y1 > y0;
            for (int y = y0; y < y1 && opaque; y++)
                for (int x = x0; x < x1 && opaque; x++) opaque = pixels[((size_t)y * width + x) * 4 + 3] == 255;
            out[row * sheet->cols + col] = opaque;
        }
    }
}

// --- texture decoding ---
// Decoding the five sheets is the largest piece of start-up that is ours, so
// gfx_prefetch_textures starts it on a worker thread once the window is open
// and it overlaps creating the GL context and compiling the shaders;
// load_texture takes what the worker decoded and decodes itself whatever was
// not prefetched. One thread for all five: on a two-core machine more would
// only slow the main thread's work.
//
// The worker also pays, beside the main thread, for the page faults of the
// textures' storage. A software rasteriser copies each sheet into fresh heap
// memory, and faulting those 6 MB in took about 4 of the upload's 5 ms on the
// main thread. So the main thread reserves a warm block of its own heap
// before the worker starts, the worker touches every page of it after
// decoding, and the join frees it just before the upload, which then copies
// into pages that are already there (the upload measured 1 ms), and the first
// draw's compile takes the rest. Not touched earlier for the shader compile
// as well: touching first delayed the decoding past the join. The heap
// keeps large blocks for that (glibc's mmap threshold raised, so they come
// from the heap and a free does not unmap them), which is also what lets a
// sheet's pixels be freed without an unmap at every texture.
#if defined(__GLIBC__)
// The sheets' storage (5.8 MB, more with the driver's mipmap guesses) and the
// first draw's shader compile: at 8 MB that draw still faulted about 490 heap
// pages (about 1 ms), at 10 MB only its own code mappings (180 pages).
constexpr size_t WARM_HEAP_BYTES = 10u << 20;
constexpr int WARM_MMAP_THRESHOLD_BYTES = 64 << 20;  // above the largest sheet's storage (4 MB)
constexpr int WARM_TRIM_THRESHOLD_BYTES = 128 << 20;
// Left at the values above for the whole run, every block under 64 MB (the
// driver's buffers, the map's arrays, a spike's instance buffer) would come
// from the heap and up to 128 MB freed would never go back to the system. So
// the mmap threshold drops once the textures are uploaded, and the trim
// threshold once the start-up frame is drawn (the first draw's compile still
// takes the warm block's rest). Any mallopt turns glibc's sliding thresholds
// off for good, so these are fixed: glibc's own starting values, with which
// a large block is mapped and unmapped on its own and freed heap above
// 128 KiB is trimmed. A large block made and freed every frame would then be
// mapped each time; the frame loop makes none (its buffers persist and grow).
constexpr int RUN_MMAP_THRESHOLD_BYTES = 128 << 10;
constexpr int RUN_TRIM_THRESHOLD_BYTES = 128 << 10;
#endif
constexpr size_t WARM_PAGE_BYTES = 4096;  // touching one byte a page is enough; larger pages only repeat
struct decoded_image {
    stbi_uc* pixels;  // null when the file could not be decoded
    int width, height;
};
struct texture_prefetch {
    char* paths[GFX_TEXTURE_SLOTS];  // the worker's own copies: the asset table is the main thread's
    decoded_image images[GFX_TEXTURE_SLOTS];
    SDL_Thread* thread;  // null when nothing is prefetched
    char* warm_heap;     // the main thread's block that the worker touches; freed at the join
    size_t warm_heap_bytes;
    bool mmap_tuned;     // the allocator keeps large blocks in the heap until the textures are uploaded
    bool trim_tuned;     // the allocator keeps freed heap until the start-up frame is drawn
};
texture_prefetch prefetch;

decoded_image decode_image(const char* path) {
    decoded_image image = {};
    int channels = 0;
    image.pixels = stbi_load(path, &image.width, &image.height, &channels, 4);
    return image;
}

int prefetch_main(void*) {
    for (int32_t slot = 0; slot < GFX_TEXTURE_SLOTS; slot++) prefetch.images[slot] = decode_image(prefetch.paths[slot]);
    // After the decoding, which the first frame waits for; the touching is not.
    volatile char* warm = prefetch.warm_heap;
    for (size_t i = 0; i < prefetch.warm_heap_bytes; i += WARM_PAGE_BYTES) warm[i] = 0;
    return 0;
}

// The allocator's run-time thresholds, in two steps: large blocks after the
// upload, trimming after the start-up frame (gfx_end: both).
void restore_mmap_threshold() {
    if (!prefetch.mmap_tuned) return;
    prefetch.mmap_tuned = false;
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, RUN_MMAP_THRESHOLD_BYTES);
#endif
}

void restore_trim_threshold() {
    if (!prefetch.trim_tuned) return;
    prefetch.trim_tuned = false;
#if defined(__GLIBC__)
    mallopt(M_TRIM_THRESHOLD, RUN_TRIM_THRESHOLD_BYTES);
#endif
}

// Waits for the worker; its images then belong to the caller (load_texture).
void prefetch_join() {
    if (!prefetch.thread) return;
    SDL_WaitThread(prefetch.thread, nullptr);
    prefetch.thread = nullptr;
    free(prefetch.warm_heap);  // back to the heap, touched, for the textures' storage
    prefetch.warm_heap = nullptr;
    prefetch.warm_heap_bytes = 0;
    for (char*& path : prefetch.paths) {
        efree(path);
        path = nullptr;
    }
}

void load_texture(int32_t slot) {
    const char* path = assets_path(TEXTURE_PATHS[slot]);
    decoded_image image = prefetch.images[slot];
    prefetch.images[slot] = {};
    if (!image.pixels) image = decode_image(path);  // not prefetched (a failed prefetch fails again and is reported)
    stbi_uc* pixels = image.pixels;
    const int width = image.width, height = image.height;
    if (!pixels) {
        printf("Could not load the texture %s\n", path);
        return;
    }
    GLint filter = slot == TEXTURE_FONT ? GL_LINEAR : GL_NEAREST;
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (slot == sprite_atlas[SPRITE_TERRAIN].texture) {
        static_assert(TERRAIN_CELLS == 16 * 16, "terrain sheet of sprite_atlas");
        find_opaque_cells(pixels, width, height, &sprite_atlas[SPRITE_TERRAIN], terrain_cell_opaque);
    }
    stbi_image_free(pixels);
    texture_atlas[slot] = {name, width, height};
    tile_pixels_generation++;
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
        a[0] = {at + 0, 2, GL_UNSIGNED_INT, stride, (uint32_t)(base + offsetof(sprite_instance, rotation)), 1, instances};
        a[1] = {at + 1, 4, GL_FLOAT, stride, (uint32_t)(base + offsetof(sprite_instance, position)), 1, instances};
        a[2] = {at + 2, 4, GL_FLOAT, stride, (uint32_t)(base + offsetof(sprite_instance, tex_position)), 1, instances};
        a[3] = {at + 3, 4, GL_FLOAT, stride, (uint32_t)(base + offsetof(sprite_instance, color)), 1, instances};
        if (clip) a[4] = {at + 4, 4, GL_FLOAT, stride, (uint32_t)(base + offsetof(sprite_instance, clip_region)), 1, instances};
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
        for (int32_t k = 0; k < SPRITE_QUAD_INDICES; k++) indices[j * SPRITE_QUAD_INDICES + k] = (uint16_t)(j * SPRITE_CORNERS + QUAD[k]);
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
uint32_t frame_peak_records;   // most records any flush of the current window drew
uint32_t window_frames;        // frames counted in the current window

void sprite_buffer_shrink_after_window() {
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
    clip_region_cuts = clip_region.x - clip_region.z > window.x - window.z ||
                       clip_region.x + clip_region.z < window.x + window.z ||
                       clip_region.y - clip_region.w > window.y - window.w ||
                       clip_region.y + clip_region.w < window.y + window.w;
    clip_region_valid = true;
}

// Every slot on the unit of its number and both uniform blocks: the state the
// tile map program draws with.
void bind_flush_state() {
    for (int32_t slot = 0; slot < GFX_TEXTURE_SLOTS; slot++) {
        glActiveTexture(GL_TEXTURE0 + slot);
        glBindTexture(GL_TEXTURE_2D, texture_atlas[slot].gl_name);
    }
    glBindBufferBase(GL_UNIFORM_BUFFER, SPRITE_DATA_BINDING, sprite_colrow_inv_buffer);
    glBindBufferBase(GL_UNIFORM_BUFFER, TRANSFORM_BINDING, matrix_buffer);
}

void unbind_flush_state() {
    glBindBufferBase(GL_UNIFORM_BUFFER, TRANSFORM_BINDING, 0);
    glBindBufferBase(GL_UNIFORM_BUFFER, SPRITE_DATA_BINDING, 0);
    for (int32_t slot = 0; slot < GFX_TEXTURE_SLOTS; slot++) {
        glActiveTexture(GL_TEXTURE0 + slot);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
}

GLuint texture_of_slot(uint32_t slot) {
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

void release_variants() {
    for (auto& row : sprite_variants) {
        for (sprite_variant& v : row) {
            if (v.shader.program && v.shader.program != sprite_program.program) glDeleteProgram(v.shader.program);
            v = {};
        }
    }
    if (sprite_vsh_source) efree(sprite_vsh_source);
    if (sprite_fsh_source) efree(sprite_fsh_source);
    sprite_vsh_source = sprite_fsh_source = nullptr;
}

// The source a shader object was compiled from, or null for a failed one.
char* shader_source_copy(GLuint shader) {
    if (!shader) return nullptr;
    GLint length = 0;
    glGetShaderiv(shader, GL_SHADER_SOURCE_LENGTH, &length);
    if (length <= 1) return nullptr;
    char* source = (char*)emalloc((size_t)length);
    glGetShaderSource(shader, length, nullptr, source);
    return source;
}

void keep_sprite_sources(GLuint vertex, GLuint fragment) {
    GLint linked = 0;
    if (sprite_program.program) glGetProgramiv(sprite_program.program, GL_LINK_STATUS, &linked);
    // Variants of a program that does not link would only repeat its messages.
    if (!linked) return;
    sprite_vsh_source = shader_source_copy(vertex);
    sprite_fsh_source = shader_source_copy(fragment);
}

// Compiles the variant on its first use; the full program (every slot, clip
// test) is sprite_program itself.
sprite_variant* sprite_variant_get(int32_t clip, int32_t samplers) {
    sprite_variant* v = &sprite_variants[clip][samplers - 1];
    if (v->built) return v;
    v->built = true;
    if (clip == 1 && samplers == GFX_SAMPLER_UNITS) {
        v->shader = sprite_program;
        return v;
    }
    if (!sprite_vsh_source || !sprite_fsh_source) return v;
    char defines[192];
    snprintf(defines, sizeof(defines),
             "#define GFX_BATCH_TEXTURES %d\n#define GFX_CLIP_FRAGMENTS %d\n#define GFX_FLAT_TINT 1\n"
             "#define GFX_RECORDS_PER_INSTANCE %d\n",
             (int)samplers, (int)clip, (int)sprite_records_per_instance(clip));
    GLuint vertex = ugl_compile_shader_variant("shaders/default.vsh", GL_VERTEX_SHADER, (int32_t)strlen(sprite_vsh_source),
                                               sprite_vsh_source, defines);
    GLuint fragment = ugl_compile_shader_variant("shaders/default.fsh", GL_FRAGMENT_SHADER,
                                                 (int32_t)strlen(sprite_fsh_source), sprite_fsh_source, defines);
    if (vertex && fragment) {
        v->shader = build_program("sprite_program", vertex, fragment, clip);
        GLint linked = 0;
        glGetProgramiv(v->shader.program, GL_LINK_STATUS, &linked);
        if (linked) {
            set_sampler_units(&v->shader);
            v->u_batch_index = glGetUniformLocation(v->shader.program, "u_BatchIndex");
        } else {
            glDeleteProgram(v->shader.program);
            v->shader = {};
        }
    }
    if (vertex) glDeleteShader(vertex);
    if (fragment) glDeleteShader(fragment);
    return v;
}

// The start-up frame (gfx_start_up_frame): a software rasteriser compiles a
// program at its first draw, and at start-up that is most of the first
// frame's time, so every batch of one or two textures then draws with the
// clipped two-texture variant: one compile instead of one per kind of batch.
// It gives the same pixels: a unit the batch does not use is never selected,
// and an unclipped record's clip rectangle covers the whole target.
constexpr int32_t START_UP_SAMPLERS = 2;  // the editor's first frame: the UI sheet and the font page
bool start_up_frame_pending;  // gfx_start_up_frame was called; the next frame is the start-up frame
bool start_up_frame;          // drawing the start-up frame now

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
        for (uint32_t slot = 0; slot < (uint32_t)GFX_TEXTURE_SLOTS; slot++) bind_slot_texture((int32_t)slot, slot, units_bound);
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

// --- camera ---

void write_matrix(uint32_t offset, const mat4* m) {
    glBindBuffer(GL_UNIFORM_BUFFER, matrix_buffer);
    glBufferSubData(GL_UNIFORM_BUFFER, offset, sizeof(mat4), m->m);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
}

void write_view() {
    write_matrix(VIEW_OFFSET_BYTES, enabled_camera ? &view_matrix : &ident_mat);
}

void print_framebuffer_status(GLenum status) {
    const char* name = nullptr;
    switch (status) {
        case GL_FRAMEBUFFER_UNDEFINED: name = "GL_FRAMEBUFFER_UNDEFINED"; break;
        case GL_FRAMEBUFFER_COMPLETE: name = "GL_FRAMEBUFFER_COMPLETE"; break;
        case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT: name = "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT"; break;
        case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT: name = "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT"; break;
        case GL_FRAMEBUFFER_UNSUPPORTED: name = "GL_FRAMEBUFFER_UNSUPPORTED"; break;
        case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE: name = "GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE"; break;
        default: return;
    }
    printf("framebuffer status %s\n", name);
}

void create_target(int32_t width, int32_t height) {
    if (albedo_texture && glIsTexture(albedo_texture)) glDeleteTextures(1, &albedo_texture);
    if (albedo_fbo && glIsFramebuffer(albedo_fbo)) glDeleteFramebuffers(1, &albedo_fbo);
    albedo_texture = 0;
    albedo_fbo = 0;

    glGenTextures(1, &albedo_texture);
    glBindTexture(GL_TEXTURE_2D, albedo_texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width / 4, height / 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);

    glGenFramebuffers(1, &albedo_fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, albedo_fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, albedo_texture, 0);
    print_framebuffer_status(glCheckFramebufferStatus(GL_FRAMEBUFFER));
    GLenum draw_buffer = GL_COLOR_ATTACHMENT0;
    glDrawBuffers(1, &draw_buffer);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// The frame's clear; the retained tile layers start from the same.
void clear_colour_buffer() {
    glClearColor(0.2f, 0.3f, 0.7f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

void delete_program(shader_program* p) {
    if (p->program) glDeleteProgram(p->program);
    *p = {};
}

}  // namespace

// --- lifecycle ---

void gfx_prefetch_textures() {
    if (prefetch.thread) return;
    for (int32_t slot = 0; slot < GFX_TEXTURE_SLOTS; slot++) {
        const char* path = assets_path(TEXTURE_PATHS[slot]);
        const size_t bytes = strlen(path) + 1;
        prefetch.paths[slot] = (char*)emalloc(bytes);
        memcpy(prefetch.paths[slot], path, bytes);
    }
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, WARM_MMAP_THRESHOLD_BYTES);
    mallopt(M_TRIM_THRESHOLD, WARM_TRIM_THRESHOLD_BYTES);
    prefetch.mmap_tuned = prefetch.trim_tuned = true;
    prefetch.warm_heap = (char*)malloc(WARM_HEAP_BYTES);  // none is fine: the upload then faults its own pages
    prefetch.warm_heap_bytes = prefetch.warm_heap ? WARM_HEAP_BYTES : 0;
#endif
    prefetch.thread = SDL_CreateThread(prefetch_main, "texture decoder", nullptr);
    if (!prefetch.thread) {
        free(prefetch.warm_heap);
        prefetch.warm_heap = nullptr;
        prefetch.warm_heap_bytes = 0;
        prefetch_join();  // gfx_init decodes them itself
    }
}

void gfx_init() {
    GLuint default_vsh = ugl_compile_shader_file(assets_path("shaders/default.vsh"), GL_VERTEX_SHADER);
    GLuint default_fsh = ugl_compile_shader_file(assets_path("shaders/default.fsh"), GL_FRAGMENT_SHADER);
    GLuint tilemap_vsh = ugl_compile_shader_file(assets_path("shaders/tilemap.vsh"), GL_VERTEX_SHADER);
    GLuint tilemap_fsh = ugl_compile_shader_file(assets_path("shaders/tilemap.fsh"), GL_FRAGMENT_SHADER);
    GLuint tilecells_vsh = ugl_compile_shader_file(assets_path("shaders/tilecells.vsh"), GL_VERTEX_SHADER);
    GLuint tilecells_fsh = ugl_compile_shader_file(assets_path("shaders/tilecells.fsh"), GL_FRAGMENT_SHADER);
    GLuint tilegrid_vsh = ugl_compile_shader_file(assets_path("shaders/tilegrid.vsh"), GL_VERTEX_SHADER);
    GLuint tilegrid_fsh = ugl_compile_shader_file(assets_path("shaders/tilegrid.fsh"), GL_FRAGMENT_SHADER);
    GLuint debug_vsh = ugl_compile_shader_file(assets_path("shaders/debug.vsh"), GL_VERTEX_SHADER);
    GLuint debug_fsh = ugl_compile_shader_file(assets_path("shaders/debug.fsh"), GL_FRAGMENT_SHADER);
    GLuint post_vsh = ugl_compile_shader_file(assets_path("shaders/post.vsh"), GL_VERTEX_SHADER);
    GLuint post_fsh = ugl_compile_shader_file(assets_path("shaders/post_clean.fsh"), GL_FRAGMENT_SHADER);

    sprite_program = build_program("sprite_program", default_vsh, default_fsh);
    tile_map_program = build_program("tile_map_program", tilemap_vsh, tilemap_fsh);
    tile_cells_program = build_program("tile_cells_program", tilecells_vsh, tilecells_fsh);
    tile_grid_program = build_program("tile_grid_program", tilegrid_vsh, tilegrid_fsh);
    post_clean = build_program("post_clean", post_vsh, post_fsh);
    debug_program = build_program("debug_program", debug_vsh, debug_fsh);

    keep_sprite_sources(default_vsh, default_fsh);
    const GLuint shaders[] = {default_vsh, default_fsh, tilemap_vsh, tilemap_fsh, tilecells_vsh, tilecells_fsh, tilegrid_vsh, tilegrid_fsh,
                              debug_vsh, debug_fsh, post_vsh, post_fsh};
    for (GLuint shader : shaders) {
        if (shader) glDeleteShader(shader);
    }

    gfx_font_load(assets_path(FONT_DESCRIPTOR_PATH));  // font 1, its page on slot TEXTURE_FONT

    sprite_buffer_gpu = ugl_create_buffer(GL_STATIC_DRAW, sizeof(UNIT_QUAD), UNIT_QUAD);
    prefetch_join();
    for (int32_t slot = 0; slot < GFX_TEXTURE_SLOTS; slot++) load_texture(slot);
    restore_mmap_threshold();  // the sheets' storage is made

    post_buffer = ugl_create_buffer(GL_STATIC_DRAW, sizeof(UNIT_QUAD), UNIT_QUAD);
    const ugl_attrib post_attribs[2] = {
        {0, 2, GL_FLOAT, 16, 0, 0, post_buffer},
        {1, 2, GL_FLOAT, 16, 8, 0, post_buffer},
    };
    post_process_vao = ugl_create_vao(2, post_attribs);

    set_sampler_units(&sprite_program);
    set_sampler_units(&tile_map_program);
    set_sampler_units(&debug_program);
    tile_draws_setup();

    matrix_buffer = ugl_create_buffer(GL_STREAM_DRAW, MATRIX_BUFFER_BYTES, nullptr);
    vec4 cell_sizes[GFX_SPRITE_TYPES];
    for (int32_t type = 0; type < GFX_SPRITE_TYPES; type++) {
        cell_sizes[type] = {(float)(1.0 / sprite_atlas[type].cols), (float)(1.0 / sprite_atlas[type].rows), 0.0f, 0.0f};
    }
    static_assert(sizeof(cell_sizes) == SPRITE_DATA_BYTES);
    sprite_colrow_inv_buffer = ugl_create_buffer(GL_STATIC_DRAW, SPRITE_DATA_BYTES, cell_sizes);

    ident_mat = identity();
    projection = identity();
    view_matrix = identity();
    enabled_camera = false;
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
    for (int32_t clip = 0; clip < CLIP_VARIANTS; clip++) sprite_group_vao[clip] = make_sprite_group_vao(sprite_buffer, sprite_group_indices, clip);
}

void gfx_end() {
    if (sprite_data) efree(sprite_data);
    sprite_data = nullptr;
    glDeleteBuffers(1, &sprite_buffer_gpu);
    glDeleteBuffers(1, &sprite_buffer);
    glDeleteBuffers(1, &sprite_colrow_inv_buffer);
    glDeleteBuffers(1, &matrix_buffer);
    glDeleteBuffers(1, &post_buffer);
    glDeleteVertexArrays(1, &sprite_vao);
    glDeleteVertexArrays(CLIP_VARIANTS, sprite_group_vao);
    glDeleteBuffers(1, &sprite_group_indices);
    glDeleteVertexArrays(1, &post_process_vao);
    for (int32_t slot = 0; slot < GFX_TEXTURE_SLOTS; slot++) {
        if (texture_atlas[slot].gl_name) glDeleteTextures(1, &texture_atlas[slot].gl_name);
        texture_atlas[slot] = {};
    }
    if (albedo_texture) glDeleteTextures(1, &albedo_texture);
    if (albedo_fbo) glDeleteFramebuffers(1, &albedo_fbo);
    release_variants();
    prefetch_join();  // images a prefetch decoded that no gfx_init took
    restore_mmap_threshold();
    restore_trim_threshold();
    for (decoded_image& image : prefetch.images) {
        if (image.pixels) stbi_image_free(image.pixels);
        image = {};
    }
    delete_program(&sprite_program);
    delete_program(&post_clean);
    tile_draws_release();
    tile_layer_cache_end();
    delete_program(&tile_map_program);
    delete_program(&tile_cells_program);
    delete_program(&tile_grid_program);
    delete_program(&debug_program);
    sprite_buffer_gpu = sprite_buffer = sprite_colrow_inv_buffer = matrix_buffer = post_buffer = 0;
    sprite_vao = post_process_vao = albedo_texture = albedo_fbo = sprite_group_indices = 0;
    for (GLuint& vao : sprite_group_vao) vao = 0;
    sprite_reserved = 1;
    sprite_buffer_records = 0;
    sprite_count = 0;
    frame_peak_records = window_frames = 0;
    batch_slot_mask = 0;
    batch_slot_unusual = batch_clipped = false;
    current_tmap = nullptr;
    start_up_frame = start_up_frame_pending = false;
    // A later gfx_init (tests run several contexts in one process) sees a new window size.
    screen_width = screen_height = 0;
}

// --- batches and recording ---

void gfx_draw_begin(const gfx_tmap* tmap) {
    current_tmap = tmap;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    clip_id = 1;
    clip_region_valid = false;
}

void gfx_draw_end() {
    bool has_tiles = current_tmap && current_tmap->count > 0;
    if (!has_tiles && sprite_count == 0) return;
    frame_is_clear = false;

    bind_flush_state();
    if (has_tiles) draw_batch_tmap(current_tmap);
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
    glDisable(GL_BLEND);
}

void gfx_draw_texture_rect(const sprite* spr, const vec2* position, const vec2* size, float rotation, const vec4* color) {
    if (!clip_region_valid) refresh_clip_region();
    const vec4 clip = clip_region;
    sprite_buffer_reserve(1);
    const uint32_t slot = (uint32_t)spr->texture;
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

// --- sprite table ---

void get_sprite(sprite* out, int32_t sprite_type, int32_t col, int32_t row) {
    const sprite_sheet* sheet = &sprite_atlas[sprite_type];
    float col_size = (float)(1.0 / sheet->cols);
    float row_size = (float)(1.0 / sheet->rows);
    out->texture = sheet->texture;
    out->tex_size = {col_size, row_size};
    out->tex_position = {(float)col * col_size, (float)row * row_size};
}

const sprite* gfx_white_texture() {
    return &WHITE_SPRITE;
}

int gfx_sprite_count_rows_cols(int32_t sprite_type, int* rows, int* cols) {
    *rows = sprite_atlas[sprite_type].rows;
    *cols = sprite_atlas[sprite_type].cols;
    return *cols;
}

const texture_info* gfx_texture(int32_t slot) {
    return &texture_atlas[slot];
}

void gfx_debug_set_texture(int32_t slot, uint32_t gl_name, int32_t width, int32_t height) {
    if (texture_atlas[slot].gl_name && texture_atlas[slot].gl_name != gl_name) glDeleteTextures(1, &texture_atlas[slot].gl_name);
    texture_atlas[slot] = {gl_name, width, height};
    tile_pixels_generation++;
    // Its pixels are not known here, so no cell counts as opaque: nothing is hidden.
    if (slot == sprite_atlas[SPRITE_TERRAIN].texture) memset(terrain_cell_opaque, 0, sizeof terrain_cell_opaque);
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

// --- tile maps ---

namespace {

// Room for one chunk's instances and cells while it is built.
tile_instance chunk_scratch[GFX_TMAP_CHUNK_CELLS * GFX_TMAP_CHUNK_CELLS];
uint16_t chunk_cells[GFX_TMAP_CHUNK_CELLS * GFX_TMAP_CHUNK_CELLS];

// A new texture, bound; an integer texture is complete only with nearest filtering.
GLuint new_integer_texture() {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return texture;
}

bool tile_is_empty(const gfx_tmap* tmap, int32_t value) {
    return tmap->negative_is_empty ? value <= 0 : value == 0;
}

// Scans the chunk's cells row by row, as the whole grid used to be, and puts
// the records in a texture of their own. A rebuild makes a new texture rather
// than rewriting the old one, so a draw still reading the old one never waits.
void chunk_build(gfx_tmap* tmap, int32_t cx, int32_t cy, const int32_t* tiles) {
    tile_pixels_generation++;
    gfx_tmap_chunk* chunk = &tmap->chunks[cy * tmap->chunks_x + cx];
    const int32_t cols = sprite_atlas[tmap->sprite_type].cols;
    const int32_t x0 = cx * GFX_TMAP_CHUNK_CELLS, y0 = cy * GFX_TMAP_CHUNK_CELLS;
    const int32_t x1 = std::min(x0 + GFX_TMAP_CHUNK_CELLS, tmap->width);
    const int32_t y1 = std::min(y0 + GFX_TMAP_CHUNK_CELLS, tmap->height);
    int32_t count = 0;
    bool opaque = true, solid_tiles = true;
    // The cells for lookups: only terrain values on the sheet, which the
    // lookup's arithmetic covers; other values wrap around the texture.
    bool on_sheet = tmap->sprite_type == SPRITE_TERRAIN;
    memset(chunk_cells, 0, sizeof(chunk_cells));
    for (int32_t y = y0; y < y0 + GFX_TMAP_CHUNK_CELLS; y++) {
        chunk->row_start[y - y0] = (uint16_t)count;
        if (y >= y1) continue;
        const int32_t* row = tiles + (int64_t)y * tmap->width;
        for (int32_t x = x0; x < x1; x++) {
            const int32_t value = row[x];
            if (tile_is_empty(tmap, value)) {
                opaque = false;
                continue;
            }
            solid_tiles = solid_tiles && gfx_tile_is_opaque(tmap->sprite_type, value);
            // Values come from map files: v - 1 in 64 bits, so INT32_MIN cannot overflow.
            const int64_t cell = (int64_t)value - 1;
            chunk_scratch[count++] = {(float)x, (float)y, (float)(cell % cols), (float)(cell / cols)};
            if (value < 1 || value > TERRAIN_CELLS) on_sheet = false;
            else chunk_cells[(y - y0) * GFX_TMAP_CHUNK_CELLS + (x - x0)] = (uint16_t)value;
        }
    }
    chunk->row_start[GFX_TMAP_CHUNK_CELLS] = (uint16_t)count;
    tmap->count += count - chunk->count;
    chunk->count = count;
    chunk->opaque = opaque && solid_tiles;
    chunk->solid_tiles = solid_tiles;
    chunk->dirty = false;
    if (chunk->texture) glDeleteTextures(1, &chunk->texture);
    if (chunk->cell_texture) glDeleteTextures(1, &chunk->cell_texture);
    chunk->texture = chunk->cell_texture = 0;
    if (count == 0) return;
    if (on_sheet) {
        chunk->cell_texture = new_integer_texture();
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R16UI, GFX_TMAP_CHUNK_CELLS, GFX_TMAP_CHUNK_CELLS, 0, GL_RED_INTEGER,
                     GL_UNSIGNED_SHORT, chunk_cells);
    }
    chunk->texture = new_integer_texture();
    const int32_t rows = (count + GFX_TMAP_RECORDS_PER_ROW - 1) / GFX_TMAP_RECORDS_PER_ROW;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32UI, GFX_TMAP_RECORDS_PER_ROW, rows, 0, GL_RGBA_INTEGER, GL_UNSIGNED_INT,
                 chunk_scratch);
    glBindTexture(GL_TEXTURE_2D, 0);
}

gfx_tmap tmap_build(int32_t sprite_type, int32_t width, int32_t height, const int32_t* tiles, bool negative_is_empty) {
    gfx_tmap tmap = {};
    tile_pixels_generation++;
    tmap.sprite_type = sprite_type;
    tmap.negative_is_empty = negative_is_empty;
    if (width <= 0 || height <= 0) return tmap;
    tmap.width = width;
    tmap.height = height;
    tmap.chunks_x = (width + GFX_TMAP_CHUNK_CELLS - 1) / GFX_TMAP_CHUNK_CELLS;
    tmap.chunks_y = (height + GFX_TMAP_CHUNK_CELLS - 1) / GFX_TMAP_CHUNK_CELLS;
    const size_t chunk_bytes = (size_t)tmap.chunks_x * tmap.chunks_y * sizeof(gfx_tmap_chunk);
    tmap.chunks = static_cast<gfx_tmap_chunk*>(emalloc(chunk_bytes));
    memset(tmap.chunks, 0, chunk_bytes);
    for (int32_t cy = 0; cy < tmap.chunks_y; cy++)
        for (int32_t cx = 0; cx < tmap.chunks_x; cx++) chunk_build(&tmap, cx, cy, tiles);
    return tmap;
}

// The cells a frame can see: the window rectangle taken to world cells with
// the view in force, one cell of margin, clamped to the grid. False when
// nothing is in view.
struct cell_range {
    int32_t x0, y0, x1, y1;  // inclusive
};

bool visible_cells(int32_t width, int32_t height, cell_range* out) {
    const mat4* view = enabled_camera ? &view_matrix : &ident_mat;
    const float zoom_x = view->m[0], zoom_y = view->m[5];
    *out = {0, 0, width - 1, height - 1};
    // A zero zoom squeezes the world to a line: keep every cell, as before.
    if (zoom_x == 0 || zoom_y == 0) return width > 0 && height > 0;
    const vec4 window = clip_stack[0];
    float ax = (window.x - window.z - view->m[12]) / zoom_x, bx = (window.x + window.z - view->m[12]) / zoom_x;
    float ay = (window.y - window.w - view->m[13]) / zoom_y, by = (window.y + window.w - view->m[13]) / zoom_y;
    const float left = std::min(ax, bx) - 1, right = std::max(ax, bx) + 1;
    const float top = std::min(ay, by) - 1, bottom = std::max(ay, by) + 1;
    // Clamped as floats first, so far-off views convert to integers safely.
    auto cell = [](float v, int32_t n) { return (int32_t)std::clamp(std::floor(v), -1.0f, (float)n); };
    out->x0 = std::max(cell(left, width), 0);
    out->x1 = std::min(cell(right, width), width - 1);
    out->y0 = std::max(cell(top, height), 0);
    out->y1 = std::min(cell(bottom, height), height - 1);
    return out->x0 <= out->x1 && out->y0 <= out->y1;
}

// The chunks holding the cells of a range.
cell_range chunks_of(const cell_range& cells) {
    const int32_t n = GFX_TMAP_CHUNK_CELLS;
    return {cells.x0 / n, cells.y0 / n, cells.x1 / n, cells.y1 / n};
}

// Tile drawing state: the tile program, no vertex arrays (the records come
// from each chunk's texture by vertex number), the records' texture unit.
constexpr int32_t TILE_RECORDS_UNIT = GFX_SAMPLER_UNITS;  // past the sprite slots
constexpr int32_t TILE_INDICES_PER_CHUNK = GFX_TMAP_CHUNK_CELLS * GFX_TMAP_CHUNK_CELLS * 6;
GLuint tile_vao;           // no arrays (the tile program reads none), only the index buffer
GLuint tile_index_buffer;  // two triangles a record, as 16-bit vertex numbers
GLint tile_cell_rect_uniform, tile_chunk_origin_uniform, tile_cell_texels_uniform;  // of tile_cells_program

void tile_draws_setup() {
    tile_vao = ugl_create_vao(0, nullptr);
    // Vertex 4 t + k is corner k of record t; shared by every chunk.
    static uint16_t indices[TILE_INDICES_PER_CHUNK];
    for (int32_t t = 0; t < GFX_TMAP_CHUNK_CELLS * GFX_TMAP_CHUNK_CELLS; t++) {
        constexpr uint16_t QUAD[6] = {0, 1, 2, 2, 3, 0};
        for (int32_t k = 0; k < 6; k++) indices[t * 6 + k] = (uint16_t)(t * 4 + QUAD[k]);
    }
    glBindVertexArray(tile_vao);
    glGenBuffers(1, &tile_index_buffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, tile_index_buffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(indices), indices, GL_STATIC_DRAW);
    glBindVertexArray(0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glUseProgram(tile_map_program.program);
    glUniform1i(glGetUniformLocation(tile_map_program.program, "u_TileRecords"), TILE_RECORDS_UNIT);
    const GLuint cells = tile_cells_program.program;
    glUseProgram(cells);
    glUniform1i(glGetUniformLocation(cells, "u_TileCells"), TILE_RECORDS_UNIT);
    glUniform1i(glGetUniformLocation(cells, "u_Sheet"), sprite_atlas[SPRITE_TERRAIN].texture);
    tile_cell_rect_uniform = glGetUniformLocation(cells, "u_CellRect");
    tile_chunk_origin_uniform = glGetUniformLocation(cells, "u_ChunkOrigin");
    tile_cell_texels_uniform = glGetUniformLocation(cells, "u_CellTexels");
    glUseProgram(0);
}

void tile_draws_release() {
    if (tile_vao) glDeleteVertexArrays(1, &tile_vao);
    if (tile_index_buffer) glDeleteBuffers(1, &tile_index_buffer);
    tile_vao = tile_index_buffer = 0;
}

bool tile_blending;  // GL_BLEND as the last tile draw left it
GLuint tile_program;  // the program in use
int32_t tile_cell_texels;  // texels a terrain cell spans, when the view allows cell lookups, else 0

// Looking a pixel's cell up gives the texel the tile's quad samples when no
// pixel centre comes near a texel edge (every cell edge is one): then no
// rounding, of the rasteriser's or the lookup's, can choose another texel or
// another cell. The phases of pixel centres against texel edges repeat every
// zoom pixels for a whole zoom, so those few are checked; other views draw quads.
constexpr int32_t TILE_CELLS_MAX_ZOOM = 256;     // pixels a cell; beyond, quads are few anyway
constexpr double TILE_CELLS_MARGIN_TEXELS = 1.0 / 64;
constexpr double TILE_CELLS_MARGIN_PIXELS = 1.0 / 32;  // well past the rasteriser's 1/256 pixel snapping

bool axis_allows_cell_lookup(float zoom, float offset, int32_t texels) {
    if (!(zoom >= 1 && zoom <= (float)TILE_CELLS_MAX_ZOOM) || zoom != std::floor(zoom)) return false;
    const double pixels_per_texel = (double)zoom / texels;
    const double phase = (double)offset - std::floor((double)offset);
    for (int32_t k = 0; k < (int32_t)zoom; k++) {
        const double texel = ((double)k + 0.5 - phase) / pixels_per_texel;  // from a cell edge
        const double apart = std::fabs(texel - std::round(texel));
        if (apart < TILE_CELLS_MARGIN_TEXELS || apart * pixels_per_texel < TILE_CELLS_MARGIN_PIXELS) return false;
    }
    return true;
}

int32_t view_cell_texels() {
    const texture_info* sheet = &texture_atlas[sprite_atlas[SPRITE_TERRAIN].texture];
    const int32_t cols = sprite_atlas[SPRITE_TERRAIN].cols, rows = sprite_atlas[SPRITE_TERRAIN].rows;
    if (sheet->width <= 0 || sheet->width % cols || sheet->height % rows || sheet->width / cols != sheet->height / rows)
        return 0;
    const int32_t texels = sheet->width / cols;
    const mat4* view = enabled_camera ? &view_matrix : &ident_mat;
    if (view->m[1] != 0 || view->m[4] != 0) return 0;  // turned views draw quads
    if (!axis_allows_cell_lookup(view->m[0], view->m[12], texels)) return 0;
    if (!axis_allows_cell_lookup(view->m[5], view->m[13], texels)) return 0;
    return texels;
}

void use_tile_program(GLuint program) {
    if (program == tile_program) return;
    glUseProgram(program);
    tile_program = program;
}

void tile_draws_begin() {
    tile_blending = true;  // both callers draw with blending on
    tile_program = 0;
    use_tile_program(tile_map_program.program);
    tile_cell_texels = view_cell_texels();
    if (tile_cell_texels) {
        use_tile_program(tile_cells_program.program);
        glUniform2i(tile_cell_texels_uniform, tile_cell_texels, tile_cell_texels);
    }
    glBindVertexArray(tile_vao);
    glActiveTexture(GL_TEXTURE0 + TILE_RECORDS_UNIT);
}

void tile_draws_end() {
    if (!tile_blending) glEnable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(0);
    glUseProgram(0);
}

// The chunk's tiles in the rows of view: records are row by row, so those
// rows are one run of them. The tile shader takes its tint from the constant
// value of v_Color, which no array feeds: one call per draw instead of a
// colour per tile.
void draw_chunk(const gfx_tmap_chunk* chunk, int32_t cx, int32_t cy, const cell_range& view, float alpha) {
    const int32_t x0 = cx * GFX_TMAP_CHUNK_CELLS, y0 = cy * GFX_TMAP_CHUNK_CELLS;
    const int32_t first = chunk->row_start[std::max(view.y0 - y0, 0)];
    const int32_t end = chunk->row_start[std::min(view.y1 - y0, GFX_TMAP_CHUNK_CELLS - 1) + 1];
    if (end <= first) return;
    const bool by_cells = tile_cell_texels && chunk->cell_texture;
    // Opaque texels at full alpha blend to themselves: a software rasteriser
    // writes them much faster with blending off, to the same pixels.
    const bool blend = !(chunk->solid_tiles && alpha >= 1.0f);
    if (blend != tile_blending) {
        if (blend) glEnable(GL_BLEND);
        else glDisable(GL_BLEND);
        tile_blending = blend;
    }
    glVertexAttrib4f(2, 1.0f, 1.0f, 1.0f, alpha);
    draw_count++;
    frame_is_clear = false;
    if (by_cells) {
        // The cells of the chunk in view, as one rectangle over the same pixels.
        use_tile_program(tile_cells_program.program);
        glBindTexture(GL_TEXTURE_2D, chunk->cell_texture);
        const float left = (float)std::max(view.x0, x0), top = (float)std::max(view.y0, y0);
        const float right = (float)std::min(view.x1 + 1, x0 + GFX_TMAP_CHUNK_CELLS);
        const float bottom = (float)std::min(view.y1 + 1, y0 + GFX_TMAP_CHUNK_CELLS);
        glUniform4f(tile_cell_rect_uniform, left, top, right, bottom);
        glUniform2f(tile_chunk_origin_uniform, (float)x0, (float)y0);
        glDrawArrays(GL_TRIANGLES, 0, 6);
        tile_cell_draws++;
        return;
    }
    use_tile_program(tile_map_program.program);
    glBindTexture(GL_TEXTURE_2D, chunk->texture);
    tile_quads_drawn += (uint32_t)(end - first);
    glDrawElements(GL_TRIANGLES, (end - first) * 6, GL_UNSIGNED_SHORT, (const void*)(uintptr_t)(first * 6 * sizeof(uint16_t)));
}

// The batch's tile map: its chunks in view that no higher layer hides.
void draw_batch_tmap(const gfx_tmap* tmap) {
    cell_range view;
    if (!visible_cells(tmap->width, tmap->height, &view)) return;
    const cell_range range = chunks_of(view);
    tile_draws_begin();
    for (int32_t cy = range.y0; cy <= range.y1; cy++) {
        for (int32_t cx = range.x0; cx <= range.x1; cx++) {
            const gfx_tmap_chunk* chunk = &tmap->chunks[cy * tmap->chunks_x + cx];
            if (chunk->count > 0 && !chunk->covered) draw_chunk(chunk, cx, cy, view, 1.0f);
        }
    }
    tile_draws_end();
}

bool same_grid(const gfx_tmap* a, const gfx_tmap* b) {
    return a->chunks_x == b->chunks_x && a->chunks_y == b->chunks_y && a->width == b->width && a->height == b->height;
}

}  // namespace

bool gfx_tile_is_opaque(int32_t sprite_type, int32_t value) {
    // Only the terrain sheet's pixels are examined; values past its last cell
    // wrap around the texture, so they are not counted on.
    if (sprite_type != SPRITE_TERRAIN || value < 1 || value > TERRAIN_CELLS) return false;
    return terrain_cell_opaque[value - 1];
}

gfx_tmap gfx_tmap_new(int32_t sprite_type, int32_t width, int32_t height, const int32_t* tiles) {
    return tmap_build(sprite_type, width, height, tiles, false);
}

gfx_tmap gfx_tmap_new_editable(int32_t sprite_type, int32_t width, int32_t height, const int32_t* tiles) {
    return tmap_build(sprite_type, width, height, tiles, true);
}

void gfx_tmap_free(gfx_tmap* tmap) {
    const int32_t chunks = tmap->chunks_x * tmap->chunks_y;
    for (int32_t i = 0; i < chunks; i++) {
        if (tmap->chunks[i].texture) glDeleteTextures(1, &tmap->chunks[i].texture);
        if (tmap->chunks[i].cell_texture) glDeleteTextures(1, &tmap->chunks[i].cell_texture);
    }
    if (tmap->chunks) efree(tmap->chunks);
    *tmap = {};
    tile_pixels_generation++;
}

void gfx_tmap_touch(gfx_tmap* tmap, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, tmap->width - 1);
    y1 = std::min(y1, tmap->height - 1);
    if (x0 > x1 || y0 > y1) return;
    for (int32_t cy = y0 / GFX_TMAP_CHUNK_CELLS; cy <= y1 / GFX_TMAP_CHUNK_CELLS; cy++)
        for (int32_t cx = x0 / GFX_TMAP_CHUNK_CELLS; cx <= x1 / GFX_TMAP_CHUNK_CELLS; cx++)
            tmap->chunks[cy * tmap->chunks_x + cx].dirty = true;
    tmap->has_dirty = true;
}

void gfx_tmap_sync(gfx_tmap* tmap, const int32_t* tiles) {
    if (!tmap->has_dirty) return;
    for (int32_t cy = 0; cy < tmap->chunks_y; cy++)
        for (int32_t cx = 0; cx < tmap->chunks_x; cx++)
            if (tmap->chunks[cy * tmap->chunks_x + cx].dirty) chunk_build(tmap, cx, cy, tiles);
    tmap->has_dirty = false;
}

void gfx_tmap_mark_covered(gfx_tmap* const* layers, int32_t count) {
    tile_pixels_generation++;
    const gfx_tmap* top = nullptr;  // the grid every layer of the stack shares, if any
    for (int32_t i = 0; i < count; i++)
        if (layers[i] && layers[i]->chunks) top = layers[i];
    for (int32_t i = 0; i < count; i++) {
        gfx_tmap* tmap = layers[i];
        if (!tmap || !tmap->chunks) continue;
        for (int32_t c = 0; c < tmap->chunks_x * tmap->chunks_y; c++) tmap->chunks[c].covered = false;
        if (!same_grid(tmap, top)) continue;  // a grid of another size shares no chunks: it hides nothing
        for (int32_t j = i + 1; j < count; j++) {
            const gfx_tmap* higher = layers[j];
            if (!higher || !higher->chunks || !same_grid(higher, top)) continue;
            for (int32_t c = 0; c < tmap->chunks_x * tmap->chunks_y; c++)
                tmap->chunks[c].covered = tmap->chunks[c].covered || higher->chunks[c].opaque;
        }
    }
}

namespace {

// Every edge of the grid's line quads on one axis clear of pixel centres: the
// lines of this axis at c - shift (c from 0 to count) give two edges each,
// the other kind's ends lie at -thickness and count + thickness.
constexpr int32_t GRID_NOW_MAX_LINES = 4096;  // per axis; past the map size limit

bool grid_axis_is_clear(float zoom, float offset, int32_t count, float shift, float thickness) {
    if (!(zoom > 0) || count < 0 || count > GRID_NOW_MAX_LINES) return false;
    auto clear = [&](float world) {
        const double centre_distance = (double)zoom * world + offset - 0.5;  // from a pixel centre, in pixels
        return std::fabs(centre_distance - std::round(centre_distance)) >= TILE_CELLS_MARGIN_PIXELS;
    };
    if (!clear(-thickness) || !clear((float)count + thickness)) return false;
    for (int32_t c = 0; c <= count; c++) {
        const float line = (float)c - shift;
        if (!clear(line - thickness) || !clear(line + thickness)) return false;
    }
    return true;
}

}  // namespace

void gfx_debug_tmap_records(const gfx_tmap_chunk* chunk, tile_instance* out) {
    if (chunk->count == 0) return;
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, chunk->texture, 0);
    const int32_t rows = (chunk->count + GFX_TMAP_RECORDS_PER_ROW - 1) / GFX_TMAP_RECORDS_PER_ROW;
    static tile_instance texels[GFX_TMAP_CHUNK_CELLS * GFX_TMAP_CHUNK_CELLS];
    glReadPixels(0, 0, GFX_TMAP_RECORDS_PER_ROW, rows, GL_RGBA_INTEGER, GL_UNSIGNED_INT, texels);
    memcpy(out, texels, (size_t)chunk->count * sizeof(tile_instance));
    glBindFramebuffer(GL_FRAMEBUFFER, (GLuint)previous);
    glDeleteFramebuffers(1, &framebuffer);
}

bool gfx_draw_grid_now(int32_t columns, int32_t rows, float shift, float thickness, const vec4* color) {
    // Waiting records would end up above the grid, a clip narrower than the
    // window would not cut it: either way the lines are recorded instead.
    if (sprite_count > 0 || clip_id != 1) return false;
    // The start-up frame records the lines too: they draw with the frame's
    // one sprite program instead of compiling the grid's (the same pixels).
    if (start_up_frame) return false;
    const mat4* view = enabled_camera ? &view_matrix : &ident_mat;
    if (view->m[1] != 0 || view->m[4] != 0) return false;
    if (!grid_axis_is_clear(view->m[0], view->m[12], columns, shift, thickness)) return false;
    if (!grid_axis_is_clear(view->m[5], view->m[13], rows, shift, thickness)) return false;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindBufferBase(GL_UNIFORM_BUFFER, TRANSFORM_BINDING, matrix_buffer);
    const GLuint program = tile_grid_program.program;
    glUseProgram(program);
    glBindVertexArray(tile_vao);
    glUniform4f(glGetUniformLocation(program, "u_Grid"), (float)columns, (float)rows, shift, thickness);
    glUniform4f(glGetUniformLocation(program, "u_Color"), color->x, color->y, color->z, color->w);
    // A cell wider than the lines on every side: its own edges cut no line.
    const float margin = std::fabs(shift) + thickness + 1;
    glUniform4f(glGetUniformLocation(program, "u_Rect"), -margin, -margin, (float)columns + margin, (float)rows + margin);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    draw_count++;
    grid_draws_now++;
    frame_is_clear = false;
    glBindVertexArray(0);
    glUseProgram(0);
    glBindBufferBase(GL_UNIFORM_BUFFER, TRANSFORM_BINDING, 0);
    return true;  // blending stays on, as the batch's records need it
}

namespace {

// The stack drawn cell by cell into the framebuffer bound.
void draw_layers_now(const gfx_tmap* const* layers, const float* alphas, int32_t count) {
    constexpr int32_t MAX_CHUNKS = 64;  // per side: 2048 cells, past the map size limit
    const gfx_tmap* grid = nullptr;
    for (int32_t i = 0; i < count; i++)
        if (layers[i] && layers[i]->chunks) grid = layers[i];
    cell_range view;
    if (!grid || grid->chunks_x > MAX_CHUNKS || grid->chunks_y > MAX_CHUNKS) return;
    if (!visible_cells(grid->width, grid->height, &view)) return;
    const cell_range range = chunks_of(view);
    // From the top down: a chunk drawn at full alpha whose cells are all
    // opaque hides that chunk of every layer beneath it.
    const int32_t span_x = range.x1 - range.x0 + 1, span_y = range.y1 - range.y0 + 1;
    int32_t hidden_below[MAX_CHUNKS * MAX_CHUNKS];  // per chunk in view: the layer that hides what is under it
    for (int32_t c = 0; c < span_x * span_y; c++) hidden_below[c] = -1;
    for (int32_t i = count - 1; i >= 0; i--) {
        const gfx_tmap* tmap = layers[i];
        if (!tmap || alphas[i] < 1.0f || !same_grid(tmap, grid)) continue;
        for (int32_t c = 0; c < span_x * span_y; c++) {
            if (hidden_below[c] >= 0) continue;
            const int32_t cx = range.x0 + c % span_x, cy = range.y0 + c / span_x;
            if (tmap->chunks[cy * tmap->chunks_x + cx].opaque) hidden_below[c] = i;
        }
    }
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    bind_flush_state();
    tile_draws_begin();
    for (int32_t i = 0; i < count; i++) {
        const gfx_tmap* tmap = layers[i];
        // A layer at alpha 0 adds nothing to the frame: it costs no draw.
        if (!tmap || !tmap->chunks || alphas[i] <= 0.0f) continue;
        cell_range own_view = view;
        if (!same_grid(tmap, grid) && !visible_cells(tmap->width, tmap->height, &own_view)) continue;
        const cell_range own = chunks_of(own_view);
        for (int32_t cy = own.y0; cy <= own.y1; cy++) {
            for (int32_t cx = own.x0; cx <= own.x1; cx++) {
                const gfx_tmap_chunk* chunk = &tmap->chunks[cy * tmap->chunks_x + cx];
                if (chunk->count == 0) continue;
                if (same_grid(tmap, grid) && hidden_below[(cy - range.y0) * span_x + (cx - range.x0)] > i) continue;
                draw_chunk(chunk, cx, cy, own_view, alphas[i]);
            }
        }
    }
    tile_draws_end();
    unbind_flush_state();
}

// --- retained tile layers ---
// The editor's frame draws its layers first over the clear, and a still
// view with nothing edited gives the same layers again: then the last ones,
// kept in a window-sized target, are copied 1:1 instead of drawing every
// cell (65,536 quads a layer with a whole 256 x 256 map in view). The copy
// holds exactly the pixels the draw would make: the target is cleared as the
// frame is and blended the same way, in the same 8-bit format.
// Only the editor draws through here. The level draws each layer in the
// batch of its objects, so its layers are not all first over the clear, and
// its camera follows the player, which changes the view most frames.
constexpr int32_t TILE_LAYER_CACHE_MAX_LAYERS = 64;  // the map's layer limit
// The copy costs about 2 ms of the rasteriser's CPU (a window of pixels)
// and saves the main thread's setup of every cell quad, about 0.26 us each
// on llvmpipe: it pays past about 8,000 quads. Views drawn with fewer (a
// small map, or chunks drawn as rectangles looking up their cells) draw
// directly, as copying would slow them down.
constexpr int32_t TILE_LAYER_RETAIN_MIN_QUADS = 8192;
uint32_t layer_draw_quads;  // cell quads the last draw of the stack took

// The stack into the framebuffer bound, counting the cell quads it takes.
void draw_and_count_layers(const gfx_tmap* const* layers, const float* alphas, int32_t count) {
    const uint32_t quads_before = tile_quads_drawn;
    draw_layers_now(layers, alphas, count);
    layer_draw_quads = tile_quads_drawn - quads_before;  // wraps around with the running count
}

// Everything the layers' pixels depend on. Compared as bytes: built zeroed.
struct tile_layer_key {
    mat4 view, projection;
    vec4 window;  // clip_stack[0]; the layers' draw is cut by nothing else
    int32_t width, height;  // of the window's buffer
    GLint viewport[4];
    GLint framebuffer;
    int32_t count;
    uint64_t generation;  // tile_pixels_generation
    const gfx_tmap* layers[TILE_LAYER_CACHE_MAX_LAYERS];
    float alphas[TILE_LAYER_CACHE_MAX_LAYERS];
};

struct tile_layer_cache {
    GLuint texture, framebuffer;
    int32_t width, height;  // of the target
    bool usable;  // the frame's buffer has the target's format: a copy changes no bit
    bool valid;   // key describes what the target holds
    tile_layer_key key;
};
tile_layer_cache layer_cache;
tile_layer_key last_layer_key;  // the last frame's, retained or not
bool last_layer_key_set;

void tile_layer_cache_release() {
    if (layer_cache.texture) glDeleteTextures(1, &layer_cache.texture);
    if (layer_cache.framebuffer) glDeleteFramebuffers(1, &layer_cache.framebuffer);
    layer_cache = {};
}

void tile_layer_cache_end() {
    tile_layer_cache_release();
    last_layer_key_set = false;
}

// True when a copy of the target is bit for bit what drawing into the
// window's buffer (bound for drawing) makes.
bool window_takes_exact_copy() {
    // Which pixel an edge through a pixel centre lands on, and which texel
    // a sample on a texel edge reads, follow the buffer's rows in memory;
    // Mesa keeps a window's rows the other way round from a texture's, so
    // the target is drawn upside down and copied back flipped, over the same
    // rows of a buffer of the same size. Other drivers (and browsers, whose
    // window buffer is itself a texture) may order them otherwise: they
    // draw directly, as the copy is proven exact on this one only.
    const char* renderer = (const char*)glGetString(GL_RENDERER);
    if (!renderer || !strstr(renderer, "llvmpipe")) return false;
    // An error from before would read as one of these queries': draw directly then.
    if (glGetError() != GL_NO_ERROR) return false;
    // The window's own buffer is GL_BACK in OpenGL ES, GL_BACK_LEFT in desktop core profiles.
    constexpr GLenum DESKTOP_BACK_LEFT = 0x0402;
    const char* version = (const char*)glGetString(GL_VERSION);
    const GLenum attachment = version && strncmp(version, "OpenGL ES", 9) == 0 ? GL_BACK : DESKTOP_BACK_LEFT;
    GLint bits[3] = {};
    const GLenum names[3] = {GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE, GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE,
                             GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE};
    for (int32_t i = 0; i < 3; i++) glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, attachment, names[i], &bits[i]);
    GLint samples = 0;
    glGetIntegerv(GL_SAMPLE_BUFFERS, &samples);  // a copy into a multisampled buffer is not allowed
    return glGetError() == GL_NO_ERROR && bits[0] == 8 && bits[1] == 8 && bits[2] == 8 && samples == 0;
}

// A target of the window's size; false when the frame's buffer cannot take a 1:1 copy of it.
bool tile_layer_target(int32_t width, int32_t height, GLint frame_framebuffer) {
    if (layer_cache.texture && layer_cache.width == width && layer_cache.height == height) return layer_cache.usable;
    tile_layer_cache_release();
    layer_cache.width = width;
    layer_cache.height = height;
    layer_cache.usable = window_takes_exact_copy();
    if (!layer_cache.usable) return false;
    glGenTextures(1, &layer_cache.texture);
    glBindTexture(GL_TEXTURE_2D, layer_cache.texture);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, width, height);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &layer_cache.framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, layer_cache.framebuffer);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, layer_cache.texture, 0);
    layer_cache.usable = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, (GLuint)frame_framebuffer);
    return layer_cache.usable;
}

// The key of this frame's layers; false when they are not the first thing
// over the frame's clear in the window's whole viewport, where a copy of the
// target would not be what the draw makes.
bool tile_layer_key_now(const gfx_tmap* const* layers, const float* alphas, int32_t count, tile_layer_key* key) {
    if (!frame_is_clear || count > TILE_LAYER_CACHE_MAX_LAYERS) return false;
    GLint framebuffer = 0, viewport[4] = {};
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    if (framebuffer != 0 || framebuffer != frame_clear_framebuffer || glIsEnabled(GL_SCISSOR_TEST)) return false;
    // The target is as large as the window's buffer, and the viewport at the
    // same rows of it: a sample's arithmetic then sees the same pixel positions.
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    int buffer_width = 0, buffer_height = 0;
    if (window) SDL_GL_GetDrawableSize(window, &buffer_width, &buffer_height);
    glGetIntegerv(GL_VIEWPORT, viewport);
    if (viewport[2] <= 0 || viewport[3] <= 0 || viewport[0] < 0 || viewport[1] < 0 || viewport[0] + viewport[2] > buffer_width ||
        viewport[1] + viewport[3] > buffer_height)
        return false;
    memset(key, 0, sizeof *key);
    key->view = enabled_camera ? view_matrix : ident_mat;
    key->projection = projection;
    key->window = clip_stack[0];
    key->width = buffer_width;
    key->height = buffer_height;
    memcpy(key->viewport, viewport, sizeof viewport);
    key->framebuffer = framebuffer;
    key->count = count;
    key->generation = tile_pixels_generation;
    for (int32_t i = 0; i < count; i++) {
        key->layers[i] = layers[i];
        key->alphas[i] = alphas[i];
    }
    return true;
}

// The viewport's rows of the target, as the window's buffer stores them, upside down.
GLint target_viewport_y(const tile_layer_key& key) {
    return key.height - key.viewport[1] - key.viewport[3];
}

void tile_layer_copy_to_frame(const tile_layer_key& key) {
    GLint read_framebuffer = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_framebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, layer_cache.framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, (GLuint)key.framebuffer);
    const GLint x0 = key.viewport[0], x1 = x0 + key.viewport[2], y0 = key.viewport[1], y1 = y0 + key.viewport[3];
    const GLint target_y0 = target_viewport_y(key);
    glBlitFramebuffer(x0, target_y0, x1, target_y0 + key.viewport[3], x0, y1, x1, y0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, (GLuint)read_framebuffer);
    frame_is_clear = false;
}

}  // namespace

void gfx_tmap_draw_layers(const gfx_tmap* const* layers, const float* alphas, int32_t count) {
    tile_layer_key key;
    // The last draw of the stack tells whether this view's is worth keeping,
    // and only a view the same as the last frame's is kept: one that changes
    // every frame (a drag, a stroke) would pay for the copy and never reuse it.
    const bool keyed =
        layer_draw_quads >= (uint32_t)TILE_LAYER_RETAIN_MIN_QUADS && tile_layer_key_now(layers, alphas, count, &key);
    const bool still = keyed && last_layer_key_set && memcmp(&key, &last_layer_key, sizeof key) == 0;
    last_layer_key_set = keyed;
    if (keyed) last_layer_key = key;
    if (!still || !tile_layer_target(key.width, key.height, key.framebuffer)) {
        layer_cache.valid = false;  // a frame drawn otherwise leaves no retained layers to trust
        draw_and_count_layers(layers, alphas, count);
        return;
    }
    if (!layer_cache.valid || memcmp(&key, &layer_cache.key, sizeof key) != 0) {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, layer_cache.framebuffer);
        clear_colour_buffer();
        mat4 flipped = projection;  // rows in the window's order (see window_takes_exact_copy)
        flipped.m[5] = -projection.m[5];
        flipped.m[13] = -projection.m[13];
        write_matrix(0, &flipped);
        glViewport(key.viewport[0], target_viewport_y(key), key.viewport[2], key.viewport[3]);
        draw_and_count_layers(layers, alphas, count);
        glViewport(key.viewport[0], key.viewport[1], key.viewport[2], key.viewport[3]);
        write_matrix(0, &projection);
        layer_cache.key = key;
        layer_cache.valid = true;
    } else {
        tile_layer_copies++;
    }
    tile_layer_copy_to_frame(key);
    // As a draw leaves it, for the records the batch draws next.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// --- camera, window setup and target ---

void gfx_start_up_frame() {
    start_up_frame_pending = true;
}

void gfx_make_framebuffers(int32_t width, int32_t height) {
    start_up_frame = start_up_frame_pending;  // a frame starts: the start-up frame, if one was asked for, is this one
    start_up_frame_pending = false;
    // The frame after the start-up frame (or the first, when none was asked
    // for): the first draw's compile, which the warm heap also serves, is done.
    if (!start_up_frame) restore_trim_threshold();
    projection.m[0] = 2.0f / (float)width;
    projection.m[5] = -2.0f / (float)height;
    projection.m[10] = -1.0f;
    projection.m[12] = -1.0f;
    projection.m[13] = 1.0f;
    projection.m[14] = 0.0f;
    projection.m[15] = 1.0f;
    if (width != screen_width || height != screen_height) {
        screen_width = width;
        screen_height = height;
        create_target(width, height);
    }
    clip_stack[0] = {(float)width * 0.5f, (float)height * 0.5f, (float)width * 0.5f, (float)height * 0.5f};
    clip_region_valid = false;
    write_matrix(0, &projection);
    sprite_buffer_shrink_after_window();  // once a frame, when nothing is recorded yet
}

void gfx_clear() {
    clear_colour_buffer();
    frame_is_clear = true;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &frame_clear_framebuffer);
}

void gfx_set_camera(const vec2* offset, const vec2* zoom) {
    view_matrix = {};
    view_matrix.m[0] = zoom->x;
    view_matrix.m[5] = zoom->y;
    view_matrix.m[10] = 1.0f;
    view_matrix.m[12] = offset->x;
    view_matrix.m[13] = offset->y;
    view_matrix.m[15] = 1.0f;
    write_view();
}

void gfx_camera_set_enabled(bool enabled) {
    enabled_camera = enabled;
    write_view();
}

void gfx_world_to_pixel(const vec2* in, vec2* out) {
    *out = {in->x * view_matrix.m[0] + view_matrix.m[12], in->y * view_matrix.m[5] + view_matrix.m[13]};
}

void gfx_pixel_to_world(const vec2* in, vec2* out) {
    *out = {(in->x - view_matrix.m[12]) / view_matrix.m[0], (in->y - view_matrix.m[13]) / view_matrix.m[5]};
}

void gfx_setup_draw_framebuffers() {
    frame_is_clear = false;
    glBindFramebuffer(GL_FRAMEBUFFER, albedo_fbo);
    glViewport(0, 0, screen_width / 4, screen_height / 4);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void gfx_end_draw_framebuffers() {
    frame_is_clear = false;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, screen_width, screen_height);
}

void gfx_render_present() {
    frame_is_clear = false;
    glUseProgram(post_clean.program);
    glUniform1i(post_clean.u_albedo_texture, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, albedo_texture);
    ugl_draw(post_clean.program, post_process_vao, GL_TRIANGLES, 6);
    glBindTexture(GL_TEXTURE_2D, 0);
}

const mat4* gfx_debug_projection() {
    return &projection;
}

void gfx_debug_target_size(int32_t* width, int32_t* height) {
    *width = screen_width / 4;
    *height = screen_height / 4;
}

// --- fonts ---

static font_info font_data[FONT_COUNT];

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
        {"id", offsetof(chardata, id)},         {"x", offsetof(chardata, x)},
        {"y", offsetof(chardata, y)},           {"width", offsetof(chardata, width)},
        {"height", offsetof(chardata, height)}, {"xoffset", offsetof(chardata, xoffset)},
        {"yoffset", offsetof(chardata, yoffset)}, {"xadvance", offsetof(chardata, xadvance)},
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

int gfx_font_load(const char* path) {
    font_info* font = &font_data[1];
    font_release(font);
    font_missing_count[1] = 0;  // a new descriptor may lack other characters
    fbuf file;
    allocator alloc;
    if (fbuf_open(&file, path, "r", allocator_default(&alloc)) != 0) {
        // The program goes on without text: an empty table draws and measures nothing.
        printf("Could not open the font descriptor %s\n", path);
        return 0;
    }
    int32_t glyph_index = 0;
    while (fbuf_read_line(&file, '\n') >= 0) {
        strview line, word;
        fbuf_data_view(&line, &file);
        strview_token(&word, &line, " ");
        if (strview_cmp(&word, "chars") == 0) {
            const char* problem = nullptr;
            if (!font_read_chars_line(font, line, &problem)) {
                printf("Could not read the font descriptor %s: %s\n", path, problem);
                fbuf_close(&file);
                font_release(font);
                return 0;
            }
            glyph_index = 0;
        } else if (strview_cmp(&word, "char") == 0) {
            font_read_char_line(font, &glyph_index, line);
        } else if (strview_cmp(&word, "common") == 0) {
            font_read_common_line(font, line);
        }
    }
    fbuf_close(&file);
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
    const chardata* found = std::lower_bound(begin, end, code_point,
                                             [](const chardata& glyph, int32_t id) { return glyph.id < id; });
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
