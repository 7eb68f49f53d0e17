// Objects mode (row 2 of the editor's mode table): the things the level
// spawns, placed, dragged and removed on the map: the player's start and the
// training dummies. Also the tile layer the characters stand on.
#pragma once

#include "editor_status_bar.hpp"
#include "map.hpp"

#include <SDL.h>

#include <cstdint>

// --- mode handlers ---
void objects_init();                   // builds the palette and the layer panel, detached
void objects_terminate();              // deletes them
void objects_render();                 // tile layers, grid, every object at full strength
void objects_wheel(SDL_Event* event);  // zoom while left Ctrl is held
void objects_mouse_button(
    SDL_Event* event);  // left: place, or drag the object under the pointer; right: pan; middle: remove
void objects_mouse_motion(SDL_Event* event);  // drag or pan; remembers the pointer for Delete
void objects_keyboard(SDL_Event* event);      // Delete removes the object under the pointer; tracks left Ctrl
void objects_enter();                         // attaches the widgets
void objects_exit();                          // detaches them
void objects_cancel();                        // a release the UI took: a drag ends where it is, a pan stops
void objects_describe(editor_status_bar_info* out);  // the kind a click places

// --- settings and queries ---
int32_t edit_objects_get_kind();                    // MAP_OBJECT_* a left click places
void edit_objects_set_kind(int32_t kind);           // as a click on the palette
int32_t edit_objects_at(const map* m, vec2 world);  // the newest object whose sprite covers the point, -1 if none
