// Shared fixture for GL tests: one offscreen SDL window and GLES context per
// test suite with the renderer initialised, plus pixel read-back and
// test-local textures. Every test starts on a cleared 800 x 600 frame.
#pragma once

#include "graphics.hpp"
#include "graphics_font.hpp"
#include "glutil.hpp"

#include <SDL.h>
#include <glad/gles2.h>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <vector>

// SDL unloads the GL driver when the last window goes; LeakSanitizer then
// cannot name the driver's own allocations and so cannot suppress them.
// Keeping the driver's libraries loaded for the life of the process lets the
// suppressions in tests/lsan.supp apply. Call before SDL loads GL.
inline void gl_pin_driver_libraries() {
    const char* libraries[] = {
        "libEGL.so.1",
        "libEGL_mesa.so.0",
        "libGLESv2.so.2",
        "libGLdispatch.so.0",
        "libglapi.so.0",
        "libGLX.so.0",
        "libGLX_mesa.so.0",
        "libGL.so.1",
        "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so",
        "/usr/lib/x86_64-linux-gnu/dri/kms_swrast_dri.so",
    };
    for (const char* library : libraries) {
        // A library that is missing here is simply not used by this machine's driver.
        // The handle is never closed: the library stays for the process.
        // cppcheck-suppress leakReturnValNotUsed
        dlopen(library, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    }
}

struct rgba8 {
    uint8_t r, g, b, a;
    bool operator==(const rgba8& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};
inline std::ostream& operator<<(std::ostream& os, const rgba8& c) {
    return os << "rgba(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}

constexpr int GL_FIXTURE_WIDTH = 800;
constexpr int GL_FIXTURE_HEIGHT = 600;
// gfx_clear's colour (0.2, 0.3, 0.7) as the 8-bit frame stores it.
constexpr rgba8 GL_FIXTURE_CLEAR = {51, 77, 179, 255};

// The pixel at window coordinates (x, y), origin top-left, y down.
inline rgba8 gl_read_pixel(int x, int y) {
    rgba8 pixel = {};
    glReadPixels(x, GL_FIXTURE_HEIGHT - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &pixel);
    return pixel;
}

// Colours of 8-bit channels that went through float: allow one step of rounding.
inline bool gl_near(rgba8 a, rgba8 b, int tolerance = 2) {
    auto close = [&](int x, int y) { return x - y <= tolerance && y - x <= tolerance; };
    return close(a.r, b.r) && close(a.g, b.g) && close(a.b, b.b) && close(a.a, b.a);
}

// A nearest-filtered RGBA texture from rows of pixels, top row first, put into
// a renderer slot in place of whatever the slot loaded (owned by the renderer).
inline void gl_install_texture(int32_t slot, int width, int height, const std::vector<rgba8>& pixels) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    gfx_debug_set_texture(slot, name, width, height);
}

// An all-white UI sheet, so gfx_white_texture and lines draw solid colours
// whether or not textures/ui.png exists.
inline void gl_install_white_ui_texture() {
    gl_install_texture(SPRITE_UI, 32, 32, std::vector<rgba8>(32 * 32, rgba8{255, 255, 255, 255}));
}

class GlTest : public ::testing::Test {
protected:
    static inline SDL_Window* sdl_window = nullptr;
    static inline SDL_GLContext context = nullptr;

    // GLES 3.1 as the game asks first; derived suites may open desktop 3.3 core instead.
    static void SetUpTestSuite() { open_context(SDL_GL_CONTEXT_PROFILE_ES, 3, 1); }

    static void open_context(int profile, int major, int minor) {
        gl_pin_driver_libraries();
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, profile);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, major);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, minor);
        sdl_window = SDL_CreateWindow("gl test", 0, 0, GL_FIXTURE_WIDTH, GL_FIXTURE_HEIGHT, SDL_WINDOW_OPENGL);
        ASSERT_NE(sdl_window, nullptr) << SDL_GetError();
        context = SDL_GL_CreateContext(sdl_window);
        ASSERT_NE(context, nullptr) << SDL_GetError();
        SDL_GL_MakeCurrent(sdl_window, context);
        ASSERT_NE(gladLoadGLES2((GLADloadfunc)SDL_GL_GetProcAddress), 0);
        gfx_init();
        gfx_font_init();
    }

    static void TearDownTestSuite() {
        gfx_end();
        SDL_GL_DeleteContext(context);
        SDL_DestroyWindow(sdl_window);
        SDL_Quit();
        context = nullptr;
        sdl_window = nullptr;
    }

    // A fresh frame as the main loop starts one: viewport, projection, clear, camera off.
    void SetUp() override {
        glViewport(0, 0, GL_FIXTURE_WIDTH, GL_FIXTURE_HEIGHT);
        gfx_make_framebuffers(GL_FIXTURE_WIDTH, GL_FIXTURE_HEIGHT);
        gfx_clear();
        gfx_camera_set_enabled(false);
        gfx_debug_reset();
    }

    // Any GL error left by a test is a misuse of the API somewhere.
    void TearDown() override { EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR); }
};
