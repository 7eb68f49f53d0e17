// Tileset selector: owns its two scroll bars as children (deleted with it);
// their callbacks write the scroll offset, and the wheel moves them. Which
// sheet cells hold a picture comes from the renderer, which looked at the
// sheet's texels. It pushes no clip: the window that holds it cuts the cells
// to the widget.
#include "widgets/tileset.hpp"

#include <algorithm>
#include <cmath>

#include "graphics.hpp"
#include "graphics_font.hpp"
#include "graphics_tmap.hpp"
#include "widgets/slider.hpp"
#include "widgets/ui_style.hpp"

namespace {

constexpr vec4 WHITE{1, 1, 1, 1};
constexpr vec4 GRID_COLOR{1, 1, 1, 0.3f};  // faint: the tiles are what the eye looks for
constexpr vec4 CHOSEN_COLOR{1, 1, 0, 1};   // the chosen cell's outline, yellow as the editor's marks
constexpr vec4 ERASER_BACK{0.1f, 0.1f, 0.1f, 1};
constexpr vec4 ERASER_CROSS{0.9f, 0.25f, 0.2f, 1};
constexpr float CHOSEN_HALF_THICKNESS = 1;     // a 2-pixel outline inside the cell
constexpr const char* ERASER_TEXT = "eraser";  // beside the eraser's cell

ui_tileset_sel* selector_of(uint32_t h) {
    return static_cast<ui_tileset_sel*>(ui_data(h));
}

void hscroll_cbk(uint32_t slider, void* user_data) {
    (void)user_data;
    selector_of(ui_get_parent(slider))->scroll.x = ui_slider_get_value(slider);
}

void vscroll_cbk(uint32_t slider, void* user_data) {
    (void)user_data;
    selector_of(ui_get_parent(slider))->scroll.y = ui_slider_get_value(slider);
}

// The sheet's cut as the renderer holds it now: the map's sheets change
// under the selector (a sheet added, another map opened), so it is read
// again at every event rather than kept from its creation.
void sync_sheet(ui_tileset_sel* s) {
    s->sheet = std::clamp(s->sheet, 0, gfx_tile_sheet_count() - 1);
    if (gfx_tile_sheets_are_terrain()) {
        gfx_sprite_count_rows_cols(SPRITE_TERRAIN, &s->rows, &s->cols);
        s->first = 1;
        return;
    }
    const gfx_tile_sheet* sheet = gfx_tile_sheet_get(s->sheet);
    s->first = sheet->first;
    s->cols = sheet->missing ? 0 : std::max(sheet->columns, 1);
    s->rows = sheet->missing ? 0 : (sheet->count + s->cols - 1) / s->cols;
}

ui_tileset_sel* synced(uint32_t h) {
    ui_tileset_sel* s = selector_of(h);
    sync_sheet(s);
    return s;
}

int32_t value_of(const ui_tileset_sel* s, int32_t col, int32_t row) {
    return s->first + row * s->cols + col;
}

// The cell of a value on the sheet shown; false when it lies elsewhere.
bool cell_of(const ui_tileset_sel* s, int32_t value, int32_t* col, int32_t* row) {
    const int64_t index = (int64_t)value - s->first;
    if (s->cols <= 0 || index < 0 || index >= (int64_t)s->rows * s->cols) return false;
    *col = (int32_t)(index % s->cols);
    *row = (int32_t)(index / s->cols);
    return true;
}

bool has_picture(const ui_tileset_sel* s, int32_t col, int32_t row) {
    if (gfx_tile_sheets_are_terrain()) return gfx_tile_has_picture(SPRITE_TERRAIN, value_of(s, col, row));
    const gfx_tile_sheet* sheet = gfx_tile_sheet_get(s->sheet);
    return !sheet->missing && (int64_t)row * s->cols + col < sheet->count;
}

// The picture of a cell, fitted into the square of side `cell` at its centre.
void draw_picture(const ui_tileset_sel* s, int32_t col, int32_t row, const vec2* centre, float cell) {
    sprite picture;
    vec4 place;
    if (!gfx_tile_sprite(value_of(s, col, row), &picture, &place)) return;
    const float scale = cell / 2 / std::max(place.z, place.w);
    const vec2 half{place.z * scale, place.w * scale};
    gfx_draw_texture_rect(&picture, centre, &half, 0.0f, &WHITE);
}

// The sheet's columns and rows up to the last that holds a picture: the
// empty strip at its right and bottom is not shown.
void used_extent(const ui_tileset_sel* s, int32_t* cols, int32_t* rows) {
    *cols = *rows = 0;
    for (int32_t r = 0; r < s->rows; r++)
        for (int32_t c = 0; c < s->cols; c++)
            if (has_picture(s, c, r)) {
                *cols = std::max(*cols, c + 1);
                *rows = std::max(*rows, r + 1);
            }
}

// Half extents of everything the selector shows: the eraser's row, the gap, the cells.
vec2 content_half(const ui_tileset_sel* s) {
    int32_t cols, rows;
    used_extent(s, &cols, &rows);
    vec2 eraser_text;
    gfx_font_size(&eraser_text, UI_FONT, UI_TEXT_SCALE, "%s", ERASER_TEXT);
    const float eraser_row = s->cell + UI_TILESET_GAP_PIXELS + 2 * eraser_text.x;
    return {std::max((float)cols * s->cell, eraser_row) / 2,
            (s->cell + UI_TILESET_GAP_PIXELS + (float)rows * s->cell) / 2};
}

// The overhang of the content past the widget plus the extra travel; 0 when it fits.
float scroll_limit(float content_half, float widget_half) {
    return content_half > widget_half ? 2 * (content_half - widget_half) + UI_TILESET_EXTRA_TRAVEL : 0;
}

// A scroll bar's value is the scroll in pixels, 0 to the overhang plus the extra travel.
void setup_bar(uint32_t bar, float limit, float handle_size) {
    ui_slider_set_min_value(bar, 0);
    ui_slider_set_max_value(bar, limit);
    ui_slider_set_precision(bar, (int32_t)limit);
    ui_slider_set_handle_size(bar, handle_size);
}

vec2 origin_of(const ui_tileset_sel* s, const vec4* rect) {
    return {rect->x - rect->z - s->scroll.x, rect->y - rect->w - s->scroll.y};
}

float cells_top(const ui_tileset_sel* s, vec2 origin) {
    return origin.y + s->cell + UI_TILESET_GAP_PIXELS;
}

// The sheet cell under a point, clamped to the sheet (a drag past the edge
// keeps the last row or column).
void cell_under(const ui_tileset_sel* s, const vec4* rect, vec2 p, int32_t* col, int32_t* row) {
    const vec2 o = origin_of(s, rect);
    *col = std::clamp((int32_t)std::floor((p.x - o.x) / s->cell), 0, s->cols - 1);
    *row = std::clamp((int32_t)std::floor((p.y - cells_top(s, o)) / s->cell), 0, s->rows - 1);
}

// A drag from a sheet cell: the rectangle between the pressed cell and the
// one under the pointer, whichever way it goes; the release picks it.
void tileset_drag(uint32_t h, const ui_event* event, const vec4* rect) {
    ui_tileset_sel* s = selector_of(h);
    if (ui_get_active() != h || s->anchor <= 0) return;
    int32_t anchor_col = 0, anchor_row = 0;
    if (!cell_of(s, s->anchor, &anchor_col, &anchor_row)) {
        // The sheet changed under the drag: it ends without a pick.
        ui_set_active(0);
        s->anchor = -1;
        return;
    }
    int32_t col, row;
    cell_under(s, rect, event->mouse.pos, &col, &row);
    s->selected = value_of(s, std::min(col, anchor_col), std::min(row, anchor_row));
    s->span_cols = std::abs(col - anchor_col) + 1;
    s->span_rows = std::abs(row - anchor_row) + 1;
    if (event->code != UI_EVENT_MOUSE_BUTTON || !ui_is_left_release(event)) return;
    ui_set_active(0);
    s->anchor = -1;
    // A single cell was picked at the press already.
    if ((s->span_cols > 1 || s->span_rows > 1) && s->callback) s->callback(h, s->user_data);
}

void tileset_pick(uint32_t h, const ui_event* event, const vec4* rect) {
    if (ui_get_hot() != h || ui_get_active() || !ui_is_left_press(event)) return;
    ui_tileset_sel* s = selector_of(h);
    const vec2 o = origin_of(s, rect), p = event->mouse.pos;
    int32_t value = -1;
    if (p.x >= o.x && p.x < o.x + s->cell && p.y >= o.y && p.y < o.y + s->cell) {
        value = 0;  // the eraser
    } else {
        const float top = cells_top(s, o);
        const int32_t c = (int32_t)std::floor((p.x - o.x) / s->cell);
        const int32_t r = (int32_t)std::floor((p.y - top) / s->cell);
        // A cell without a picture would paint nothing the user can see: it is not offered.
        if (p.y >= top && c >= 0 && c < s->cols && r >= 0 && r < s->rows && has_picture(s, c, r))
            value = value_of(s, c, r);
    }
    if (value < 0) return;  // between cells, an empty cell or beyond them: no pick
    s->selected = value;
    s->span_cols = s->span_rows = 1;
    if (value > 0) {
        // The press may start a drag over more cells: the selector holds the pointer until the release.
        s->anchor = value;
        ui_set_active(h);
    }
    if (s->callback) s->callback(h, s->user_data);
}

// A cell-sized outline inside the cell whose top-left corner is at (x, y).
void outline_cell(float x, float y, float cell, float half_thickness, const vec4* color) {
    const vec2 centre{x + cell / 2, y + cell / 2}, half{cell / 2 - half_thickness, cell / 2 - half_thickness};
    gfx_draw_rect(&centre, &half, half_thickness, color);
}

void tileset_draw(uint32_t h, const vec4* rect) {
    const ui_tileset_sel s = *selector_of(h);
    const vec2 o = origin_of(&s, rect);
    const float cell = s.cell, top = cells_top(&s, o);

    // The eraser: a dark cell crossed out, named beside it.
    const vec2 eraser_centre{o.x + cell / 2, o.y + cell / 2}, eraser_half{cell / 2, cell / 2};
    gfx_draw_texture_rect(gfx_white_texture(), &eraser_centre, &eraser_half, 0.0f, &ERASER_BACK);
    const float inset = cell / 4;
    const vec2 a{o.x + inset, o.y + inset}, b{o.x + cell - inset, o.y + cell - inset};
    const vec2 c{o.x + cell - inset, o.y + inset}, d{o.x + inset, o.y + cell - inset};
    gfx_draw_line(&a, &b, 1.5f, &ERASER_CROSS);
    gfx_draw_line(&c, &d, 1.5f, &ERASER_CROSS);
    outline_cell(o.x, o.y, cell, 0.5f, &GRID_COLOR);
    vec2 text_half;
    gfx_font_size(&text_half, UI_FONT, UI_TEXT_SCALE, "%s", ERASER_TEXT);
    const vec2 text_origin{o.x + cell + UI_TILESET_GAP_PIXELS, o.y + cell / 2 - text_half.y};
    gfx_draw_font2(UI_FONT, &text_origin, UI_TEXT_SCALE, &WHITE, "%s", ERASER_TEXT);

    // The sheet's cells that hold a picture, each framed faintly.
    for (int32_t r = 0; r < s.rows; r++)
        for (int32_t col = 0; col < s.cols; col++) {
            if (!has_picture(&s, col, r)) continue;
            const float x = o.x + (float)col * cell, y = top + (float)r * cell;
            const vec2 centre{x + cell / 2, y + cell / 2};
            draw_picture(&s, col, r, &centre, cell);
            outline_cell(x, y, cell, 0.5f, &GRID_COLOR);
        }

    // The chosen tile or block, wherever it is.
    int32_t col = 0, r = 0;
    if (s.selected == 0) {
        outline_cell(o.x, o.y, cell, CHOSEN_HALF_THICKNESS, &CHOSEN_COLOR);
    } else if (cell_of(&s, s.selected, &col, &r)) {
        const vec2 half_size{(float)s.span_cols * cell / 2 - CHOSEN_HALF_THICKNESS,
                             (float)s.span_rows * cell / 2 - CHOSEN_HALF_THICKNESS};
        const vec2 centre{o.x + (float)col * cell + (float)s.span_cols * cell / 2,
                          top + (float)r * cell + (float)s.span_rows * cell / 2};
        gfx_draw_rect(&centre, &half_size, CHOSEN_HALF_THICKNESS, &CHOSEN_COLOR);
    }
}

}  // namespace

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
    s->cell = UI_TILESET_CELL_PIXELS;
    s->span_cols = s->span_rows = 1;
    s->anchor = -1;
    sync_sheet(s);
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

void ui_tileset_sel_set_selected(uint32_t selector, int32_t value) {
    selector_of(selector)->selected = value;
}

void ui_tileset_sel_get_span(uint32_t selector, int32_t* cols, int32_t* rows) {
    const ui_tileset_sel* s = selector_of(selector);
    *cols = s->span_cols;
    *rows = s->span_rows;
}

void ui_tileset_sel_set_span(uint32_t selector, int32_t cols, int32_t rows) {
    ui_tileset_sel* s = selector_of(selector);
    s->span_cols = std::max(cols, 1);
    s->span_rows = std::max(rows, 1);
}

bool ui_tileset_sel_dragging(uint32_t selector) {
    return selector_of(selector)->anchor > 0;
}

void ui_tileset_sel_set_sheet(uint32_t selector, int32_t sheet) {
    ui_tileset_sel* s = selector_of(selector);
    if (s->sheet != sheet) {
        // Another sheet starts at its top-left, the bars with it.
        ui_slider_set_value(s->hscroll, 0);
        ui_slider_set_value(s->vscroll, 0);
        s->scroll = {};
    }
    s->sheet = sheet;
    sync_sheet(s);
}

int32_t ui_tileset_sel_get_sheet(uint32_t selector) {
    return synced(selector)->sheet;
}

int32_t ui_tileset_sel_value_from(uint32_t selector, int32_t value, int32_t dc, int32_t dr) {
    const ui_tileset_sel* s = synced(selector);
    int32_t col = 0, row = 0;
    if (!cell_of(s, value, &col, &row)) return 0;
    col += dc;
    row += dr;
    if (col < 0 || row < 0 || col >= s->cols || row >= s->rows || !has_picture(s, col, row)) return 0;
    return value_of(s, col, row);
}

void ui_tileset_sel_set_cell_pixels(uint32_t selector, float pixels) {
    selector_of(selector)->cell = pixels;
}

void ui_tileset_sel_content_half(uint32_t selector, vec2* half) {
    *half = content_half(synced(selector));
}

void ui_tileset_sel_sheet_content_half(uint32_t selector, int32_t sheet, vec2* half) {
    ui_tileset_sel s = *selector_of(selector);
    s.sheet = sheet;
    sync_sheet(&s);
    *half = content_half(&s);
}

bool ui_tileset_sel_scroll_by(uint32_t selector, float dx, float dy) {
    const ui_tileset_sel* s = synced(selector);
    const vec2 content = content_half(s);
    bool moved = false;
    // Through the bars, so they show the new place (their callbacks set the scroll).
    auto move = [&](uint32_t bar, float now, float delta, float content_half, float widget_half) {
        const float limit = scroll_limit(content_half, widget_half);
        const float to = std::clamp(now + delta, 0.0f, limit);
        if (limit <= 0 || to == now) return;
        ui_slider_set_max_value(bar, limit);
        ui_slider_set_precision(bar, (int32_t)limit);
        ui_slider_set_value(bar, to);
        moved = true;
    };
    move(s->hscroll, s->scroll.x, dx, content.x, s->view.x);
    move(s->vscroll, s->scroll.y, dy, content.y, s->view.y);
    return moved;
}

bool ui_tileset_sel_cell_centre(uint32_t selector, const vec4* rect, int32_t value, vec2* centre) {
    const ui_tileset_sel* s = synced(selector);
    const vec2 o = origin_of(s, rect);
    if (value == 0) {
        *centre = {o.x + s->cell / 2, o.y + s->cell / 2};
    } else {
        int32_t col = 0, row = 0;
        if (!cell_of(s, value, &col, &row) || !has_picture(s, col, row)) return false;
        *centre = {o.x + ((float)col + 0.5f) * s->cell, cells_top(s, o) + ((float)row + 0.5f) * s->cell};
    }
    // Under a bar or past the widget's edge a click would not reach it.
    const vec2 content = content_half(s);
    const float bar = 2 * UI_TILESET_BAR_HALF_WIDTH;
    const float right = rect->x + rect->z - (content.y > rect->w ? bar : 0);
    const float bottom = rect->y + rect->w - (content.x > rect->z ? bar : 0);
    return centre->x >= rect->x - rect->z && centre->x < right && centre->y >= rect->y - rect->w && centre->y < bottom;
}

void process_scrolls(uint32_t h, const ui_event* event, const vec4* rect) {
    ui_tileset_sel* sel = selector_of(h);
    sel->view = {rect->z, rect->w};
    const ui_tileset_sel s = *sel;
    const vec2 content = content_half(&s);
    const float bar = UI_TILESET_BAR_HALF_WIDTH;
    bool vertical_shown = content.y > rect->w;
    if (vertical_shown) {
        setup_bar(s.vscroll, scroll_limit(content.y, rect->w), rect->w * rect->w / content.y);
        const vec4 bar_rect{rect->x + rect->z - bar, rect->y, bar, rect->w};
        ui_call_event(s.vscroll, event, &bar_rect);
    }
    if (content.x > rect->z) {
        float inset = vertical_shown ? bar : 0;
        setup_bar(s.hscroll, scroll_limit(content.x, rect->z), (rect->z - inset) * rect->z / content.x);
        const vec4 bar_rect{rect->x - inset, rect->y + rect->w - bar, rect->z - inset, bar};
        ui_call_event(s.hscroll, event, &bar_rect);
    }
}

void UI_TILESET_SEL_event(uint32_t h, const ui_event* event, const vec4* rect) {
    sync_sheet(selector_of(h));
    ui_default_mouse_handle(h, event, rect);
    switch (event->code) {
        case UI_EVENT_MOUSE_MOTION:
            process_scrolls(h, event, rect);
            tileset_drag(h, event, rect);
            break;
        case UI_EVENT_MOUSE_BUTTON:
            process_scrolls(h, event, rect);  // a press on a bar goes to the bar
            tileset_drag(h, event, rect);     // a release ends a drag
            tileset_pick(h, event, rect);
            break;
        case UI_EVENT_DRAW:
            tileset_draw(h, rect);
            process_scrolls(h, event, rect);  // bars over the cells
            break;
        default: break;
    }
}
