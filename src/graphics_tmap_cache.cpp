// Retained tile layers: the editor's layer stack kept in a window-sized target
// and copied 1:1 into a frame that would draw the same pixels again. A speed-up
// proven exact on one driver (Mesa's llvmpipe) only; every other driver, and
// any frame that differs from the last, draws the stack directly.
#include "graphics_internal.hpp"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace gfx_internal;

namespace {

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

// Everything the layers' pixels depend on. Compared by value (tile_layer_key_same).
struct tile_layer_key {
    gfx_camera view;  // the camera in force
    mat4 projection;
    vec4 window;            // clip_stack[0]; the layers' draw is cut by nothing else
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
    bool usable;            // the frame's buffer has the target's format: a copy changes no bit
    bool valid;             // key describes what the target holds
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

}  // namespace

void gfx_internal::tile_layer_cache_end() {
    tile_layer_cache_release();
    last_layer_key_set = false;
}

namespace {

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
    for (int32_t i = 0; i < 3; i++)
        glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, attachment, names[i], &bits[i]);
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
    if (viewport[2] <= 0 || viewport[3] <= 0 || viewport[0] < 0 || viewport[1] < 0 ||
        viewport[0] + viewport[2] > buffer_width || viewport[1] + viewport[3] > buffer_height)
        return false;
    // Zeroed whole: the layer slots past count are never compared, but stay
    // defined (all-zero bits are 0.0f in IEEE floats).
    // cppcheck-suppress memsetClassFloat
    memset(key, 0, sizeof *key);
    key->view = *camera_in_force();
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

// Floats by value, so -0 and 0 are the same view (a camera at the origin
// gives either), and a NaN is the same as a NaN (neither draws anything a
// copy would show wrong); the rest as bytes.
bool tile_layer_same_floats(const float* a, const float* b, size_t count) {
    for (size_t i = 0; i < count; i++)
        if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i])))) return false;
    return true;
}

bool tile_layer_key_same(const tile_layer_key& a, const tile_layer_key& b) {
    static_assert(sizeof(gfx_camera) == 4 * sizeof(float) && sizeof(mat4) == 16 * sizeof(float) &&
                  sizeof(vec4) == 4 * sizeof(float));
    return tile_layer_same_floats(&a.view.zoom.x, &b.view.zoom.x, 4) &&
           tile_layer_same_floats(a.projection.m, b.projection.m, 16) &&
           tile_layer_same_floats(&a.window.x, &b.window.x, 4) && a.width == b.width && a.height == b.height &&
           memcmp(a.viewport, b.viewport, sizeof a.viewport) == 0 && a.framebuffer == b.framebuffer &&
           a.count == b.count && a.generation == b.generation && std::equal(a.layers, a.layers + a.count, b.layers) &&
           tile_layer_same_floats(a.alphas, b.alphas, (size_t)a.count);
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
    const bool keyed = layer_draw_quads >= (uint32_t)TILE_LAYER_RETAIN_MIN_QUADS &&
                       tile_layer_key_now(layers, alphas, count, &key);
    const bool still = keyed && last_layer_key_set && tile_layer_key_same(key, last_layer_key);
    last_layer_key_set = keyed;
    if (keyed) last_layer_key = key;
    if (!still || !tile_layer_target(key.width, key.height, key.framebuffer)) {
        layer_cache.valid = false;  // a frame drawn otherwise leaves no retained layers to trust
        draw_and_count_layers(layers, alphas, count);
        return;
    }
    if (!layer_cache.valid || !tile_layer_key_same(key, layer_cache.key)) {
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
