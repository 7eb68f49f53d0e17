// Tileset selector: the eraser (the empty tile, value 0) above the cells of
// one tile sheet of those the renderer holds (the terrain sheet when the map
// names none) as the sheet lays them out, only the cells that hold a picture
// drawn and pickable; scrolled by two scroll-bar sliders shown only when the
// cells are larger than the widget, or by the wheel. A left click picks a
// tile value (sheet cell (c, r) is value first + r * cols + c); a left drag
// from a cell picks the rectangle of cells it spans (a block). The chosen
// tile or block is outlined when it lies on the sheet shown.
#pragma once

#include "ui.hpp"

struct ui_tileset_sel {
    vec2 scroll;           // pixels the cells are shifted left and up
    int32_t sheet;         // the renderer's sheet shown (gfx_tile_sheet_get), 0 the first
    int32_t first;         // tile value of its first cell
    int32_t rows;          // cell rows of the sheet, read again at every event
    int32_t cols;          // cell columns of the sheet
    float cell;            // pixels a cell is drawn, wide and high
    int32_t selected;      // tile value chosen: 0 the eraser; a block's top-left cell
    int32_t span_cols;     // the block's width in cells: 1 for a single tile
    int32_t span_rows;     // the block's height in cells
    int32_t anchor;        // while a drag picks a block: the tile value pressed; else -1
    void* user_data;       // handed to the callback
    ui_callback callback;  // called after each pick; null for none
    uint32_t hscroll;      // UI handle of the horizontal scroll-bar slider
    uint32_t vscroll;      // UI handle of the vertical scroll-bar slider
    vec2 view;             // the widget's half extents at its last event: how far the wheel may scroll
};

constexpr float UI_TILESET_CELL_PIXELS = 32.0f;    // a cell's size unless set
constexpr float UI_TILESET_BAR_HALF_WIDTH = 5.0f;  // scroll bars are 10 pixels thick
constexpr float UI_TILESET_EXTRA_TRAVEL = 10.0f;   // scroll the last row and column clear of the bars
constexpr float UI_TILESET_GAP_PIXELS = 6.0f;      // between the eraser's row and the sheet's cells

uint32_t ui_tileset_sel_new();                                                          // selector with its two bars
void ui_tileset_sel_set_cbk(uint32_t selector, void* user_data, ui_callback callback);  // pick callback
int32_t ui_tileset_sel_get_selected(uint32_t selector);                                 // tile value chosen
void ui_tileset_sel_set_selected(uint32_t selector, int32_t value);                     // outline another (no callback)
void ui_tileset_sel_get_span(uint32_t selector, int32_t* cols, int32_t* rows);  // the chosen block's size, 1 x 1 a tile
void ui_tileset_sel_set_span(uint32_t selector, int32_t cols, int32_t rows);    // outline a block from selected
bool ui_tileset_sel_dragging(uint32_t selector);                  // a drag over the cells is choosing a block
void ui_tileset_sel_set_sheet(uint32_t selector, int32_t sheet);  // show that sheet (clamped to those held)
int32_t ui_tileset_sel_get_sheet(uint32_t selector);              // the sheet shown
// The value dc cells right of and dr below value's cell on the sheet shown,
// or 0 when that cell is past the sheet or holds no picture.
int32_t ui_tileset_sel_value_from(uint32_t selector, int32_t value, int32_t dc, int32_t dr);
void ui_tileset_sel_set_cell_pixels(uint32_t selector, float pixels);  // size cells are drawn at
void ui_tileset_sel_content_half(uint32_t selector, vec2* half);  // half extents of eraser row and cells, unscrolled
void ui_tileset_sel_sheet_content_half(uint32_t selector, int32_t sheet,
                                       vec2* half);  // the same were that sheet shown (nothing changes)
bool ui_tileset_sel_scroll_by(uint32_t selector, float dx, float dy);  // the wheel: false when it cannot move
// The middle of value's cell (0: the eraser) with the selector laid out in
// rect; false if not offered, or out of view (then *centre is still set).
bool ui_tileset_sel_cell_centre(uint32_t selector, const vec4* rect, int32_t value, vec2* centre);
void process_scrolls(uint32_t h, const ui_event* event, const vec4* rect);       // size and feed the bars
void UI_TILESET_SEL_event(uint32_t h, const ui_event* event, const vec4* rect);  // procedure
