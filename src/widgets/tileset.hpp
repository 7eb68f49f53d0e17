// Tileset selector: the terrain sheet as a grid of 32-pixel cells with grid
// lines, scrolled by two scroll-bar sliders shown only when the grid is larger
// than the widget; a left click picks a tile value (cell i is tile value i).
#pragma once

#include "ui.hpp"

struct ui_tileset_sel {
    vec2 scroll;           // pixels the grid is shifted left and up
    int32_t rows;          // cell rows of the terrain sheet
    int32_t cols;          // cell columns of the terrain sheet
    int32_t selected;      // tile value of the last pick
    void* user_data;       // handed to the callback
    ui_callback callback;  // called after each pick; null for none
    uint32_t hscroll;      // UI handle of the horizontal scroll-bar slider
    uint32_t vscroll;      // UI handle of the vertical scroll-bar slider
};

constexpr float UI_TILESET_CELL_PIXELS = 32.0f;    // a cell is 32 by 32 pixels
constexpr float UI_TILESET_BAR_HALF_WIDTH = 5.0f;  // scroll bars are 10 pixels thick
constexpr float UI_TILESET_EXTRA_TRAVEL = 10.0f;   // scroll the last row and column clear of the bars

uint32_t ui_tileset_sel_new();                                                          // selector with its two bars
void ui_tileset_sel_set_cbk(uint32_t selector, void* user_data, ui_callback callback);  // pick callback
int32_t ui_tileset_sel_get_selected(uint32_t selector);                                 // last picked tile value
void process_scrolls(uint32_t h, const ui_event* event, const vec4* rect);              // size and feed the bars
void UI_TILESET_SEL_event(uint32_t h, const ui_event* event, const vec4* rect);         // procedure
