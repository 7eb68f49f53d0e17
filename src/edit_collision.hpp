// Collision editing mode (row 1 of the editor's mode table): rectangles dragged
// out, deleted with the middle button, or generated from a region of equal
// tiles, drawn as outlines over the map's tile layers.
#pragma once

#include "editor_status_bar.hpp"

#include <SDL.h>

#include <cstdint>

// --- mode handlers ---
void collision_init();                          // builds the mode's widgets, detached
void collision_terminate();                     // deletes them, frees the fill scratch buffers
void collision_render();                        // tile layers, every rectangle outlined, the one being dragged
void collision_wheel(SDL_Event* event);         // zoom while left Ctrl is held
void collision_mouse_button(SDL_Event* event);  // left: tool, right: pan, middle: delete under the pointer
void collision_mouse_motion(SDL_Event* event);  // drag the tool or pan
void collision_keyboard(SDL_Event* event);      // Ctrl; B, F tools; Page Up/Down layer; Delete under the pointer
void collision_enter();                         // attaches the widgets
void collision_exit();                          // detaches them
void collision_cancel();                        // a release the UI took: the drag or pan ends, adding nothing
void collision_describe(editor_status_bar_info* out);  // the tool, and for the fill the layer it reads

// Rows of the tool table, as edit_collision_get_tool returns them.
enum : int32_t {
    EDIT_COLLISION_RECTANGLE = 0,  // drag out a rectangle
    EDIT_COLLISION_FILL = 1,       // cover a region of equal tiles
};

// --- settings (kept across entries) ---
int32_t edit_collision_get_tool();   // EDIT_COLLISION_RECTANGLE or EDIT_COLLISION_FILL
int32_t edit_collision_get_layer();  // layer the fill reads
