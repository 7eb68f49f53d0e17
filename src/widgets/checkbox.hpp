// Checkbox: a two-state icon in a square that calls back when clicked; the
// callback decides the new state (groups of checkboxes act as radio buttons).
#pragma once

#include "ui.hpp"

struct ui_checkbox {
    uint8_t toggled;       // on (1) or off (0); a byte, as callers may store any low byte
    void* user_data;       // handed to the callback
    ui_callback callback;  // null for none
};

uint32_t ui_checkbox_new();                                                               // detached, off
void ui_checkbox_set_callback(uint32_t checkbox, void* user_data, ui_callback callback);  // null clears
uint8_t ui_checkbox_get_toggled(uint32_t checkbox);                                       // the state byte
void ui_checkbox_set_toggled(uint32_t checkbox, uint32_t value);                          // stores the low byte
void UI_CHECKBOX_event(uint32_t h, const ui_event* event, const vec4* rect);              // procedure
