// Window: recomputes its centre from the anchored offset at every event, draws
// its frame, forwards to the title bar and the content, and is dragged by the
// title bar, which (not the window) becomes active during a drag.
#include "widgets/window.hpp"

#include <cmath>

#include "graphics.hpp"
#include "widgets/label.hpp"
#include "widgets/layout.hpp"

static ui_window* window_of(uint32_t h) {
    return static_cast<ui_window*>(ui_data(h));
}

uint32_t ui_window_new() {
    uint32_t window = ui_new_object(0, UI_WINDOW);
    uint32_t title = ui_label_new();
    ui_label_set_text(title, "Window");
    const vec4 white{1, 1, 1, 1};
    ui_label_set_color(title, &white);
    ui_label_set_alignment(title, UI_ALIGN_LEFT);
    uint32_t title_bar = ui_layout_new();
    ui_layout_set_order(title_bar, UI_LAYOUT_HORIZONTAL);
    ui_layout_set_border(title_bar, 0, 0, 5, 5);
    const vec4 dark_blue{0, 0, 0.4f, 1};
    ui_layout_set_background(title_bar, &dark_blue);
    uint32_t content = ui_new_object(window, UI_ROOT);
    ui_layout_append(title_bar, title);
    ui_child_append(window, title_bar);
    ui_window* w = window_of(window);
    w->title = title;
    w->title_bar = title_bar;
    w->content = content;
    w->decorated = true;
    return window;
}

void ui_window_set_size(uint32_t window, const vec2* half_extents) {
    window_of(window)->size = *half_extents;
}

void ui_window_set_position(uint32_t window, uint32_t anchor, const vec2* offset) {
    window_of(window)->position = {offset->x, offset->y, anchor};
}

void ui_window_set_border(uint32_t window, const vec2* border) {
    window_of(window)->border = *border;
}
void ui_window_set_title(uint32_t window, const char* text) {
    ui_label_set_text(window_of(window)->title, text);
}
void ui_window_set_decorated(uint32_t window, bool decorated) {
    window_of(window)->decorated = decorated;
}
void ui_window_append_child(uint32_t window, uint32_t child) {
    ui_child_append(window_of(window)->content, child);
}

ui_window_geometry ui_window_layout(uint32_t window, const vec4* rect) {
    ui_window* w = window_of(window);
    ui_position_translate(&w->position, rect, &w->center);
    const vec2 c = w->center, size = w->size, border = w->border;
    const float bar = UI_WINDOW_TITLE_HALF_HEIGHT;
    ui_window_geometry g;
    g.content = {c.x, c.y, size.x, size.y};
    if (w->decorated) {
        g.frame = {c.x, c.y - bar, size.x + border.x, size.y + border.y + bar};
        g.title_bar = {c.x, c.y - size.y - bar, size.x, bar};
    } else {
        g.frame = {c.x, c.y, size.x, size.y};
        g.title_bar = {0, 0, 0, 0};
    }
    return g;
}

// A centre between two limits; limits that cross give their middle.
static float clamp_centre(float centre, float low, float high) {
    if (low > high) return (low + high) / 2;
    return std::fmin(std::fmax(centre, low), high);
}

// The title bar is the only handle a window has: a drag keeps all of its
// height and at least UI_WINDOW_GRAB_PIXELS of its width inside the parent's
// rectangle, so it can always be grabbed again. More than that may go past a
// side: a window pushed aside is a user's choice.
static void window_drag(uint32_t h, const ui_event* event, const vec4* rect) {
    ui_window* w = window_of(h);
    if (!w->decorated) return;
    uint32_t active = ui_get_active();
    if (event->code == UI_EVENT_MOUSE_MOTION && active == w->title_bar) {
        // The anchor's reference point, from the centre this event placed.
        const vec2 reference{w->center.x - w->position.x, w->center.y - w->position.y};
        vec2 offset{w->drag_position.x + (event->mouse.pos.x - w->drag_mouse.x),
                    w->drag_position.y + (event->mouse.pos.y - w->drag_mouse.y)};
        const float bar = UI_WINDOW_TITLE_HALF_HEIGHT;
        const float grab = std::fmin(UI_WINDOW_GRAB_PIXELS, w->size.x);
        const float bar_x = clamp_centre(reference.x + offset.x, rect->x - rect->z - w->size.x + grab,
                                         rect->x + rect->z + w->size.x - grab);
        const float bar_y =
            clamp_centre(reference.y + offset.y - w->size.y - bar, rect->y - rect->w + bar, rect->y + rect->w - bar);
        offset = {bar_x - reference.x, bar_y + w->size.y + bar - reference.y};
        w->position.x = offset.x;
        w->position.y = offset.y;
    } else if (event->code == UI_EVENT_MOUSE_BUTTON && active) {
        if (active == w->title_bar && ui_is_left_release(event)) ui_set_active(0);
    } else if (event->code == UI_EVENT_MOUSE_BUTTON) {
        if (ui_get_hot() == w->title_bar && ui_is_left_press(event)) {
            ui_set_active(w->title_bar);
            w->drag_mouse = event->mouse.pos;
            w->drag_position = {w->position.x, w->position.y};
        }
    }
}

void UI_WINDOW_event(uint32_t h, const ui_event* event, const vec4* rect) {
    const ui_window_geometry g = ui_window_layout(h, rect);
    const ui_window w = *window_of(h);
    bool drawing = event->code == UI_EVENT_DRAW;
    if (drawing) {
        const vec4 frame_color{0.3f, 0.3f, 0.3f, 1}, inner_color{0.5f, 0.5f, 0.5f, 1};
        ui_fill_rect(&g.frame, &frame_color);
        const vec4 inner{g.frame.x, g.frame.y, g.frame.z - w.border.x, g.frame.w - w.border.y};
        ui_fill_rect(&inner, &inner_color);
    }
    ui_default_mouse_handle(h, event, &g.frame);
    if (w.decorated) ui_call_event(w.title_bar, event, &g.title_bar);
    if (drawing) ui_push_clip_rect(&g.content);
    ui_call_event(w.content, event, &g.content);
    if (drawing) gfx_pop_clip();
    // Children may have created objects and moved the pool: read the record afresh.
    window_drag(h, event, rect);
}
