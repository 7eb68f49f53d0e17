// Program entry, main loop, game-state machine and the cache-line allocator.
// The loop's decisions (event routing, state change, statistics window) are
// plain functions here so they can be tested without a window.
#pragma once

#include "util.hpp"

#include <SDL.h>

#include <cstdint>

// --- cache-line allocator (object pools) ---
allocator* cache_aligned_allocator(allocator* out);         // {null, cache_line_allocate, cache_line_deallocate}
void* cache_line_allocate(size_t size, void* user_data);    // CPU-cache-line aligned, whole lines; dies on exhaustion
void cache_line_deallocate(void* block, void* user_data);   // releases a cache_line_allocate block

// --- the process-wide record ---
struct global_state {
    SDL_Renderer* renderer;   // not created: an SDL renderer would bring its own GL context (see init.cpp)
    SDL_Window* window;       // the only window
    SDL_GLContext gl_context; // every draw goes through it
    uint32_t player;          // entity handle of the player while a level runs, 0 otherwise
};
extern global_state GLOBAL;

// While the window is hidden or minimised the loop sleeps in the event queue
// this long at most between checks; an event wakes it at once.
constexpr int INIT_HIDDEN_WAIT_MS = 100;

// --- game states ---
enum : uint32_t {
    GAME_STATE_LEVEL_EDIT = 0,  // the tile map editor, the starting state
    GAME_STATE_LEVEL = 1,       // the playable level
};
constexpr uint32_t GAME_STATE_COUNT = 2;

// One row of handlers; every slot is filled, the loop calls them unchecked.
struct game_state_handlers {
    void (*init)();                          // the state becomes current
    void (*end)();                           // the state stops being current, and at quit
    void (*update)(float dt);                // once per frame before drawing
    void (*render)();                        // once per frame under the world camera
    void (*keyboard)(SDL_Event* event);      // key presses and releases
    void (*mouse_move)(SDL_Event* event);    // mouse motion
    void (*mouse_button)(SDL_Event* event);  // mouse button presses and releases
    void (*mouse_wheel)(SDL_Event* event);   // mouse wheel
};
extern const game_state_handlers state_vtable[GAME_STATE_COUNT];

void gstate_set(uint32_t state);                 // request a change; applied after the frame's swap, last request wins
void gstate_apply_pending();                     // end of frame: old state's end, new state's init, if requested
uint32_t gstate_current();                       // row in force
const game_state_handlers* gstate_handlers();    // the row in force
void gstate_install(const game_state_handlers* table, uint32_t state);  // tests: a handler table and a current row, no request

// --- text input (called by the UI toolkit) ---
void enable_text_input();   // SDL_StartTextInput
void disable_text_input();  // SDL_StopTextInput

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
    INIT_SLOT_CLOSE,  // the window's close button: the editor may ask about unsaved work first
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
bool init_dispatch_event(SDL_Event* event);                  // routes one event; false for a quit (state's end already run)
void init_request_quit();  // quit after the event being handled, as a close would (the state's end, then shutdown)

// --- frame statistics ---
struct frame_stats {
    int32_t fps;              // frames in the current window
    float fps_time;           // seconds summed in the current window
    uint64_t rendering_time;  // work ticks summed in the current window
};
// Adds one frame; when the summed dt first exceeds 1 s writes the statistics
// line into `line`, starts a fresh window and returns true.
bool frame_stats_add(frame_stats* stats, float dt, uint64_t work_ticks, uint64_t frequency,
                     int sprites_rendered, int draw_count, char* line, size_t line_size);

// --- program ---
bool init_frame();                     // one pass of the main loop after start-up; false once it has quit
int init_main(int argc, char** argv);  // the whole program; exit status 0, or -1 without SDL or GL
using init_gl_proc = void (*)();
init_gl_proc load_proc(const char* name);  // SDL_GL_GetProcAddress, the GL loader's resolver
