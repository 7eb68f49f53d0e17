// Label: one line of text drawn at the UI's text scale, aligned in its rectangle.
// The label keeps the caller's text pointer, not a copy.
#pragma once

#include "ui.hpp"

enum ui_label_alignment : uint32_t { UI_ALIGN_LEFT = 0, UI_ALIGN_CENTER = 1, UI_ALIGN_RIGHT = 2 };

struct ui_label {
    const char* text;    // NUL-terminated, owned by the caller
    vec4 color;          // text colour
    uint32_t alignment;  // ui_label_alignment
};

uint32_t ui_label_new();                                                   // detached, text "", black, left
void ui_label_set_text(uint32_t label, const char* text);                  // keeps the pointer
void ui_label_set_color(uint32_t label, const vec4* color);                // copies the colour
void ui_label_set_alignment(uint32_t label, uint32_t alignment);           // 0 left, 1 centred, 2 right
void label_draw(uint32_t h, const vec4* rect);                             // draw the text in rect
void UI_LABEL_event(uint32_t h, const ui_event* event, const vec4* rect);  // draws only; never hot
