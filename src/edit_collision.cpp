// Collision editing mode: the rectangle list of editor.map, edited by dragging
// (rectangle tool), by the middle button (delete under the pointer) and by the
// fill tool, which covers a region of equal tiles with cell-aligned rectangles.
#include "edit_collision.hpp"

#include "editor_layers.hpp"
#include "editor_view.hpp"
#include "flood_fill.hpp"
#include "graphics.hpp"
#include "tile_map_editor.hpp"
#include "ui.hpp"
#include "widgets/widgets.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t TOOL_COUNT = 2;
// Outlines are one window pixel wide at any zoom and lie inside their
// rectangle, so a small box stays a box and its edge shows where it ends.
constexpr float OUTLINE_PIXELS = 1;
constexpr int32_t LAYER_STEPS = MAP_LAYERS - 1;
constexpr int32_t ALPHA_STEPS = 1024;
// Panel rows keep one height, as the dialogs' rows do, instead of stretching
// a lone slider over the whole panel.
constexpr float PANEL_ROW_HALF_HEIGHT = 20;
constexpr vec4 WHITE = {1, 1, 1, 1};

struct collision_rect {
    vec2 pos;        // centre
    vec2 half_size;  // half extents
};

using pointer_fn = void (*)(int32_t px, int32_t py);
struct tool_row {
    pointer_fn begin;  // left press
    pointer_fn drag;   // motion while held
    pointer_fn end;    // release
    void (*draw)();    // while held
};

void rect_begin(int32_t px, int32_t py);
void rect_drag(int32_t px, int32_t py);
void rect_end(int32_t px, int32_t py);
void rect_draw();
void fill_end(int32_t px, int32_t py);

constexpr tool_row cursor[TOOL_COUNT] = {
    {rect_begin, rect_drag, rect_end, rect_draw},  // EDIT_COLLISION_RECTANGLE
    {nullptr, nullptr, fill_end, nullptr},         // EDIT_COLLISION_FILL
};
const sprite cursor_info[TOOL_COUNT] = {
    gfx_ui_cell(3, 0),  // rectangle
    gfx_ui_cell(1, 2),  // fill
};

int32_t current_cursor = EDIT_COLLISION_RECTANGLE;  // row of the tool table
int32_t current_layer = 0;
editor_pointer mouse_state = EDITOR_POINTER_IDLE;
vec2 begin_offset = {0, 0};
collision_rect current_collision = {};
editor_view_input view_input = {};
arrbuf fill_layer_helper;                // one byte per cell: 1 while the cell is part of the region still to cover
arrbuf fill_stack;                       // cells still to look at
uint32_t general_root;                   // UI handle: parentless container
uint32_t cursors_ui;                     // UI handle: tool selector layout
uint32_t cursor_checkboxes[TOOL_COUNT];  // UI handles
uint32_t layer_slider;                   // UI handle
uint32_t after_layer_alpha_slider;       // UI handle
// The painted map shows while its walls are drawn, as in tile mode; this
// mode's slider dims the layers above its own on demand.
float after_alpha = 1;

// A rectangle's outline, inside its edges: lines of half width h at an inset of h.
void draw_outline(vec2 pos, vec2 half_size) {
    const float h = 0.5f * OUTLINE_PIXELS / editor_get_zoom();
    const vec2 inner{std::fmax(half_size.x - h, 0.0f), std::fmax(half_size.y - h, 0.0f)};
    gfx_draw_rect(&pos, &inner, std::fmin(h, std::fmin(half_size.x, half_size.y)), &WHITE);
}

vec2 world_of(int32_t px, int32_t py) {
    return editor_view_world_of(px, py);
}

int32_t cell_of(float world) {
    return editor_view_cell_of(world);
}

// --- rectangle tool ---

// A click without motion starts from an empty rectangle at the pointer, so it
// adds nothing rather than repeating the previous drag's rectangle.
void rect_begin(int32_t px, int32_t py) {
    begin_offset = world_of(px, py);
    current_collision = {begin_offset, {0, 0}};
}

void rect_drag(int32_t px, int32_t py) {
    const vec2 p = world_of(px, py);
    const vec2 d{p.x - begin_offset.x, p.y - begin_offset.y};
    const vec2 half{std::fabs(0.5f * d.x), std::fabs(0.5f * d.y)};
    const vec2 corner{d.x > 0 ? begin_offset.x : begin_offset.x + d.x, d.y > 0 ? begin_offset.y : begin_offset.y + d.y};
    current_collision = {{corner.x + half.x, corner.y + half.y}, half};
}

// A rectangle without area cannot block anything in play, so it is not added.
void rect_end(int32_t px, int32_t py) {
    (void)px;
    (void)py;
    if (current_collision.half_size.x <= 0 || current_collision.half_size.y <= 0) return;
    editor_add_collision(current_collision.pos, current_collision.half_size);
}

void rect_draw() {
    draw_outline(current_collision.pos, current_collision.half_size);
}

// --- fill tool ---

bool inside(const map* m, int32_t x, int32_t y) {
    return x >= 0 && y >= 0 && x < m->width && y < m->height;
}

// The region is marked in a byte mask beside the layer rather than with -1
// in a copy of it: tile values may be negative in a hand-written file, and the
// marking must still end and cover exactly the region.
void fill_end(int32_t px, int32_t py) {
    const vec2 w = world_of(px, py);
    const int32_t cx = cell_of(w.x), cy = cell_of(w.y);
    const map* m = editor.map;
    const int64_t width = m->width, height = m->height;
    arrbuf_clear(&fill_layer_helper);
    arrbuf_clear(&fill_stack);
    if (!inside(m, cx, cy)) return;
    auto* region = static_cast<uint8_t*>(arrbuf_newptr(&fill_layer_helper, (uint64_t)(width * height)));
    memset(region, 0, (size_t)(width * height));
    const int32_t* layer = m->tiles + (int64_t)current_layer * width * height;
    const int32_t target = layer[cy * width + cx];

    auto take = [&](int32_t x, int32_t y) {
        const int64_t i = y * width + x;
        if (region[i] || layer[i] != target) return false;
        region[i] = 1;
        return true;
    };
    const flood_box whole{0, 0, m->width - 1, m->height - 1};
    flood_fill_with(&fill_stack, &whole, cx, cy, take);

    // The whole cover is one step of the history.
    editor_edit_begin();
    // Greedy cover: each rectangle is as wide as the run of region cells in
    // its top row and as tall as the rows below keep that whole run.
    for (int64_t r = 0; r < height; r++) {
        for (int64_t c = 0; c < width; c++) {
            if (!region[r * width + c]) continue;
            int64_t e = c + 1;
            while (e < width && region[r * width + e]) e++;
            int64_t f = r + 1;
            for (; f < height; f++) {
                bool whole_run = true;
                for (int64_t k = c; k < e && whole_run; k++) whole_run = region[f * width + k];
                if (!whole_run) break;
            }
            for (int64_t y = r; y < f; y++)
                for (int64_t x = c; x < e; x++) region[y * width + x] = 0;
            const vec2 half{0.5f * (float)(e - c), 0.5f * (float)(f - r)};
            editor_add_collision({(float)c + half.x, (float)r + half.y}, half);
        }
    }
    editor_edit_end();
}

// --- deleting ---

void delete_at(int32_t px, int32_t py) {
    const vec2 p = world_of(px, py);
    for (map_collision** link = &editor.map->collisions; *link; link = &(*link)->next) {
        const map_collision* rect = *link;
        const vec2 c = rect->pos, h = rect->half_size;
        if (c.x - h.x <= p.x && p.x <= c.x + h.x && c.y - h.y <= p.y && p.y <= c.y + h.y) {
            editor_remove_collision(*link);
            return;  // the newest one under the pointer only
        }
    }
}

// --- callbacks ---

void layer_slider_cbk(uint32_t h, void* user_data) {
    (void)user_data;
    current_layer = (int32_t)ui_slider_get_value(h);
}

void after_alpha_cbk(uint32_t h, void* user_data) {
    (void)user_data;
    after_alpha = ui_slider_get_value(h);
}

void cursor_cbk(uint32_t h, void* user_data) {
    (void)h;
    current_cursor = (int32_t)(static_cast<uint32_t*>(user_data) - cursor_checkboxes);
    editor_mark_tool(cursor_checkboxes, TOOL_COUNT, current_cursor);
}

}  // namespace

// --- mode handlers ---

namespace {
// A map just opened shows whole: the dimming of the layers above goes back
// to none (the user's own setting stands until the next opening).
void show_every_layer_of_a_new_map() {
    after_alpha = 1;
    if (after_layer_alpha_slider) ui_slider_set_value(after_layer_alpha_slider, 1);
}
}  // namespace

void collision_init() {
    editor_on_map_opened(show_every_layer_of_a_new_map);
    arrbuf_init(&fill_layer_helper);
    arrbuf_init(&fill_stack);
    general_root = ui_new_object(0, UI_ROOT);
    uint32_t general_layout = ui_layout_new();
    ui_layout_set_order(general_layout, UI_LAYOUT_VERTICAL);
    ui_layout_set_fixed_size(general_layout, PANEL_ROW_HALF_HEIGHT);
    layer_slider = editor_make_slider(0, (float)LAYER_STEPS, LAYER_STEPS, (float)current_layer, layer_slider_cbk);
    ui_layout_append(general_layout, editor_make_labelled_row("Layer: ", layer_slider));
    after_layer_alpha_slider = editor_make_slider(0, 1, ALPHA_STEPS, after_alpha, after_alpha_cbk);
    ui_layout_append(general_layout, editor_make_labelled_row("Alpha After: ", after_layer_alpha_slider));
    ui_child_append(general_root, general_layout);

    cursors_ui = editor_make_tool_selector(cursor_checkboxes, cursor_info, TOOL_COUNT, current_cursor, cursor_cbk);
}

void collision_terminate() {
    arrbuf_free(&fill_layer_helper);
    arrbuf_free(&fill_stack);
    ui_del_object(general_root);
    ui_del_object(cursors_ui);
    layer_slider = 0;              // went with the panel
    after_layer_alpha_slider = 0;  // went with the panel
}

void collision_enter() {
    ui_window_append_child(editor.general_window, general_root);
    ui_window_append_child(editor.cursor_window, cursors_ui);
    editor_fit_tool_bar(TOOL_COUNT);
}

void collision_exit() {
    ui_deparent(general_root);
    ui_deparent(cursors_ui);
}

void collision_render() {
    gfx_draw_begin(nullptr);
    editor_view_draw_layers(editor.map, current_layer, after_alpha, editor_layers_shown(editor.map));
    // The grid as the painting mode draws it: rectangles are laid out against
    // the cells, and an empty map would otherwise show nothing at all.
    editor_view_draw_grid(editor.map);
    // Only the outlines reaching into the window are drawn: a map of 100,000
    // rectangles would otherwise send 400,000 quads a frame, most off screen.
    // The outlines lie inside their rectangles, so the rectangle decides.
    const editor_world_box v = editor_view_world_box();
    for (const map_collision* rect = editor.map->collisions; rect; rect = rect->next) {
        const vec2 c = rect->pos, h = rect->half_size;
        if (c.x + h.x < v.x0 || c.x - h.x > v.x1 || c.y + h.y < v.y0 || c.y - h.y > v.y1) continue;
        draw_outline(rect->pos, rect->half_size);
    }
    if (mouse_state == EDITOR_POINTER_TOOL && cursor[current_cursor].draw) cursor[current_cursor].draw();
    gfx_draw_end();
}

namespace {

void choose_tool(int32_t tool) {
    current_cursor = tool;
    editor_mark_tool(cursor_checkboxes, TOOL_COUNT, current_cursor);
}

// The slider moves with the layer, and its callback keeps current_layer.
void step_layer(int32_t delta) {
    current_layer = std::clamp(current_layer + delta, 0, MAP_LAYERS - 1);
    if (layer_slider) ui_slider_set_value(layer_slider, (float)current_layer);
}

}  // namespace

// B takes the rectangle tool (the mode's drawing tool, as B is the pencil in
// tile painting) and F the fill; Page Up and Page Down step the layer the
// fill reads; Delete removes the newest rectangle under the pointer, as the
// middle button does. None of them while a drag is under way or a field types.
void collision_keyboard(SDL_Event* event) {
    editor_view_keyboard(&view_input, event);
    if (event->type != SDL_KEYDOWN || ui_get_text_active() != 0) return;
    if (event->key.keysym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) return;
    const SDL_Keycode key = event->key.keysym.sym;
    if (key == SDLK_PAGEUP) step_layer(1);
    if (key == SDLK_PAGEDOWN) step_layer(-1);
    if (event->key.repeat || mouse_state != EDITOR_POINTER_IDLE) return;
    if (key == SDLK_b) choose_tool(EDIT_COLLISION_RECTANGLE);
    if (key == SDLK_f) choose_tool(EDIT_COLLISION_FILL);
    if (key == SDLK_DELETE && !ui_is_active()) {  // over a window there is no rectangle under the pointer
        const vec2 pointer = ui_get_mouse_pos();
        delete_at((int32_t)pointer.x, (int32_t)pointer.y);
    }
}

void collision_wheel(SDL_Event* event) {
    editor_view_wheel(&view_input, event);
}

void collision_mouse_button(SDL_Event* event) {
    const int32_t px = event->button.x, py = event->button.y;
    if (event->type != SDL_MOUSEBUTTONDOWN) {
        if (mouse_state == EDITOR_POINTER_TOOL && cursor[current_cursor].end) cursor[current_cursor].end(px, py);
        mouse_state = EDITOR_POINTER_IDLE;
        return;
    }
    if (mouse_state != EDITOR_POINTER_IDLE) return;
    switch (event->button.button) {
        case SDL_BUTTON_LEFT:
            if (cursor[current_cursor].begin) cursor[current_cursor].begin(px, py);
            mouse_state = EDITOR_POINTER_TOOL;
            break;
        case SDL_BUTTON_RIGHT:
            mouse_state = EDITOR_POINTER_PAN;
            editor_view_pan_begin(&view_input, px, py);
            break;
        case SDL_BUTTON_MIDDLE: delete_at(px, py); break;
        default: break;
    }
}

// The release went to a window: the user let go somewhere other than the
// map, so the rectangle or fill is dropped, not added.
void collision_cancel() {
    mouse_state = EDITOR_POINTER_IDLE;
}

void collision_mouse_motion(SDL_Event* event) {
    const int32_t px = event->motion.x, py = event->motion.y;
    if (mouse_state == EDITOR_POINTER_TOOL) {
        if (cursor[current_cursor].drag) cursor[current_cursor].drag(px, py);
    } else if (mouse_state == EDITOR_POINTER_PAN) {
        editor_view_pan_move(&view_input, px, py);
    }
}

// --- settings ---

int32_t edit_collision_get_tool() {
    return current_cursor;
}
void collision_describe(editor_status_bar_info* out) {
    out->tool = current_cursor == EDIT_COLLISION_FILL ? "wall fill" : "wall rectangle";
    if (current_cursor == EDIT_COLLISION_FILL) out->layer = edit_collision_get_layer();
}

int32_t edit_collision_get_layer() {
    return current_layer;
}
