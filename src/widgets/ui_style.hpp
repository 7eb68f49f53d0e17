// Shared look of the widgets: the font and text scale, and the grey shades of
// pressable widgets (normal, hot, active).
#pragma once

#include "ui.hpp"

constexpr int UI_FONT = 1;               // the one loaded font
constexpr float UI_TEXT_SCALE = 0.375f;  // every UI text is drawn at this scale

constexpr vec4 UI_COLOR_NORMAL{0.6f, 0.6f, 0.6f, 1};
constexpr vec4 UI_COLOR_HOT{0.8f, 0.8f, 0.8f, 1};
constexpr vec4 UI_COLOR_ACTIVE{0.4f, 0.4f, 0.4f, 1};
// The choice in force (the current mode, the chosen tool) is framed or backed in this.
constexpr vec4 UI_COLOR_MARKED{1.0f, 0.8f, 0.2f, 1};
constexpr float UI_MARK_FRAME_PIXELS = 3;

// The grey of a pressable widget in its current state.
inline const vec4* ui_state_color(uint32_t h) {
    if (ui_get_active() == h) return &UI_COLOR_ACTIVE;
    if (ui_get_hot() == h) return &UI_COLOR_HOT;
    return &UI_COLOR_NORMAL;
}

// The press-and-release rule of buttons and checkboxes: a left press while hot
// and nothing is active takes active; the left release gives it up and fires.
inline void ui_press_release(uint32_t h, const ui_event* event, ui_callback callback, void* user_data) {
    if (!ui_get_active() && ui_get_hot() == h && ui_is_left_press(event)) ui_set_active(h);
    if (ui_get_active() == h && ui_is_left_release(event)) {
        if (callback) callback(h, user_data);
        ui_set_active(0);
    }
}
