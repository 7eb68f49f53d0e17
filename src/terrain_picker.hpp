// The tile picker's terrain section: a column of buttons, one a terrain of the
// set the terrain tools paint with (edit_terrain), the chosen one marked. The
// tile painting mode places it beside the picker and hears of each choice.
#pragma once

#include <cstdint>

using terrain_picker_chosen_fn = void (*)();  // after the terrain is chosen

uint32_t terrain_picker_new(terrain_picker_chosen_fn chosen);  // detached window (empty while the set has no terrains)
void terrain_picker_follow();  // each frame: a map with terrains of its own (or none) gets its buttons
void terrain_picker_mark();    // marks the button of the terrain chosen now
