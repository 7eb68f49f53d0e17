// Shared set-up of the benchmarks that draw: one offscreen SDL window and
// GLES context with the renderer initialised, as the game opens them. Run
// from the repository root (shaders, textures and the font are read from it).
#pragma once

#include "graphics.hpp"
#include "graphics_font.hpp"

#include <SDL.h>
#include <glad/gles2.h>

#include <cstdio>
#include <cstdlib>

constexpr int BENCH_WIDTH = 800;
constexpr int BENCH_HEIGHT = 600;

struct bench_gl {
    SDL_Window* window;
    SDL_GLContext context;
};

// Dies with a message when no context can be had: a benchmark without one
// would time nothing.
inline bench_gl bench_gl_open() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);  // headless unless the caller chose a driver
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        fprintf(stderr, "SDL_Init failed: %s\n", SDL_GetError());
        exit(1);
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    bench_gl gl{};
    gl.window = SDL_CreateWindow("bench", 0, 0, BENCH_WIDTH, BENCH_HEIGHT, SDL_WINDOW_OPENGL);
    gl.context = gl.window ? SDL_GL_CreateContext(gl.window) : nullptr;
    if (!gl.context) {
        fprintf(stderr, "no GL context: %s\n", SDL_GetError());
        exit(1);
    }
    SDL_GL_MakeCurrent(gl.window, gl.context);
    gladLoadGLES2((GLADloadfunc)SDL_GL_GetProcAddress);
    gfx_init();
    gfx_font_init();
    glViewport(0, 0, BENCH_WIDTH, BENCH_HEIGHT);
    gfx_make_framebuffers(BENCH_WIDTH, BENCH_HEIGHT);
    return gl;
}

inline void bench_gl_close(bench_gl* gl) {
    gfx_end();
    SDL_GL_DeleteContext(gl->context);
    SDL_DestroyWindow(gl->window);
    SDL_Quit();
}
