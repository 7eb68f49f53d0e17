// Root container: input walks the children front to back, drawing back to
// front, so the first child is on top and is the first to take hot.
#include "widgets/root.hpp"

void UI_ROOT_event(uint32_t h, const ui_event* event, const vec4* rect) {
    if (event->code == UI_EVENT_DRAW) {
        // Raw links: objects deleted in this frame are still drawn once.
        for (uint32_t c = ui_last_child(h); c; c = ui_child_prev(c)) ui_call_event(c, event, rect);
        return;
    }
    ui_default_mouse_handle(h, event, rect);
    for (uint32_t c = ui_child(h); c; c = ui_child_next(c)) ui_call_event(c, event, rect);
    if (ui_is_mouse_event(event) && ui_get_hot() == h) ui_set_hot(ui_get_parent(h));
}
