// Renderer textures: the five sheets decoded (on a worker thread when prefetched)
// and uploaded at start-up, which terrain cells are opaque all over, and the
// sprite table that cuts the sheets into cells.
// Sections: texture decoding, loading, sprite table.
#include "graphics_internal.hpp"

#include "assets.hpp"

#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include <SDL.h>

#include <cstdio>
#include <cstring>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace gfx_internal {

bool terrain_cell_opaque[TERRAIN_CELLS];
bool terrain_cell_drawn[TERRAIN_CELLS];
texture_info texture_atlas[GFX_TEXTURE_SLOTS];

}  // namespace gfx_internal

using namespace gfx_internal;

namespace {

constexpr const char* TEXTURE_PATHS[GFX_TEXTURE_SLOTS] = {
    "textures/entities.png",
    "textures/terrain.png",
    "textures/charmap-cellphone.png",
    "textures/ui.png",
    "fonts/textures/roboto-slab_0.png",
};

constexpr sprite WHITE_SPRITE = gfx_ui_cell(0, 0);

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

void find_drawn_cells(const stbi_uc* pixels, int width, int height, const sprite_sheet* sheet, bool* out) {
    for (int32_t row = 0; row < sheet->rows; row++) {
        for (int32_t col = 0; col < sheet->cols; col++) {
            const int x0 = col * width / sheet->cols, x1 = (col + 1) * width / sheet->cols;
            const int y0 = row * height / sheet->rows, y1 = (row + 1) * height / sheet->rows;
            bool drawn = false;
            for (int y = y0; y < y1 && !drawn; y++)
                for (int x = x0; x < x1 && !drawn; x++) drawn = pixels[((size_t)y * width + x) * 4 + 3] != 0;
            out[row * sheet->cols + col] = drawn;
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
// memory, and faulting those 6 MB in (before the UI sheet shrank) took about
// 4 of the upload's 5 ms on the main thread. So the main thread reserves a warm block of its own heap
// before the worker starts, the worker touches every page of it after
// decoding, and the join frees it just before the upload, which then copies
// into pages that are already there (the upload measured 1 ms), and the first
// draw's compile takes the rest. Not touched earlier for the shader compile
// as well: touching first delayed the decoding past the join. The heap
// keeps large blocks for that (glibc's mmap threshold raised, so they come
// from the heap and a free does not unmap them), which is also what lets a
// sheet's pixels be freed without an unmap at every texture.
#if defined(__GLIBC__)
// The sheets' storage (2 MB, more with the driver's mipmap guesses) and the
// first draw's shader compile. Measured when the sheets took 5.8 MB: at 8 MB
// that draw still faulted about 490 heap pages (about 1 ms), at 10 MB only
// its own code mappings (180 pages). With the 2 MB sheets, 6 and 10 MB gave
// the same first draw, 4 MB and none one to two milliseconds more.
constexpr size_t WARM_HEAP_BYTES = 10u << 20;
constexpr int WARM_MMAP_THRESHOLD_BYTES = 64 << 20;  // above the largest sheet's storage (the font page, 1 MB)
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
    bool mmap_tuned;  // the allocator keeps large blocks in the heap until the textures are uploaded
    bool trim_tuned;  // the allocator keeps freed heap until the start-up frame is drawn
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
        find_opaque_cells(pixels, width, height, &sprite_atlas[SPRITE_TERRAIN], terrain_cell_opaque);
        find_drawn_cells(pixels, width, height, &sprite_atlas[SPRITE_TERRAIN], terrain_cell_drawn);
    }
    stbi_image_free(pixels);
    texture_atlas[slot] = {name, width, height};
    tile_pixels_generation++;
}

}  // namespace

// --- loading ---

namespace gfx_internal {

void textures_load() {
    prefetch_join();
    for (int32_t slot = 0; slot < GFX_TEXTURE_SLOTS; slot++) load_texture(slot);
    restore_mmap_threshold();  // the sheets' storage is made
}

void textures_release() {
    for (int32_t slot = 0; slot < GFX_TEXTURE_SLOTS; slot++) {
        if (texture_atlas[slot].gl_name) glDeleteTextures(1, &texture_atlas[slot].gl_name);
        texture_atlas[slot] = {};
    }
    gfx_prefetch_cancel();  // images a prefetch decoded that no gfx_init took
}

void restore_trim_threshold() {
    if (!prefetch.trim_tuned) return;
    prefetch.trim_tuned = false;
#if defined(__GLIBC__)
    mallopt(M_TRIM_THRESHOLD, RUN_TRIM_THRESHOLD_BYTES);
#endif
}

}  // namespace gfx_internal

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

void gfx_prefetch_cancel() {
    prefetch_join();
    restore_mmap_threshold();
    gfx_internal::restore_trim_threshold();
    for (decoded_image& image : prefetch.images) {
        if (image.pixels) stbi_image_free(image.pixels);
        image = {};
    }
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
    if (texture_atlas[slot].gl_name && texture_atlas[slot].gl_name != gl_name)
        glDeleteTextures(1, &texture_atlas[slot].gl_name);
    texture_atlas[slot] = {gl_name, width, height};
    tile_pixels_generation++;
    // Its pixels are not known here, so no cell counts as opaque: nothing is hidden.
    if (slot == sprite_atlas[SPRITE_TERRAIN].texture) {
        memset(terrain_cell_opaque, 0, sizeof terrain_cell_opaque);
        for (bool& drawn : terrain_cell_drawn) drawn = true;  // every cell is offered
    }
}
