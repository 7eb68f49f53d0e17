// Game-state machine: the handler row each state fills, the request that
// changes state at the end of a frame, and the row in force. Knows no state
// by name: the program (init.cpp) assembles the table from the editor's and
// the level's rows, so the editor and the level can request a change without
// depending on each other or on the main loop.
#pragma once

#include <SDL.h>

#include <cstdint>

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
    bool (*close)();                         // the window's close button: true to quit now (end, then shutdown)
};
// The program's table, one row per state; defined by the program (init.cpp).
extern const game_state_handlers state_vtable[GAME_STATE_COUNT];

void gstate_set(uint32_t state);               // request a change; applied after the frame's swap, last request wins
void gstate_apply_pending();                   // end of frame: old state's end, new state's init, if requested
uint32_t gstate_current();                     // row in force
const game_state_handlers* gstate_handlers();  // the row in force
void gstate_request_quit();  // quit after the event being handled, as a close would (the state's end, then shutdown)
bool gstate_take_quit_request();  // the loop, after each event: true once per request
void gstate_install(const game_state_handlers* table,
                    uint32_t state);  // tests: a handler table and a current row, no request
