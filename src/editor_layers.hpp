// The layers window of the tile painting mode: the layers that hold tiles
// (and the current one, and any with a name or a mark) top layer first, each
// row its number, its name (edited in place), an eye and a lock; solo, a
// button adding the next free layer, a scroll bar. The names and marks live in
// the map record and change through the editor, so undo, saving and the
// unsaved flag see them; what the editor draws and what the tools may change
// is asked here.
#pragma once

#include "map.hpp"

#include <SDL.h>

#include <cstdint>

constexpr int32_t EDITOR_LAYERS_ROWS = 10;  // rows shown at once; more scroll

// --- lifecycle (the painting mode calls these from its own handlers) ---
void editor_layers_init();                  // builds the window, detached; the open state is kept across starts
void editor_layers_terminate();             // a rename under way is kept; the window's widgets go
void editor_layers_enter(uint32_t parent);  // the mode becomes current: the window goes under parent if open
void editor_layers_exit();                  // the mode stops being current: a rename is kept, the window detached
// Each frame and after input: the rows follow the map and the current layer.
// Returns the layer the user chose in the window (a row, the add button), or current.
int32_t editor_layers_update(int32_t current);

// --- the window ---
void editor_layers_toggle();   // L and the "Layers" button
bool editor_layers_is_open();  // shown (in tile mode)
bool editor_layers_wheel(
    const SDL_Event* event);                     // scrolls the rows when the pointer is over the window; true if taken
bool editor_layers_key(const SDL_Event* event);  // Return keeps a name being typed, Escape drops it; true if taken
int32_t editor_layers_rows(int32_t* layers);     // the layers listed, top first, into layers[MAP_LAYERS]; their count
int32_t editor_layers_scroll();                  // listed rows above the first one shown
uint32_t editor_layers_window();                 // UI handle of the window (tests, screenshots)

// --- changes to the map's layers (each an undo step) ---
void editor_layers_set_hidden(int32_t layer, bool hidden);
void editor_layers_set_locked(int32_t layer, bool locked);
void editor_layers_rename(int32_t layer, const char* name);  // cut to MAP_LAYER_NAME_CHARS, control characters dropped
// --- the editor's own view (not saved, not undone) ---
void editor_layers_toggle_solo(int32_t layer);  // that layer alone, or every shown layer again
int32_t editor_layers_solo();                   // the layer shown alone, -1 when none
int32_t editor_layers_add(int32_t current);     // the next free layer above current, listed; -1 (status line) when none

// --- what the tools and the drawing ask ---
bool editor_layers_refuses(int32_t layer);   // locked: says "layer N is locked" on the status line
uint64_t editor_layers_shown(const map* m);  // bit per layer the editor draws: the solo layer, else the ones not hidden
