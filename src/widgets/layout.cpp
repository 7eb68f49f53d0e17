// Layout: no stored geometry; each event recomputes the cells and passes the
// event on to every live child with its cell (clipped to it while drawing).
#include "widgets/layout.hpp"

#include "graphics.hpp"

static ui_layout* layout_of(uint32_t h) {
    return static_cast<ui_layout*>(ui_data(h));
}

uint32_t ui_layout_new() {
    uint32_t h = ui_new_object(0, UI_LAYOUT);
    // Negative selects the even split: ui_layout_first_cell uses the fixed size only when it is
    // above 0.
    layout_of(h)->fixed_size = -1.0f;
    return h;
}

void ui_layout_set_order(uint32_t layout, uint32_t order) {
    layout_of(layout)->order = order;
}

void ui_layout_set_border(uint32_t layout, float left, float right, float top, float bottom) {
    ui_layout* l = layout_of(layout);
    l->border[0] = left;
    l->border[1] = right;
    l->border[2] = top;
    l->border[3] = bottom;
}

void ui_layout_set_background(uint32_t layout, const vec4* color) {
    layout_of(layout)->background = *color;
}
void ui_layout_set_fixed_size(uint32_t layout, float half_extent) {
    layout_of(layout)->fixed_size = half_extent;
}
void ui_layout_append(uint32_t layout, uint32_t child) {
    ui_child_append(layout, child);
}

// child_count includes children deleted this frame, so the cells keep their
// size until the next cleanup.
void ui_layout_first_cell(uint32_t h, const vec4* rect, vec4* cell, vec2* step) {
    const ui_layout* l = layout_of(h);
    float n = (float)ui_count_child(h);
    float left = rect->x - rect->z + l->border[0];
    float top = rect->y - rect->w + l->border[2];
    // Half the span left between the borders. With rect {100, 50, 100, 50} and 10 on the left and
    // right, left is 10 and inner_hw is 90; three children in a row get s = 30, so their centres
    // lie at 40, 100 and 160.
    float inner_hw = ((rect->x + rect->z - l->border[1]) - left) / 2;
    float inner_hh = ((rect->y + rect->w - l->border[3]) - top) / 2;
    if (l->order == UI_LAYOUT_HORIZONTAL) {
        // A fixed size ignores both n and the far border, so a long row can run past the
        // rectangle.
        float s = l->fixed_size > 0 ? l->fixed_size : inner_hw / n;
        *cell = {left + s, top + inner_hh, s, inner_hh};
        *step = {2 * s, 0};
    } else if (l->order == UI_LAYOUT_VERTICAL) {
        float s = l->fixed_size > 0 ? l->fixed_size : inner_hh / n;
        *cell = {left + inner_hw, top + s, inner_hw, s};
        *step = {0, 2 * s};
    } else {
        die("something is really wrong\n");
    }
}

void UI_LAYOUT_event(uint32_t h, const ui_event* event, const vec4* rect) {
    // Keeps the even split from dividing by zero children; an empty layout therefore does not fill
    // its background either.
    if (ui_count_child(h) == 0) return;
    vec4 cell;
    vec2 step;
    ui_layout_first_cell(h, rect, &cell, &step);
    // Comes before the loop, so a child handles the same event after its layout and can override
    // the hot state.
    ui_default_mouse_handle(h, event, rect);
    bool drawing = event->code == UI_EVENT_DRAW;
    if (drawing) ui_fill_rect(rect, &layout_of(h)->background);
    for (uint32_t c = ui_child(h); c; c = ui_child_next(c)) {
        // Push and pop must stay paired around each child, or its clip would carry over to the
        // next cell.
        if (drawing) ui_push_clip_rect(&cell);
        ui_call_event(c, event, &cell);
        if (drawing) gfx_pop_clip();
        cell.x += step.x;
        cell.y += step.y;
    }
}
