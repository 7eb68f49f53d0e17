// What the editor's parts share: the `editor` record with the map being
// edited, every change to that map through its undo history, the status
// line's message and the widget builders. The editor state, its dialogs and
// its modes all stand on this; it knows none of them.
#pragma once

#include "graphics.hpp"
#include "map.hpp"
#include "ui.hpp"
#include "util.hpp"

#include <cstdint>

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

// --- changes to the map: every change goes through these, so it can be taken back ---
void editor_edit_begin();   // changes until editor_edit_end are one step
void editor_edit_end();     // closes the step (one that changed nothing is dropped)
void editor_edit_cancel();  // drops the open step, its cells back as they were (a step of cells only)
void editor_set_tile(int32_t layer, int32_t x, int32_t y,
                     int32_t value);  // one cell inside the map; none of a locked layer
void editor_set_run(int32_t layer, int32_t x, int32_t y, const int32_t* values,
                    int32_t count);  // cells (x .. x + count - 1, y) of a row, as editor_set_tile sets one
void editor_add_collision(vec2 pos, vec2 half_size);           // new rectangle at the head of the list
void editor_remove_collision(map_collision* rect);             // a rectangle of editor.map, unlinked and freed
bool editor_add_object(int32_t kind, vec2 pos);                // appended to editor.map's objects; false when full
void editor_remove_object(int32_t index);                      // the later ones move up
void editor_move_object(int32_t index, vec2 pos);              // a new place for one object
void editor_set_objects_layer(int32_t layer);                  // the tile layer the characters stand on
void editor_set_layer(int32_t layer, const map_layer* value);  // a layer's name and marks
uint64_t editor_take_touched_layers();  // bit per layer whose cells changed since the last call; all after another map
bool editor_undo();                     // takes the newest step back; false if none
bool editor_redo();                     // puts the newest undone step back; false if none
uint32_t editor_undo_count();           // steps undo can take back
bool editor_is_unsaved();               // the map differs from the last save or load
void editor_replace_map(map* fresh);    // editor.map = fresh, one step: undo brings the old map back
void editor_mark_saved();               // the map as it is now is the saved state

// --- the history's life (the editor state's start) ---
void editor_history_start();    // an empty history the first time; later starts keep it
void editor_history_restart();  // nothing before the map now in editor.map can be taken back; it is the saved state

// --- maps opened: each mode shows every layer of a map just opened (Alpha After 1) ---
void editor_note_map_opened();              // a map was loaded or the editor started afresh: calls the hooks
void editor_on_map_opened(void (*hook)());  // a mode's hook for that, kept for the program's life (once each)

// --- status line: one line at the bottom centre, over the map, for a few seconds ---
constexpr float EDITOR_STATUS_SECONDS = 4.0f;  // how long a message stays
void editor_status_tick(float dt);             // counts the message's time down; it goes when the time is up
void editor_status(const char* format, ...)    // show a message (replaces the one shown); on screen only,
    __attribute__((format(printf, 1, 2)));     // so callers keep printing their standard-output lines
const char* editor_status_text();              // the message shown now, "" when none

// --- widget builders shared with the modes and dialogs (detached objects, as every constructor makes) ---
uint32_t editor_make_button(const char* text, const vec4* color, void* user_data,
                            ui_callback callback);  // button with a centred label; null colour keeps the default
uint32_t editor_make_window(vec2 half_size, uint32_t anchor, vec2 offset, bool decorated);  // sized, anchored window
uint32_t editor_make_label(const char* text, const vec4* color,
                           uint32_t alignment);  // label; null colour keeps the default
uint32_t editor_make_slider(float min_value, float max_value, int32_t steps, float value,
                            ui_callback callback);  // slider, value set before the callback
uint32_t editor_make_labelled_row(const char* text,
                                  uint32_t control);  // white right-aligned label + control, border 2.5
uint32_t editor_make_tool_selector(uint32_t* checkboxes, const sprite* icons, int32_t tool_count, int32_t current,
                                   ui_callback callback);  // checkbox + icon per tool; user data = &checkboxes[i]
void editor_fit_tool_bar(int32_t tool_count);  // the bottom tool bar as wide as a mode's selector of that many tools
void editor_mark_tool(const uint32_t* checkboxes, int32_t tool_count,
                      int32_t chosen);  // toggle and highlight the chosen
