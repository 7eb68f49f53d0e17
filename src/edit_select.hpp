// The tile mode's rectangle selection: a drag selects cells of the current
// layer (with Shift at the press, of every shown layer), drawn as a marching
// outline; copy, cut, clear, paste (a preview that follows the pointer until
// a click puts it down), moving the selected cells by dragging them, and
// flipping or turning them. Each change is one undo step; the copied block is
// the run's clipboard (tile_clipboard), so it outlives New and Load. The
// painting mode (edit_tiles) owns the tool's checkbox and hands it the input.
#pragma once

#include "editor_view.hpp"
#include "tile_clipboard.hpp"

#include <cstdint>

// --- pointer (cells; layer is the painting mode's current layer) ---
void edit_select_press(int32_t x, int32_t y, int32_t layer,
                       bool all_layers);        // puts a paste down, starts a move inside the selection, else a new one
void edit_select_motion(int32_t x, int32_t y);  // the drag follows the cell under the pointer
void edit_select_release(int32_t x, int32_t y,
                         int32_t layer);  // ends the drag there: a selection made, cells moved
void edit_select_cancel();                // a release over a window or Escape mid-drag: cells back, nothing added

// --- keys (each change one undo step; a locked layer takes nothing and says so) ---
bool edit_select_copy(int32_t layer);   // Ctrl+C: the selected cells to the clipboard; false if nothing selected
bool edit_select_cut(int32_t layer);    // Ctrl+X: copy, then clear
bool edit_select_clear(int32_t layer);  // Delete: the selected cells emptied
bool edit_select_paste();               // Ctrl+V: the clipboard follows the pointer; false if nothing copied
bool edit_select_escape();              // drops the drag, else the paste, else the selection; false if none
// X, Y, Z: the paste if there is one, else the selected cells in place; false if neither.
bool edit_select_flip_h(int32_t layer);
bool edit_select_flip_v(int32_t layer);
bool edit_select_turn_cw(int32_t layer);  // the turned block keeps its top-left cell; refused if it leaves the map

// --- putting a block down (the paste, and the pencil's stamp) ---
// Its non-empty cells with the top-left at (x0, y0), clipped to the map, into
// its own layers (a one-layer block: into `layer`); false (and said) when a
// layer it would change is locked. Within the caller's undo step, if any.
bool edit_select_put(const tile_block* b, int32_t x0, int32_t y0, int32_t layer);
// Draws a block's non-empty cells in view, its top-left at (x0, y0), at that alpha.
void edit_select_draw_block(const tile_block* b, int32_t x0, int32_t y0, float alpha);

// --- drawing and queries ---
void edit_select_draw(int32_t x, int32_t y);  // the outline, the drag or the paste under the pointer's cell
bool edit_select_has_selection();             // a selection is shown
editor_cell_range edit_select_rect();         // its cells, inclusive; empty when none
bool edit_select_is_pasting();                // a paste follows the pointer
bool edit_select_is_dragging();               // a press is under way (selecting or moving)
void edit_select_drop();                      // no selection, no paste, no drag (another map, tests)
