// Tile map editor game state (state 0): the editor's fixed windows and the
// table of editing modes it forwards input to. The map being edited (the
// global `editor` record, read by the play state too), its undo history and
// the widget builders are in editor_core, the camera and map drawing in
// editor_view, the dialogs and file operations in editor_dialogs; all three
// are included here so that one include gives the editor's whole surface.
#pragma once

#include "editor_core.hpp"
#include "editor_dialogs.hpp"
#include "editor_status_bar.hpp"
#include "editor_view.hpp"
#include "graphics.hpp"
#include "map.hpp"
#include "ui.hpp"
#include "util.hpp"

#include <SDL.h>

#include <cstdint>

// Rows of the editing-mode table.
enum : uint32_t {
    EDITOR_MODE_TILES = 0,      // tile painting (edit_tiles)
    EDITOR_MODE_COLLISION = 1,  // collision rectangles (edit_collision)
    EDITOR_MODE_OBJECTS = 2,    // the player's start and the dummies (edit_objects)
};
constexpr uint32_t EDITOR_MODE_COUNT = 3;

// One row of mode handlers; a row fills every slot.
struct editor_mode_handlers {
    void (*init)();                          // every start of the editor state: build the mode's widgets, detached
    void (*terminate)();                     // the editor state ends: release them
    void (*render)();                        // each frame under the world camera
    void (*wheel)(SDL_Event* event);         // mouse wheel, unless the UI takes it
    void (*mouse_button)(SDL_Event* event);  // button press or release, unless the UI takes it
    void (*mouse_motion)(SDL_Event* event);  // pointer motion, unless the UI takes it
    void (*keyboard)(SDL_Event* event);      // key press or release, unless the UI takes it
    void (*enter)();                         // the mode becomes current: attach its widgets
    void (*exit)();                          // the mode stops being current: detach them
    void (*cancel)();                        // a release the UI took: end any stroke, drag or pan, add nothing
    void (*describe)(editor_status_bar_info* out);  // for the status bar: the tool, its layer and tile
};
// The modes' table, one row per EDITOR_MODE_*; defined with the modes
// (editor_modes.cpp), so the editor includes none of them.
extern const editor_mode_handlers editor_mode_rows[EDITOR_MODE_COUNT];

// --- game-state handlers (row GAME_STATE_LEVEL_EDIT) ---
void GAME_STATE_LEVEL_EDIT_init();            // windows, a map if none, both modes' init, current mode's enter, camera
void GAME_STATE_LEVEL_EDIT_end();             // both modes' terminate, read-out text freed, ui_reset; the map stays
void GAME_STATE_LEVEL_EDIT_update(float dt);  // counts the status line's time down
void GAME_STATE_LEVEL_EDIT_render();          // the current mode's render
void editor_draw_overlay();                   // after the UI, camera off: the status bar and line over every window
void GAME_STATE_LEVEL_EDIT_keyboard(
    SDL_Event*
        event);  // Return/Escape answer the front dialog; else a press to the current mode unless the UI is active, a release to both
void GAME_STATE_LEVEL_EDIT_mouse_move(SDL_Event* event);  // to the current mode, then the pointer read-out
void GAME_STATE_LEVEL_EDIT_mouse_button(
    SDL_Event* event);  // to the current mode, then the read-out; a release over a window cancels
void GAME_STATE_LEVEL_EDIT_mouse_wheel(SDL_Event* event);  // to the current mode unless the UI is active
bool GAME_STATE_LEVEL_EDIT_close();                        // the window's close button: editor_close_requested

// --- the window around the editor ---
bool editor_is_still();  // nothing would change on screen without input (the loop may wait)
void editor_window_title(char* out,
                         size_t size);  // "Tilecast — NAME", " *" after it while unsaved; "untitled" without a path

// --- operations offered to the modes ---
void editor_change_state(uint32_t mode);  // current mode's exit, new mode's enter, then editor.mode
const char* editor_cursor_text();         // text of the pointer read-out

// --- start-up and closing ---
void editor_set_start_map(
    const char* path);  // the editor's first start loads this map (command line); kept, not copied
