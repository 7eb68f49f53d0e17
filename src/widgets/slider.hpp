// Slider: picks one of `precision` + 1 equal steps between a minimum and a
// maximum by dragging a handle along a horizontal or vertical track; reports
// each new step through its callback. Also the tileset selector's scroll bar.
#pragma once

#include "ui.hpp"

struct ui_slider {
    int32_t precision;       // steps run from 0 to precision
    int32_t value;           // current step
    int32_t reported;        // step last handed to the callback
    float min_value;         // value at step 0
    float max_value;         // value at step precision
    void* user_data;         // handed to the callback
    float handle_size;       // handle half extent along the track; negative: automatic
    bool vertical;           // track along y (top is step 0)
    bool show_label;         // print the value on the slider
    uint8_t label_decimals;  // digits after the point in the printed value
    ui_callback callback;    // null for none
};

// Handle placement, recomputed whenever needed.
struct slider_geometry {
    float track;  // half length of the handle's travel
    vec4 handle;  // the handle's rectangle
};

uint32_t ui_slider_new();                                        // 64 steps over 0..1, handle 5, label on (2 decimals)
void ui_slider_set_precision(uint32_t slider, int32_t steps);    // value unchanged
void ui_slider_set_min_value(uint32_t slider, float min_value);  // value unchanged
void ui_slider_set_max_value(uint32_t slider, float max_value);  // value unchanged
void ui_slider_set_handle_size(uint32_t slider, float half_extent);                   // negative: automatic
void ui_slider_set_vertical(uint32_t slider, bool vertical);                          // track along y
void ui_slider_enable_label(uint32_t slider, bool show_label);                        // print the value
void ui_slider_set_label_decimals(uint32_t slider, uint8_t decimals);                 // 2 unless set; 0 for a count
void ui_slider_set_callback(uint32_t slider, void* user_data, ui_callback callback);  // null clears
float ui_slider_get_value(uint32_t slider);                          // min + (max - min) * step / precision
void ui_slider_set_value(uint32_t slider, float value);              // nearest step toward zero; not clamped
void ui_slider_set_value_raw(uint32_t slider, int32_t step);         // set the step; calls back on a new one
void ui_slider_step(uint32_t slider, int32_t steps);                 // move by steps, clamped to the ends (the wheel)
void ui_slider_label_text(uint32_t slider, char* out, size_t size);  // the value as the slider prints it
slider_geometry slider_info(const ui_slider* slider, const vec4* rect);     // track and handle in rect
void slider_motion(uint32_t h, const ui_event* event, const vec4* rect);    // drag step while active
void UI_SLIDER_event(uint32_t h, const ui_event* event, const vec4* rect);  // procedure
