// Text input: a one-line editable field. A click on it makes it the
// text-active object; typed text, refused unless it is well-formed UTF-8,
// passes a per-field filter and is inserted at the caret; Left, Right and
// Backspace edit by whole UTF-8 characters.
#pragma once

#include "ui.hpp"

// Judges the first code point of typed text (-1 when it does not decode); nonzero accepts.
using ui_text_filter = int32_t (*)(int32_t code_point);

struct ui_text_input {
    arrbuf text;            // UTF-8 bytes, not NUL-terminated; owned by the widget
    int32_t cursor;         // caret byte offset, 0 to the text's length
    float scroll;           // pixels the text is shifted left to keep the caret visible
    ui_text_filter filter;  // decides whether typed text is taken
    bool hide_idle_caret;   // the caret only while the field has the keyboard (one of a list of fields)
    bool all_selected;      // Ctrl+A: the whole text is selected; typing replaces it, Backspace empties it
};

uint32_t ui_text_input_new();                                          // empty, printable ASCII filter
strview* ui_text_input_get_str(strview* out, uint32_t input);          // view of the text; valid until it changes
void ui_text_input_clear(uint32_t input);                              // empty text, caret and scroll 0
void ui_text_input_set_text(uint32_t input, const char* text);         // replaces the text, caret at its end
void ui_text_input_select_all(uint32_t input);                         // Ctrl+A: the next typing replaces it all
bool ui_text_input_all_selected(uint32_t input);                       // the whole text is selected
void ui_text_input_set_filter(uint32_t input, ui_text_filter filter);  // e.g. ui_text_filter_digit
void ui_text_input_hide_idle_caret(uint32_t input, bool hide);         // a field among many: no caret unless typed in
int32_t ui_text_filter_print(int32_t code_point);                      // default: printable ASCII 0x20..0x7E
int32_t ui_text_filter_digit(int32_t code_point);                      // decimal digits 0..9
int32_t ui_text_filter_drawable(int32_t code_point);                   // any character the UI font draws, no controls
void UI_TEXT_INPUT_event(uint32_t h, const ui_event* event, const vec4* rect);  // procedure
