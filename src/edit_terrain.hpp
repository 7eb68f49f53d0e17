// The terrain brush and the terrain fill on a layer of editor.map: the terrain
// set of the sheet the map is painted with (the map's own definitions, as a
// Tiled tileset's wang sets bring them, else the shipped sheet's), the terrain chosen in the picker,
// and the two tools, every change through the editor's history (a stroke is
// the step its press opened). No widgets here: the tile painting mode calls in.
#pragma once

#include "terrain.hpp"

#include <cstdint>

// --- the set ---
bool edit_terrain_load();                   // the shipped sheet's set; false with one line
void edit_terrain_free();                   // the sets go; the tools paint nothing until the next load
terrain_set* edit_terrain_set();            // the set editor.map paints with; terrain_count 0 when there is none
uint32_t edit_terrain_generation();         // changes whenever edit_terrain_set comes to answer another set
uint8_t edit_terrain_current();             // terrain the tools paint, 1 to terrain_count (0: none loaded)
void edit_terrain_choose(uint8_t terrain);  // ignored when the set has no such terrain

// --- tools (cell column and row on a layer; both refuse a locked layer) ---
int32_t edit_terrain_paint(int32_t layer, int32_t x, int32_t y,
                           int32_t half);  // square of 2 * half + 1 cells and its rim; cells changed
int32_t edit_terrain_fill(int32_t layer, int32_t x,
                          int32_t y);  // the ground region of (x, y) and its rim; cells changed
