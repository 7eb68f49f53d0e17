// Layout: cuts its rectangle, less a border, into equal cells in a row or a
// column, one per child in child order; cells may instead have a fixed size.
#pragma once

#include "ui.hpp"

enum ui_layout_order : uint32_t { UI_LAYOUT_HORIZONTAL = 0, UI_LAYOUT_VERTICAL = 1 };

struct ui_layout {
    uint32_t order;    // ui_layout_order
    float border[4];   // insets: left, right, top, bottom
    vec4 background;   // filled over the whole rectangle beneath the children
    float fixed_size;  // > 0: every cell's half extent along the order axis
};

uint32_t ui_layout_new();                                   // horizontal, no border, clear, even cells
void ui_layout_set_order(uint32_t layout, uint32_t order);  // 0 horizontal, 1 vertical
void ui_layout_set_border(uint32_t layout, float left, float right, float top, float bottom);  // insets
void ui_layout_set_background(uint32_t layout, const vec4* color);                             // copies the colour
void ui_layout_set_fixed_size(uint32_t layout, float half_extent);                             // <= 0 divides evenly
void ui_layout_append(uint32_t layout, uint32_t child);                                        // ui_child_append
void ui_layout_first_cell(uint32_t h, const vec4* rect, vec4* cell, vec2* step);               // cell geometry
void UI_LAYOUT_event(uint32_t h, const ui_event* event, const vec4* rect);                     // procedure
