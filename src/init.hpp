// Program entry and main loop: the window, the program's game-state table
// (game_state.hpp), event routing and the statistics window. The loop's
// decisions are plain functions here so they can be tested without a window.
#pragma once

#include "game_state.hpp"
#include "util.hpp"

#include <SDL.h>

#include <cstdint>

// --- the process-wide record ---
struct global_state {
    SDL_Renderer* renderer;    // not created: an SDL renderer would bring its own GL context (see init.cpp)
    SDL_Window* window;        // the only window
    SDL_GLContext gl_context;  // every draw goes through it
};
extern global_state GLOBAL;

// While the window is hidden or minimised the loop sleeps in the event queue
// this long at most between checks; an event wakes it at once.
constexpr int INIT_HIDDEN_WAIT_MS = 100;
// The most world time one frame advances (48 physics steps); a later frame's
// excess is dropped, so a slow frame never leaves the next one more to do.
constexpr float INIT_MAX_FRAME_SECONDS = 0.1f;

// --- event routing ---
enum init_ui_call : uint8_t {
    INIT_UI_NONE,
    INIT_UI_KEY,           // ui_key(code)
    INIT_UI_TEXT,          // ui_text(text, length)
    INIT_UI_MOUSE_MOTION,  // ui_mouse_motion(x, y)
    INIT_UI_MOUSE_BUTTON,  // ui_mouse_button(code, pressed)
};
enum init_state_slot : uint8_t {
    INIT_SLOT_NONE,
    INIT_SLOT_QUIT,  // the state's end, then shutdown
    INIT_SLOT_KEYBOARD,
    INIT_SLOT_MOUSE_MOVE,
    INIT_SLOT_MOUSE_BUTTON,
    INIT_SLOT_MOUSE_WHEEL,
    INIT_SLOT_CLOSE,  // the window's close button: the state's close says whether to quit now
};
// UI codes as the UI toolkit numbers its keys and mouse buttons.
enum : int32_t {
    INIT_UI_KEY_LEFT = 0,
    INIT_UI_KEY_RIGHT = 1,
    INIT_UI_KEY_UP = 2,
    INIT_UI_KEY_DOWN = 3,
    INIT_UI_KEY_BACKSPACE = 4,
    INIT_UI_KEY_RETURN = 5,
    INIT_UI_MOUSE_LEFT = 0,
    INIT_UI_MOUSE_MIDDLE = 1,
    INIT_UI_MOUSE_RIGHT = 2,
};
struct init_event_route {
    init_ui_call ui;       // UI call first ...
    int32_t ui_code;       // key or button code for INIT_UI_KEY / INIT_UI_MOUSE_BUTTON
    init_state_slot slot;  // ... then the state's handler
};
init_event_route init_route_event(const SDL_Event* event);  // which UI call and which state slot an event reaches
bool init_dispatch_event(SDL_Event* event);  // routes one event; false for a quit (state's end already run)

// --- frame statistics ---
struct frame_stats {
    int32_t fps;              // frames in the current window
    float fps_time;           // seconds summed in the current window
    uint64_t rendering_time;  // work ticks summed in the current window
};
// Adds one frame; when the summed dt first exceeds 1 s writes the statistics
// line into `line`, starts a fresh window and returns true.
bool frame_stats_add(frame_stats* stats, float dt, uint64_t work_ticks, uint64_t frequency, int sprites_rendered,
                     int draw_count, char* line, size_t line_size);

// --- pacing ---
void init_set_uncapped(bool on);  // --uncapped: no vertical sync, no sleep, no idle wait (also TILECAST_UNCAPPED=1)
bool init_uncapped();             // the loop draws as fast as it can

// --- program ---
bool init_frame();                     // one pass of the main loop after start-up; false once it has quit
int init_main(int argc, char** argv);  // the whole program; exit status 0, or -1 without SDL or GL
using init_gl_proc = void (*)();
init_gl_proc load_proc(const char* name);  // SDL_GL_GetProcAddress, the GL loader's resolver
