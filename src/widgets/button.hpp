// Button: a grey box that calls back when clicked (on the left release), with
// any other object drawn inside it as its face.
#pragma once

#include "ui.hpp"

struct ui_button {
    void* user_data;       // handed to the callback
    ui_callback callback;  // null for none
    uint32_t label;        // UI handle of the face, 0 for none
    bool marked;           // drawn with a highlight frame: the choice in force (a mode, say)
};

uint32_t ui_button_new();                                                             // detached, no face, no callback
void ui_button_set_label(uint32_t button, uint32_t face);                             // face becomes a child (queued)
void ui_button_set_callback(uint32_t button, void* user_data, ui_callback callback);  // null clears
void ui_button_set_marked(uint32_t button, bool marked);                              // highlight frame on or off
void UI_BUTTON_event(uint32_t h, const ui_event* event, const vec4* rect);            // procedure
