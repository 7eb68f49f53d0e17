// Button: active from a left press on it to the next left release, which fires
// the callback wherever the pointer is; the face only ever receives draws.
#include "widgets/button.hpp"

#include "graphics.hpp"
#include "widgets/ui_style.hpp"

static ui_button* button_of(uint32_t h) {
    return static_cast<ui_button*>(ui_data(h));
}

uint32_t ui_button_new() {
    return ui_new_object(0, UI_BUTTON);
}

void ui_button_set_label(uint32_t button, uint32_t face) {
    if (face) ui_child_append(button, face);
    button_of(button)->label = face;
}

void ui_button_set_callback(uint32_t button, void* user_data, ui_callback callback) {
    ui_button* b = button_of(button);
    b->user_data = user_data;
    b->callback = callback;
}

void ui_button_set_marked(uint32_t button, bool marked) {
    button_of(button)->marked = marked;
}

void UI_BUTTON_event(uint32_t h, const ui_event* event, const vec4* rect) {
    ui_default_mouse_handle(h, event, rect);
    const ui_button button = *button_of(h);
    if (event->code == UI_EVENT_MOUSE_BUTTON) {
        ui_press_release(h, event, button.callback, button.user_data);
    } else if (event->code == UI_EVENT_DRAW) {
        if (button.marked) {
            // A frame in the highlight colour around the usual face.
            ui_fill_rect(rect, &UI_COLOR_MARKED);
            const vec4 inner{rect->x, rect->y, rect->z - UI_MARK_FRAME_PIXELS, rect->w - UI_MARK_FRAME_PIXELS};
            ui_fill_rect(&inner, ui_state_color(h));
        } else {
            ui_fill_rect(rect, ui_state_color(h));
        }
        ui_push_clip_rect(rect);
        if (button.label) ui_call_event(button.label, event, rect);
        gfx_pop_clip();
    }
}
