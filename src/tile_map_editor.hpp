// Tile map editor game state (state 0): owns the map being edited (the global
// `editor` record, read by the play state too) and its undo history, the
// editor's fixed windows, and the table of editing modes it forwards input to.
// The camera and map drawing are in editor_view, the dialogs and file
// operations in editor_dialogs; both are included here so that one include
// gives the editor's whole surface.
#pragma once

#include "editor_dialogs.hpp"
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
};
constexpr uint32_t EDITOR_MODE_COUNT = 2;

// What the modes and the play state share with the editor.
struct editor_record {
    ::map* map;               // the map being edited; owned here; never null once the state has started
    uint32_t mode;            // row of the mode table in use; survives leaving and re-entering the state
    int32_t current_tile;     // tile value the painting mode paints; 0 is the empty tile
    uint32_t cursor_window;   // UI handle: bottom tool bar, the active mode's tool selector goes in it
    uint32_t context_window;  // UI handle: "ctx" pop-up panel, the active mode's context controls
    uint32_t general_window;  // UI handle: "gen" pop-up panel, the active mode's general controls
};
extern editor_record editor;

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
};
// The modes' table, one row per EDITOR_MODE_*; defined with the modes
// (editor_modes.cpp), so the editor includes none of them.
extern const editor_mode_handlers editor_mode_rows[EDITOR_MODE_COUNT];

// --- game-state handlers (row GAME_STATE_LEVEL_EDIT) ---
void GAME_STATE_LEVEL_EDIT_init();                          // windows, a map if none, both modes' init, current mode's enter, camera
void GAME_STATE_LEVEL_EDIT_end();                           // both modes' terminate, read-out text freed, ui_reset; the map stays
void GAME_STATE_LEVEL_EDIT_update(float dt);                // counts the status line's time down
void GAME_STATE_LEVEL_EDIT_render();                        // the current mode's render, then the status line
void GAME_STATE_LEVEL_EDIT_keyboard(SDL_Event* event);      // Return/Escape answer the front dialog; else a press to the current mode unless the UI is active, a release to both
void GAME_STATE_LEVEL_EDIT_mouse_move(SDL_Event* event);    // to the current mode, then the pointer read-out
void GAME_STATE_LEVEL_EDIT_mouse_button(SDL_Event* event);  // to the current mode, then the read-out; a release over a window cancels
void GAME_STATE_LEVEL_EDIT_mouse_wheel(SDL_Event* event);   // to the current mode unless the UI is active
bool GAME_STATE_LEVEL_EDIT_close();                          // the window's close button: editor_close_requested

// --- operations offered to the modes ---
void editor_change_state(uint32_t mode);     // current mode's exit, new mode's enter, then editor.mode
const char* editor_cursor_text();            // text of the pointer read-out

// --- changes to the map: every change goes through these, so it can be taken back ---
void editor_edit_begin();                                                // changes until editor_edit_end are one step
void editor_edit_end();                                                  // closes the step (one that changed nothing is dropped)
void editor_set_tile(int32_t layer, int32_t x, int32_t y, int32_t value);  // one cell inside the map
void editor_add_collision(vec2 pos, vec2 half_size);                     // new rectangle at the head of the list
void editor_remove_collision(map_collision* rect);                       // a rectangle of editor.map, unlinked and freed
bool editor_undo();                                                      // takes the newest step back; false if none
bool editor_redo();                                                      // puts the newest undone step back; false if none
bool editor_is_unsaved();                                                // the map differs from the last save or load
void editor_replace_map(map* fresh);                                     // editor.map = fresh, one step: undo brings the old map back
void editor_mark_saved();                                                // the map as it is now is the saved state

// --- start-up and closing ---
void editor_set_start_map(const char* path);  // the editor's first start loads this map (command line); kept, not copied

// --- status line: one line at the bottom centre, over the map, for a few seconds ---
constexpr float EDITOR_STATUS_SECONDS = 4.0f;  // how long a message stays
void editor_status(const char* format, ...)    // show a message (replaces the one shown); on screen only,
    __attribute__((format(printf, 1, 2)));     // so callers keep printing their standard-output lines
const char* editor_status_text();              // the message shown now, "" when none

// --- widget builders shared with the modes and dialogs (detached objects, as every constructor makes) ---
uint32_t editor_make_button(const char* text, const vec4* color, void* user_data,
                            ui_callback callback);  // button with a centred label; null colour keeps the default
uint32_t editor_make_window(vec2 half_size, uint32_t anchor, vec2 offset, bool decorated);  // sized, anchored window
uint32_t editor_make_label(const char* text, const vec4* color, uint32_t alignment);  // label; null colour keeps the default
uint32_t editor_make_slider(float min_value, float max_value, int32_t steps, float value,
                            ui_callback callback);                               // slider, value set before the callback
uint32_t editor_make_labelled_row(const char* text, uint32_t control);  // white right-aligned label + control, border 2.5
uint32_t editor_make_tool_selector(uint32_t* checkboxes, const sprite* icons, int32_t tool_count, int32_t current,
                                   ui_callback callback);  // checkbox + icon per tool; user data = &checkboxes[i]
void editor_mark_tool(const uint32_t* checkboxes, int32_t tool_count, int32_t chosen);  // toggle and highlight the chosen
