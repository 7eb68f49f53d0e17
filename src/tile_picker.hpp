// Tile picker: the window of a tile sheet's tiles that the painting mode
// opens from its "Tiles" button, a tab above it for each sheet of the map
// (the terrain sheet's when it names none) and one that adds a sheet, with
// the terrain section beside it: the whole sheet where the window has room,
// else scrolled by the wheel. A pick becomes editor.current_tile.
#pragma once

#include "terrain_picker.hpp"
#include "tile_clipboard.hpp"
#include "util.hpp"

#include <SDL.h>

#include <cstdint>

using tile_picker_picked_fn = void (*)();  // after a tile is picked

// --- lifecycle ---
void tile_picker_init(uint32_t parent, terrain_picker_chosen_fn terrain_chosen,
                      tile_picker_picked_fn picked);  // builds the windows, closed; they open into parent
void tile_picker_terminate();                         // deletes closed windows (open ones go with parent)

// --- use ---
void tile_picker_toggle();                         // opens the picker above the "Tiles" button, or closes it
bool tile_picker_is_open();                        // the picker is shown (from the next UI cleanup after opening)
void tile_picker_update(const tile_block* stamp);  // each frame: sized to the window, the tile (or stamp) outlined
const tile_block* tile_picker_block();             // the block a drag over the cells picked; null after a single tile
bool tile_picker_wheel(const SDL_Event* event);    // over the open picker: scrolls it (Shift: sideways); true if taken
// Window pixel of value's cell (0: the eraser); false if not shown, *at still set when only scrolled away.
bool tile_picker_cell_centre(int32_t value, vec2* at);
int32_t tile_picker_first_tile();  // the first sheet's first tile with a picture: what a new user paints
// Window pixel of tab's button: sheet tabs from 0, then "Add tile sheet"; false while closed.
bool tile_picker_tab_centre(int32_t tab, vec2* at);
int32_t tile_picker_sheet_shown();  // the sheet whose tiles the picker shows, 0 the first
