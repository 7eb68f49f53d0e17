// Tile picker: the window of the terrain sheet's tiles that the painting mode
// opens from its "Tiles" button, with the terrain section beside it. A pick
// becomes editor.current_tile.
#pragma once

#include "terrain_picker.hpp"

#include <cstdint>

// --- lifecycle ---
using tile_picker_picked_fn = void (*)();  // after a tile is picked
void tile_picker_init(uint32_t parent, uint32_t buttons_window, terrain_picker_chosen_fn terrain_chosen,
                      tile_picker_picked_fn picked);  // builds the windows, closed; they open into parent
void tile_picker_terminate();                         // deletes closed windows (open ones go with parent)

// --- use ---
void tile_picker_toggle();   // opens the picker, or closes it
bool tile_picker_is_open();  // the picker is shown (from the next UI cleanup after opening)
