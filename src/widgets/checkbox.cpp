// Checkbox: the button's press-and-release rule on the largest centred square
// of its rectangle, drawn as cell (toggled, 1) of the UI sheet.
#include "widgets/checkbox.hpp"

#include <algorithm>

#include "graphics.hpp"
#include "widgets/ui_style.hpp"

static ui_checkbox* checkbox_of(uint32_t h) {
    return static_cast<ui_checkbox*>(ui_data(h));
}

uint32_t ui_checkbox_new() {
    return ui_new_object(0, UI_CHECKBOX);
}

void ui_checkbox_set_callback(uint32_t checkbox, void* user_data, ui_callback callback) {
    ui_checkbox* c = checkbox_of(checkbox);
    c->user_data = user_data;
    c->callback = callback;
}

uint8_t ui_checkbox_get_toggled(uint32_t checkbox) {
    return checkbox_of(checkbox)->toggled;
}

void ui_checkbox_set_toggled(uint32_t checkbox, uint32_t value) {
    // Only the low byte survives, so 256 stores 0 and 257 stores 1. The draw passes this byte to
    // get_sprite as a cell index.
    checkbox_of(checkbox)->toggled = (uint8_t)(value & 0xFF);
}

void UI_CHECKBOX_event(uint32_t h, const ui_event* event, const vec4* rect) {
    // z and w are half extents, so the smaller one fits both ways: 40 by 10 gives half 10, a 20 by
    // 20 square.
    float half = std::min(rect->z, rect->w);
    const vec4 square{rect->x, rect->y, half, half};
    // Gets the square, not rect, so mouse handling and the drawn icon share one area.
    ui_default_mouse_handle(h, event, &square);
    const ui_checkbox checkbox = *checkbox_of(h);
    if (event->code == UI_EVENT_MOUSE_BUTTON) {
        // Nothing here changes toggled; a click alters the icon only if the callback calls
        // ui_checkbox_set_toggled.
        ui_press_release(h, event, checkbox.callback, checkbox.user_data);
    } else if (event->code == UI_EVENT_DRAW) {
        sprite icon;
        get_sprite(&icon, SPRITE_UI, ui_checkbox_get_toggled(h), 1);
        vec2 centre{square.x, square.y}, size{half, half};
        const vec4 white{1, 1, 1, 1};
        gfx_draw_texture_rect(&icon, &centre, &size, 0.0f, &white);
    }
}
