// Tile painting mode (row 0 of the editor's mode table): pencil, flood fill,
// terrain brush and terrain fill
// on one of the map's 64 layers, their previews, the layer and alpha sliders,
// the tool selector and the tileset window (the map and grid: editor_view).
#pragma once

#include "editor_status_bar.hpp"
#include "tile_clipboard.hpp"
#include "util.hpp"

#include <SDL.h>

#include <cstdint>

// --- mode handlers ---
void edit_init();                   // builds the mode's widgets, detached, from its settings
void edit_terminate();              // deletes them, frees the fill scratch buffers
void edit_render();                 // every layer, the grid, the current tool's preview
void edit_wheel(SDL_Event* event);  // zoom while left Ctrl is held
void edit_mouse_button(
    SDL_Event* event);  // left paints (Shift: a rectangle, Alt: picks the tile), right pans, any release stops
void edit_mouse_motion(SDL_Event* event);  // paint or pan
void edit_keyboard(SDL_Event* event);      // Ctrl, Shift, Alt; B, F, T, R tools; Page Up/Down layer; X, Y, Z flips
void edit_enter();                         // attaches the widgets to the editor's windows
void edit_exit();                          // detaches them
void edit_cancel();                        // a release the UI took: the stroke or pan ends there
void edit_describe(editor_status_bar_info* out);  // the tool (and terrain), the layer, the tile or block painted

// --- tools (cell column and row) ---
void pencil_apply(int32_t x, int32_t y);   // square of 2 * (size / 2) + 1 cells of the current tile
void fill_apply(int32_t x, int32_t y);     // 4-connected flood fill, explicit stack
void pencil_stroke(vec2 from, vec2 to);    // pencil on every cell the world segment crosses
void terrain_apply(int32_t x, int32_t y);  // terrain brush: the pencil's square of the chosen terrain, its rim follows
void terrain_fill_apply(int32_t x, int32_t y);  // terrain fill of the ground region under the cell
void terrain_stroke(vec2 from, vec2 to);        // terrain brush on every cell the world segment crosses

// Rows of the tool table, as edit_tiles_get_tool returns them.
enum : int32_t {
    EDIT_TILES_PENCIL = 0,        // pencil_apply
    EDIT_TILES_FILL = 1,          // fill_apply
    EDIT_TILES_TERRAIN = 2,       // terrain_apply (the T key)
    EDIT_TILES_TERRAIN_FILL = 3,  // terrain_fill_apply
    EDIT_TILES_SELECT = 4,        // rectangle selection (edit_select; the R key)
};

// --- settings (what the sliders and checkboxes set; kept across entries) ---
int32_t edit_tiles_get_tool();             // a row of the tool table above
int32_t edit_tiles_get_layer();            // layer painted, 0 to 63
void edit_tiles_set_layer(int32_t layer);  // benchmarks and tests: choose the layer without the slider
float edit_tiles_get_cursor_size();        // pencil size slider value
// The pencil's block (the tile picker's drag): painted with its top-left at
// the pointer, its copies edge to edge along a stroke and repeated by a
// Shift+drag; a block of one cell is the pencil's tile instead.
void edit_tiles_set_stamp(const tile_block* block);
const tile_block* edit_tiles_get_stamp();  // null when the pencil paints one tile
