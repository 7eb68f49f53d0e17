// Tileset selector: owns its two scroll bars as children (deleted with it);
// their callbacks write the scroll offset. It pushes no clip: the window that
// holds it cuts the grid to the widget.
#include "widgets/tileset.hpp"

#include <cmath>

#include "graphics.hpp"
#include "widgets/slider.hpp"

static ui_tileset_sel* selector_of(uint32_t h) {
    return static_cast<ui_tileset_sel*>(ui_data(h));
}

static void hscroll_cbk(uint32_t slider, void* user_data) {
    (void)user_data;
    selector_of(ui_get_parent(slider))->scroll.x = ui_slider_get_value(slider);
}

static void vscroll_cbk(uint32_t slider, void* user_data) {
    (void)user_data;
    selector_of(ui_get_parent(slider))->scroll.y = ui_slider_get_value(slider);
}

uint32_t ui_tileset_sel_new() {
    uint32_t selector = ui_new_object(0, UI_TILESET_SEL);
    uint32_t hscroll = ui_slider_new();
    uint32_t vscroll = ui_slider_new();
    ui_slider_enable_label(hscroll, false);
    ui_slider_enable_label(vscroll, false);
    ui_slider_set_vertical(vscroll, true);
    ui_slider_set_callback(vscroll, nullptr, vscroll_cbk);
    ui_slider_set_callback(hscroll, nullptr, hscroll_cbk);
    ui_child_append(selector, hscroll);
    ui_child_append(selector, vscroll);
    ui_tileset_sel* s = selector_of(selector);
    s->hscroll = hscroll;
    s->vscroll = vscroll;
    gfx_sprite_count_rows_cols(SPRITE_TERRAIN, &s->rows, &s->cols);
    return selector;
}

void ui_tileset_sel_set_cbk(uint32_t selector, void* user_data, ui_callback callback) {
    ui_tileset_sel* s = selector_of(selector);
    s->user_data = user_data;
    s->callback = callback;
}

int32_t ui_tileset_sel_get_selected(uint32_t selector) {
    return selector_of(selector)->selected;
}

// A scroll bar's value is the scroll in pixels, 0 to the overhang plus the extra travel.
static void setup_bar(uint32_t bar, float grid_half, float widget_half, float handle_size) {
    float max_value = 2 * (grid_half - widget_half) + UI_TILESET_EXTRA_TRAVEL;
    ui_slider_set_min_value(bar, 0);
    ui_slider_set_max_value(bar, max_value);
    ui_slider_set_precision(bar, (int32_t)max_value);
    ui_slider_set_handle_size(bar, handle_size);
}

void process_scrolls(uint32_t h, const ui_event* event, const vec4* rect) {
    const ui_tileset_sel s = *selector_of(h);
    const float gw = (float)s.cols * UI_TILESET_CELL_PIXELS / 2;
    const float gh = (float)s.rows * UI_TILESET_CELL_PIXELS / 2;
    const float bar = UI_TILESET_BAR_HALF_WIDTH;
    bool vertical_shown = gh > rect->w;
    if (vertical_shown) {
        setup_bar(s.vscroll, gh, rect->w, rect->w * rect->w / gh);
        const vec4 bar_rect{rect->x + rect->z - bar, rect->y, bar, rect->w};
        ui_call_event(s.vscroll, event, &bar_rect);
    }
    if (gw > rect->z) {
        float inset = vertical_shown ? bar : 0;
        setup_bar(s.hscroll, gw, rect->z, (rect->z - inset) * rect->z / gw);
        const vec4 bar_rect{rect->x - inset, rect->y + rect->w - bar, rect->z - inset, bar};
        ui_call_event(s.hscroll, event, &bar_rect);
    }
}

static vec2 grid_origin(const ui_tileset_sel* s, const vec4* rect) {
    return {rect->x - rect->z - s->scroll.x, rect->y - rect->w - s->scroll.y};
}

static void tileset_pick(uint32_t h, const ui_event* event, const vec4* rect) {
    if (ui_get_hot() != h || !ui_is_left_press(event)) return;
    ui_tileset_sel* s = selector_of(h);
    const vec2 o = grid_origin(s, rect), p = event->mouse.pos;
    const float cell = UI_TILESET_CELL_PIXELS;
    if (!(o.x < p.x && p.x < o.x + (float)s->cols * cell && o.y < p.y && p.y < o.y + (float)s->rows * cell))
        return;  // inside the widget but beyond the grid: no pick
    int32_t c = (int32_t)std::floor((p.x - o.x) / cell);
    int32_t r = (int32_t)std::floor((p.y - o.y) / cell);
    s->selected = r * s->cols + c;
    if (s->callback) s->callback(h, s->user_data);
}

static void tileset_draw(uint32_t h, const vec4* rect) {
    const ui_tileset_sel s = *selector_of(h);
    const vec2 o = grid_origin(&s, rect);
    const double cell = UI_TILESET_CELL_PIXELS;
    const vec4 white{1, 1, 1, 1};
    const vec2 half{16, 16};
    // Cell i shows sheet cell i - 1; cell 0 samples one cell left of the sheet,
    // which the default texture wrapping turns into the last cell of row 0.
    for (int32_t i = 0; i < s.rows * s.cols; i++) {
        const int32_t row = i / s.cols, sheet_row = (i - 1) / s.cols;
        vec2 centre{(float)(o.x + (i % s.cols + 0.5) * cell), (float)(o.y + (row + 0.5) * cell)};
        sprite picture{1,
                       {(float)((i - 1) % s.cols) / (float)s.cols, (float)sheet_row / (float)s.rows},
                       {1.0f / (float)s.cols, 1.0f / (float)s.rows}};
        gfx_draw_texture_rect(&picture, &centre, &half, 0.0f, &white);
    }
    const float width = (float)s.cols * (float)cell, height = (float)s.rows * (float)cell;
    for (int32_t j = 0; j <= s.cols; j++) {
        vec2 from{o.x + (float)(cell * j), o.y}, to{o.x + (float)(cell * j), o.y + height};
        gfx_draw_line(&from, &to, 1.0f, &white);
    }
    for (int32_t j = 0; j <= s.rows; j++) {
        vec2 from{o.x, o.y + (float)(cell * j)}, to{o.x + width, o.y + (float)(cell * j)};
        gfx_draw_line(&from, &to, 1.0f, &white);
    }
}

void UI_TILESET_SEL_event(uint32_t h, const ui_event* event, const vec4* rect) {
    ui_default_mouse_handle(h, event, rect);
    switch (event->code) {
        case UI_EVENT_MOUSE_MOTION: process_scrolls(h, event, rect); break;
        case UI_EVENT_MOUSE_BUTTON:
            process_scrolls(h, event, rect);  // a press on a bar goes to the bar
            tileset_pick(h, event, rect);
            break;
        case UI_EVENT_DRAW:
            tileset_draw(h, rect);
            process_scrolls(h, event, rect);  // bars over the grid
            break;
        default: break;
    }
}
