// libFuzzer target for the text input: any bytes become a run of typed text
// (random, often invalid UTF-8) and editing keys on one field, each filter in
// turn, with the field drawn between steps; the caret stays within the text
// and on a character boundary, and drawing never reads outside it.
#include "glutil.hpp"
#include "graphics.hpp"
#include "graphics_font.hpp"
#include "ui.hpp"
#include "widgets/widgets.hpp"

#include <SDL.h>
#include <glad/gles2.h>

#include <cstdio>
#include <cstdlib>

static uint32_t field;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!freopen("/dev/null", "w", stdout)) return 1;
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) abort();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_Window* window = SDL_CreateWindow("fuzz", 0, 0, 800, 600, SDL_WINDOW_OPENGL);
    if (!window) abort();
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) abort();
    SDL_GL_MakeCurrent(window, context);
    if (!gladLoadGLES2((GLADloadfunc)SDL_GL_GetProcAddress)) abort();
    gfx_init();
    gfx_font_init();
    gfx_make_framebuffers(800, 600);
    ui_init();
    uint32_t w = ui_window_new();
    ui_window_set_decorated(w, false);
    const vec2 half{100, 20}, centre{200, 200};
    ui_window_set_size(w, &half);
    ui_window_set_position(w, UI_ANCHOR_ABSOLUTE, &centre);
    field = ui_text_input_new();
    ui_window_append_child(w, field);
    ui_map(w);
    ui_cleanup();
    return 0;
}

static void check_field() {
    const ui_text_input* input = static_cast<const ui_text_input*>(ui_data(field));
    const int32_t length = (int32_t)input->text.size;
    if (input->cursor < 0 || input->cursor > length) abort();
    // The caret sits where a character starts (or at the end).
    if (input->cursor < length && (input->text.data[input->cursor] & 0xC0) == 0x80) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const ui_text_filter filters[] = {ui_text_filter_print, ui_text_filter_digit, ui_text_filter_drawable};
    ui_text_input_clear(field);
    ui_text_input_set_filter(field, filters[size % 3]);
    ui_set_text_active(field);
    for (size_t i = 0; i < size;) {
        const uint8_t op = data[i++];
        if (op < 0x10) {
            ui_key(op % 6);  // the editing keys
        } else if (op < 0x18) {
            gfx_clear();
            ui_draw();
        } else {
            // Typed text: up to 15 following bytes as one text event.
            size_t n = op & 0x0F;
            if (n > size - i) n = size - i;
            ui_text(reinterpret_cast<const char*>(data + i), n);
            i += n;
        }
        check_field();
    }
    ui_set_text_active(0);
    return 0;
}
