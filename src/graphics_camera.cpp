// Renderer camera and target: the projection onto the window, the view as a
// {zoom, offset} record, pixel <-> world, the transform block the shaders read,
// the quarter-size off-screen target and the post pass that brings it back.
#include "graphics_internal.hpp"

#include <cstdio>

namespace gfx_internal {

// Uniform buffer behind the shaders' transform block: the projection lies at byte 0, rewritten by
// each gfx_make_framebuffers, and the view at VIEW_OFFSET_BYTES, rewritten by write_view whenever
// the camera is set or switched.
GLuint matrix_buffer;
// Starts as the identity in camera_setup; gfx_make_framebuffers then assigns only the elements it
// needs and relies on the others still being 0.
mat4 projection;

}  // namespace gfx_internal

using namespace gfx_internal;

namespace {

constexpr gfx_camera IDENTITY_CAMERA = {{1.0f, 1.0f}, {0.0f, 0.0f}};

gfx_camera camera = IDENTITY_CAMERA;  // the last set, on or off
bool enabled_camera;
// Window size the target was built for. 0 x 0 after a release makes the next gfx_make_framebuffers
// build the target again.
int32_t screen_width;
int32_t screen_height;
GLuint albedo_texture;
GLuint albedo_fbo;
GLuint post_buffer;
GLuint post_process_vao;

mat4 identity() {
    mat4 m = {};
    m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
    return m;
}

// The matrix the shaders take for a camera: scale, then translate.
mat4 view_matrix_of(const gfx_camera& view) {
    // Column-major, so the translation sits in elements 12 and 13. With zoom 2 and offset 100,
    // world x 30 lands on pixel 30 * 2 + 100 = 160, the same as gfx_world_to_pixel.
    mat4 m = {};
    m.m[0] = view.zoom.x;
    m.m[5] = view.zoom.y;
    m.m[10] = 1.0f;
    m.m[12] = view.offset.x;
    m.m[13] = view.offset.y;
    m.m[15] = 1.0f;
    return m;
}

// Must run after every change to camera or enabled_camera, as the shaders see only what was last
// uploaded.
void write_view() {
    const mat4 view = view_matrix_of(*camera_in_force());
    write_matrix(VIEW_OFFSET_BYTES, &view);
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

// Replaces the old texture and framebuffer, and leaves framebuffer 0 bound. Integer division drops
// the remainder: a 1282 pixel wide window gets 320 texels.
void create_target(int32_t width, int32_t height) {
    if (albedo_texture && glIsTexture(albedo_texture)) glDeleteTextures(1, &albedo_texture);
    if (albedo_fbo && glIsFramebuffer(albedo_fbo)) glDeleteFramebuffers(1, &albedo_fbo);
    albedo_texture = 0;
    albedo_fbo = 0;

    glGenTextures(1, &albedo_texture);
    glBindTexture(GL_TEXTURE_2D, albedo_texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width / 4, height / 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // Only level 0 exists, so the minifying filter must be one without mipmaps; GL's default would
    // leave the texture incomplete.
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

}  // namespace

namespace gfx_internal {

const gfx_camera* camera_in_force() {
    return enabled_camera ? &camera : &IDENTITY_CAMERA;
}

// offset is in bytes from the start of the block. Unbinding afterwards clears only the general
// binding point, not an indexed one the shaders read through.
void write_matrix(uint32_t offset, const mat4* m) {
    glBindBuffer(GL_UNIFORM_BUFFER, matrix_buffer);
    glBufferSubData(GL_UNIFORM_BUFFER, offset, sizeof(mat4), m->m);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
}

void clear_colour_buffer() {
    glClearColor(0.2f, 0.3f, 0.7f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

void camera_setup() {
    post_buffer = ugl_create_buffer(GL_STATIC_DRAW, sizeof(UNIT_QUAD), UNIT_QUAD);
    // Each vertex is four floats, 16 bytes: attribute 0 takes the first two, attribute 1 the two
    // from byte 8.
    const ugl_attrib post_attribs[2] = {
        {0, 2, GL_FLOAT, 16, 0, 0, post_buffer},
        {1, 2, GL_FLOAT, 16, 8, 0, post_buffer},
    };
    post_process_vao = ugl_create_vao(2, post_attribs);
    matrix_buffer = ugl_create_buffer(GL_STREAM_DRAW, MATRIX_BUFFER_BYTES, nullptr);
    projection = identity();
    camera = IDENTITY_CAMERA;
    enabled_camera = false;
}

void camera_release() {
    glDeleteBuffers(1, &matrix_buffer);
    glDeleteBuffers(1, &post_buffer);
    glDeleteVertexArrays(1, &post_process_vao);
    if (albedo_texture) glDeleteTextures(1, &albedo_texture);
    if (albedo_fbo) glDeleteFramebuffers(1, &albedo_fbo);
    // Zeroed names keep a later create_target from deleting objects that are already gone.
    matrix_buffer = post_buffer = post_process_vao = albedo_texture = albedo_fbo = 0;
    // A later gfx_init (tests run several contexts in one process) sees a new window size.
    screen_width = screen_height = 0;
}

}  // namespace gfx_internal

// --- window setup, view and target ---

void gfx_start_up_frame() {
    start_up_frame_pending = true;
}

void gfx_make_framebuffers(int32_t width, int32_t height) {
    start_up_frame = start_up_frame_pending;  // a frame starts: the start-up frame, if one was asked for, is this one
    start_up_frame_pending = false;
    // The frame after the start-up frame (or the first, when none was asked
    // for): the first draw's compile, which the warm heap also serves, is done.
    if (!start_up_frame) {
        restore_trim_threshold();
        programs_complete();  // the programs the start-up frame did without
    }
    // Maps window pixels with the origin at the top left to clip space. At 800 x 600, x 0 gives -1
    // and x 800 gives 1, while y 0 gives 1 and y 600 gives -1; the negative y scale turns the axis
    // downwards.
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
    // Centre and half extents, so 800 x 600 becomes (400, 300, 400, 300). Entry 0 has changed,
    // hence the flag below is dropped with it.
    clip_stack[0] = {(float)width * 0.5f, (float)height * 0.5f, (float)width * 0.5f, (float)height * 0.5f};
    clip_region_valid = false;
    write_matrix(0, &projection);
    sprite_buffer_shrink_after_window();  // once a frame, when nothing is recorded yet
    sprite_programs_next_frame();
}

void gfx_clear() {
    clear_colour_buffer();
    frame_is_clear = true;
    // The clear holds only for the framebuffer bound at this moment, so its name is kept beside
    // the flag. Switching targets or presenting resets the flag.
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &frame_clear_framebuffer);
}

// Copies the record, so the caller's may go away. While the camera is off the upload is still the
// identity, and the new view takes effect once it is enabled.
void gfx_camera_set(const gfx_camera* view) {
    camera = *view;
    write_view();
}

void gfx_set_camera(const vec2* offset, const vec2* zoom) {
    // The record holds zoom first, the reverse of the parameter order.
    const gfx_camera view = {*zoom, *offset};
    gfx_camera_set(&view);
}

const gfx_camera* gfx_camera_get() {
    return &camera;
}

void gfx_camera_set_enabled(bool enabled) {
    enabled_camera = enabled;
    write_view();
}

// Both components are computed before out is written, so in and out may be the same vector; the
// inverse below works alike.
void gfx_world_to_pixel(const vec2* in, vec2* out) {
    *out = {in->x * camera.zoom.x + camera.offset.x, in->y * camera.zoom.y + camera.offset.y};
}

void gfx_pixel_to_world(const vec2* in, vec2* out) {
    *out = {(in->x - camera.offset.x) / camera.zoom.x, (in->y - camera.offset.y) / camera.zoom.y};
}

// Only the viewport shrinks; the projection stays that of the window, so callers keep using window
// pixels. In an 800 pixel wide window, pixel 400 lands at texel 100 of 200.
void gfx_setup_draw_framebuffers() {
    frame_is_clear = false;
    glBindFramebuffer(GL_FRAMEBUFFER, albedo_fbo);
    glViewport(0, 0, screen_width / 4, screen_height / 4);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// Restores the binding and viewport but leaves blending as gfx_setup_draw_framebuffers set it.
void gfx_end_draw_framebuffers() {
    frame_is_clear = false;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, screen_width, screen_height);
}

// Draws into whatever framebuffer and viewport are current, so gfx_end_draw_framebuffers has to
// come first: the target must not be sampled while it is being drawn into.
void gfx_render_present() {
    // A start-up frame may have left the post program unbuilt, and it is needed on the next line.
    programs_complete();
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
