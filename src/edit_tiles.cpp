// Tile painting mode: pencil, flood fill and the terrain tools into one layer
// of editor.map, the previews under the pointer, the grid, the layer/alpha/size
// sliders, the tool selector and the tileset window with its terrain section.
// The map itself is drawn by the shared view.
#include "edit_tiles.hpp"

#include "edit_terrain.hpp"
#include "edit_select.hpp"
#include "editor_layers.hpp"
#include "editor_view.hpp"
#include "flood_fill.hpp"
#include "graphics.hpp"
#include "graphics_tmap.hpp"
#include "tile_picker.hpp"
#include "tile_map_editor.hpp"
#include "widgets/widgets.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr int32_t TOOL_COUNT = 5;
constexpr float PREVIEW_PENCIL_ALPHA = 0.75f;
constexpr float PREVIEW_FILL_ALPHA = 0.5f;
// A fill preview of more cells than one chunk of the map holds is drawn as
// one pale band a run of cells in each row instead of a tile a cell: at
// 65,536 cells (a 256 x 256 layer in view) the sprites alone took a frame's
// time, and from that far out the tiles' pictures do not show anyway.
constexpr int64_t PREVIEW_FILL_SPRITE_CELLS = (int64_t)GFX_TMAP_CHUNK_CELLS * GFX_TMAP_CHUNK_CELLS;
constexpr float PREVIEW_FILL_BAND_ALPHA = 0.35f;
constexpr float CURSOR_SIZE_MIN = 1, CURSOR_SIZE_MAX = 32;
constexpr int32_t CURSOR_SIZE_STEPS = 31;
constexpr int32_t LAYER_STEPS = MAP_LAYERS - 1;
constexpr int32_t ALPHA_STEPS = 1024;
// Panel rows keep one height, as the dialogs' rows do, instead of stretching
// a lone slider over the whole panel.
constexpr float PANEL_ROW_HALF_HEIGHT = 20;

constexpr vec4 YELLOW = {1, 1, 0, 1};

using tool_fn = void (*)(int32_t x, int32_t y);
struct tool_row {
    tool_fn apply;    // changes the map at the cell
    tool_fn preview;  // draws what apply would do
};

void pencil_preview(int32_t x, int32_t y);
void fill_preview(int32_t x, int32_t y);
void terrain_preview(int32_t x, int32_t y);
void terrain_fill_preview(int32_t x, int32_t y);
// The selection takes its presses, drags and releases itself (edit_select); its row only draws.
void select_apply(int32_t x, int32_t y) {
    (void)x;
    (void)y;
}
void select_preview(int32_t x, int32_t y) {
    edit_select_draw(x, y);
}

constexpr tool_row cursors[TOOL_COUNT] = {
    {pencil_apply, pencil_preview},              // EDIT_TILES_PENCIL
    {fill_apply, fill_preview},                  // EDIT_TILES_FILL
    {terrain_apply, terrain_preview},            // EDIT_TILES_TERRAIN
    {terrain_fill_apply, terrain_fill_preview},  // EDIT_TILES_TERRAIN_FILL
    {select_apply, select_preview},              // EDIT_TILES_SELECT
};
const sprite cursor_info[TOOL_COUNT] = {
    gfx_ui_cell(0, 2),  // pencil
    gfx_ui_cell(1, 2),  // fill
    gfx_ui_cell(2, 2),  // terrain brush
    gfx_ui_cell(3, 2),  // terrain fill
    gfx_ui_cell(4, 2),  // selection
};

int32_t cursor_mode = EDIT_TILES_PENCIL;  // row of the tool table
float cursor_mode_size = 0;
int32_t current_layer = 0;
// Layers above the current one start fully shown: a map opened with its work
// on several layers must not look empty. The slider dims them on demand.
float after_alpha = 1;
editor_pointer mouse_state = EDITOR_POINTER_IDLE;  // the tool: painting
// Modifiers as the mode's key events left them (as the view tracks Ctrl): a
// press with Shift fills a rectangle, with Alt picks the tile under it.
bool shift_held = false, alt_held = false;
bool rectangle_fill = false;         // the stroke is a pencil Shift+drag: fill from its anchor at release
int32_t anchor_x = 0, anchor_y = 0;  // the press's cell
// A block of tiles the pencil paints instead of editor.current_tile (a drag
// over the tile picker makes it); none while it is empty (width 0).
tile_block stamp;
vec2 mouse_position = {0, 0};
editor_view_input view_input = {};
arrbuf fill_layer_helper;
arrbuf fill_preview_stack;
uint32_t tiles_root, context_root, general_root;  // UI handles: parentless containers
uint32_t context_layout, cursor_layout;           // UI handles
uint32_t cursor_checkboxes[TOOL_COUNT];           // UI handles
uint32_t button_window;                           // UI handle: the "Layers" and "Tiles" buttons
uint32_t layer_slider;                            // UI handle
uint32_t after_layer_alpha_slider;                // UI handle
bool picker_was_open = false;                     // when the state last ended: Play and back opens it again

// --- map access ---

bool inside_map(int32_t x, int32_t y) {
    const map* m = editor.map;
    return x >= 0 && y >= 0 && x < m->width && y < m->height;
}

int32_t* layer_cell(int32_t layer, int32_t x, int32_t y) {
    const map* m = editor.map;
    return &m->tiles[(int64_t)layer * m->width * m->height + (int64_t)y * m->width + x];
}

int32_t cell_of(float world) {
    return editor_view_cell_of(world);
}

// The tile's picture in its orientation over cell (x, y), from whichever
// sheet holds it. The empty tile (the eraser), and a value no sheet can draw,
// show as a pale square over the cell: the user still sees where it lands.
void draw_cell(int32_t tile, int32_t x, int32_t y, const vec4* color) {
    const vec2 corner{(float)x, (float)y}, cell{1, 1};
    if (tile > 0 && gfx_draw_tile(map_tile_id(tile), map_tile_orientation(tile), &corner, &cell, color)) return;
    const vec2 centre{(float)x + 0.5f, (float)y + 0.5f}, half{0.5f, 0.5f};
    gfx_draw_texture_rect(gfx_white_texture(), &centre, &half, 0, color);
}

// --- tools ---

int32_t pencil_half() {
    return (int32_t)cursor_mode_size / 2;
}

bool has_stamp() {
    return stamp.width > 0 && stamp.height > 0;
}

int32_t floor_mod(int32_t value, int32_t by) {
    const int32_t r = value % by;
    return r < 0 ? r + by : r;
}

// Where the stamp's top-left cell goes for the pointer at (x, y): there, or in
// a stroke on the grid of stamp-sized steps from the press, so a drag lays
// copies edge to edge instead of smearing them a cell apart.
void stamp_origin(int32_t x, int32_t y, int32_t* ox, int32_t* oy) {
    if (mouse_state != EDITOR_POINTER_TOOL) {
        *ox = x;
        *oy = y;
        return;
    }
    *ox = x - floor_mod(x - anchor_x, stamp.width);
    *oy = y - floor_mod(y - anchor_y, stamp.height);
}

// The tile a rectangle fill puts in a cell: the stamp repeated from the press's cell, or the one tile.
int32_t fill_value_at(int32_t column, int32_t row) {
    if (!has_stamp()) return editor.current_tile;
    return stamp.cells[(size_t)floor_mod(row - anchor_y, stamp.height) * (size_t)stamp.width +
                       (size_t)floor_mod(column - anchor_x, stamp.width)];
}

// Exactly the cells pencil_apply would paint: the whole square, clipped to the map.
void pencil_preview(int32_t x, int32_t y) {
    if (has_stamp()) {
        int32_t ox = 0, oy = 0;
        stamp_origin(x, y, &ox, &oy);
        edit_select_draw_block(&stamp, ox, oy, PREVIEW_PENCIL_ALPHA);
        return;
    }
    const vec4 color{1, 1, 1, PREVIEW_PENCIL_ALPHA};
    const int32_t half = pencil_half();
    // Cells out of view are not recorded: a 33 x 33 square zoomed in is mostly off screen.
    const editor_cell_range view = editor_view_visible_cells(editor.map);
    for (int32_t row = std::max(y - half, view.y0); row <= std::min(y + half, view.y1); row++)
        for (int32_t column = std::max(x - half, view.x0); column <= std::min(x + half, view.x1); column++)
            if (inside_map(column, row)) draw_cell(editor.current_tile, column, row, &color);
}

// The terrain tools show the chosen terrain's plain tile over the cells
// they will paint (the brush's square, the fill's pointed cell); its rim
// follows when painted.
void terrain_preview_square(int32_t x, int32_t y, int32_t half) {
    const terrain_set* set = edit_terrain_set();
    const uint8_t terrain = edit_terrain_current();
    if (terrain == TERRAIN_NONE) return;
    const int32_t base = set->terrains[terrain].base;
    const vec4 color{1, 1, 1, PREVIEW_PENCIL_ALPHA};
    const editor_cell_range view = editor_view_visible_cells(editor.map);
    for (int32_t row = std::max(y - half, view.y0); row <= std::min(y + half, view.y1); row++)
        for (int32_t column = std::max(x - half, view.x0); column <= std::min(x + half, view.x1); column++)
            if (inside_map(column, row)) draw_cell(base, column, row, &color);
}

void terrain_preview(int32_t x, int32_t y) {
    terrain_preview_square(x, y, pencil_half());
}
void terrain_fill_preview(int32_t x, int32_t y) {
    terrain_preview_square(x, y, 0);
}

// Cuts the segment a-b to the box [lo, hi] (Liang-Barsky); false if none of it is inside.
bool clip_segment(double* ax, double* ay, double* bx, double* by, double lo_x, double lo_y, double hi_x, double hi_y) {
    const double dx = *bx - *ax, dy = *by - *ay;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {*ax - lo_x, hi_x - *ax, *ay - lo_y, hi_y - *ay};
    double t0 = 0, t1 = 1;
    for (int i = 0; i < 4; i++) {
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::fmax(t0, t);
        else
            t1 = std::fmin(t1, t);
    }
    if (t0 > t1) return false;
    const double x0 = *ax, y0 = *ay;
    *ax = x0 + t0 * dx;
    *ay = y0 + t0 * dy;
    *bx = x0 + t1 * dx;
    *by = y0 + t1 * dy;
    return true;
}

// Cells are numbered by truncation toward zero (cell_of), the walk below by
// floor; the two differ only left of or above zero, by one.
int32_t truncated_cell(int64_t floor_cell) {
    return (int32_t)(floor_cell < 0 ? floor_cell + 1 : floor_cell);
}

}  // namespace

// A fast stroke reaches the mode as a few motion events far apart, so the
// pencil walks the cells the pointer crossed between them (a grid traversal:
// each step moves to the neighbour the segment enters next, so consecutive
// cells share an edge). Motion over a window never reaches the mode, so a
// stroke that passes under a window and comes back joins the two ends with a
// straight line across the hidden part. The segment is first cut to the map
// grown by the pencil's reach: cells farther out paint nothing, and a pointer
// panned far away must not make the walk long.
namespace {
void walk_stroke(vec2 from, vec2 to, tool_fn apply) {
    const map* m = editor.map;
    const double reach = (double)pencil_half() + 2;
    double ax = from.x, ay = from.y, bx = to.x, by = to.y;
    if (!clip_segment(&ax, &ay, &bx, &by, -reach, -reach, (double)m->width + reach, (double)m->height + reach)) return;
    int64_t x = (int64_t)std::floor(ax), y = (int64_t)std::floor(ay);
    const int64_t end_x = (int64_t)std::floor(bx), end_y = (int64_t)std::floor(by);
    const int64_t step_x = end_x > x ? 1 : -1, step_y = end_y > y ? 1 : -1;
    const double dx = bx - ax, dy = by - ay;
    // Segment parameter at which the next vertical / horizontal cell border is crossed.
    double next_x = dx != 0 ? ((double)(step_x > 0 ? x + 1 : x) - ax) / dx : INFINITY;
    double next_y = dy != 0 ? ((double)(step_y > 0 ? y + 1 : y) - ay) / dy : INFINITY;
    const double delta_x = dx != 0 ? std::fabs(1 / dx) : INFINITY, delta_y = dy != 0 ? std::fabs(1 / dy) : INFINITY;
    apply(truncated_cell(x), truncated_cell(y));
    // Exactly one axis moves per step, so the walk ends at the end cell even
    // when rounding misjudges which border comes first.
    for (int64_t steps = std::llabs(end_x - x) + std::llabs(end_y - y); steps > 0; steps--) {
        const bool move_x = y == end_y || (x != end_x && next_x < next_y);
        if (move_x) {
            x += step_x;
            next_x += delta_x;
        } else {
            y += step_y;
            next_y += delta_y;
        }
        apply(truncated_cell(x), truncated_cell(y));
    }
}
}  // namespace

void pencil_stroke(vec2 from, vec2 to) {
    walk_stroke(from, to, pencil_apply);
}

// The terrain brush walks as the pencil does, with the pencil's size.
void terrain_stroke(vec2 from, vec2 to) {
    walk_stroke(from, to, terrain_apply);
}

namespace {

// The same fill on a copy of the layer, drawn, and bounded by the window
// (plus one tile) so it costs about the visible cells, not the whole map.
// The region a hover last showed: while the pointer rests on one cell the
// same region comes back every frame, so it is found again only when the
// pointer's cell, the tile, the view or a cell in view changed (the cells
// are compared with the copy they were found in: undo, a load and other
// layers' tools all count, with no one to tell).
struct fill_preview_cache {
    int32_t x, y, layer, tile;
    editor_cell_range view;
    int64_t taken;  // cells in the region
    bool valid;
};
fill_preview_cache preview_cache;
arrbuf preview_source;  // the view's cells the region was found in
arrbuf preview_marks;   // the same with the region's cells set to the tile

void fill_preview(int32_t x, int32_t y) {
    arrbuf_clear(&fill_layer_helper);
    if (!inside_map(x, y)) return;
    // Only cells in view, one cell of margin, are looked at: the window's
    // box of cells bounds the region, with no conversion to pixels a cell.
    const editor_cell_range view = editor_view_visible_cells(editor.map);
    if (view.x0 > view.x1 || view.y0 > view.y1) return;
    const int32_t target = *layer_cell(current_layer, x, y);
    if (target == editor.current_tile) return;
    const int32_t copy_width = view.x1 - view.x0 + 1, copy_height = view.y1 - view.y0 + 1;
    const uint64_t bytes = (uint64_t)copy_width * copy_height * sizeof(int32_t);
    auto* copy = static_cast<int32_t*>(arrbuf_newptr(&fill_layer_helper, bytes));
    for (int32_t row = 0; row < copy_height; row++)
        memcpy(copy + (int64_t)row * copy_width, layer_cell(current_layer, view.x0, view.y0 + row),
               (size_t)copy_width * sizeof(int32_t));

    fill_preview_cache& c = preview_cache;
    const bool same = c.valid && c.x == x && c.y == y && c.layer == current_layer && c.tile == editor.current_tile &&
                      c.view.x0 == view.x0 && c.view.y0 == view.y0 && c.view.x1 == view.x1 && c.view.y1 == view.y1 &&
                      preview_source.size == bytes && memcmp(preview_source.data, copy, bytes) == 0;
    if (!same) {
        arrbuf_clear(&preview_source);
        memcpy(arrbuf_newptr(&preview_source, bytes), copy, bytes);
        arrbuf_clear(&preview_marks);
        auto* marks = static_cast<int32_t*>(arrbuf_newptr(&preview_marks, bytes));
        memcpy(marks, copy, bytes);
        // The fill value differs from the target, so a marked cell is one
        // whose mark differs from its source.
        const flood_box box{view.x0, view.y0, view.x1, view.y1};
        int64_t taken = 0;
        auto take = [&](int32_t cx, int32_t cy) {
            int32_t* value = &marks[(int64_t)(cy - view.y0) * copy_width + (cx - view.x0)];
            if (*value != target) return false;
            *value = editor.current_tile;
            taken++;
            return true;
        };
        flood_fill_with(&fill_preview_stack, &box, x, y, take);
        c = {x, y, current_layer, editor.current_tile, view, taken, true};
    }

    const vec4 color{1, 1, 1, PREVIEW_FILL_ALPHA};
    const bool bands = c.taken > PREVIEW_FILL_SPRITE_CELLS;
    const vec4 band_color{1, 1, 1, PREVIEW_FILL_BAND_ALPHA};
    const auto* all_marks = reinterpret_cast<const int32_t*>(preview_marks.data);
    for (int32_t row = 0; row < copy_height; row++) {
        const int32_t* marks = all_marks + (int64_t)row * copy_width;
        const int32_t* layer = copy + (int64_t)row * copy_width;
        for (int32_t column = 0; column < copy_width;) {
            if (marks[column] == layer[column]) {
                column++;
                continue;
            }
            int32_t end = column + 1;
            while (end < copy_width && marks[end] != layer[end]) end++;
            if (bands) {
                const vec2 centre{(float)view.x0 + 0.5f * (float)(column + end), (float)(view.y0 + row) + 0.5f};
                const vec2 half{0.5f * (float)(end - column), 0.5f};
                gfx_draw_texture_rect(gfx_white_texture(), &centre, &half, 0, &band_color);
            } else {
                for (int32_t cell = column; cell < end; cell++)
                    draw_cell(editor.current_tile, view.x0 + cell, view.y0 + row, &color);
            }
            column = end;
        }
    }
}

// The rectangle a Shift+drag fills: from the press's cell to the pointer's, clipped to the map.
editor_cell_range fill_rectangle(int32_t x, int32_t y) {
    const map* m = editor.map;
    return {std::max(std::min(anchor_x, x), 0), std::max(std::min(anchor_y, y), 0),
            std::min(std::max(anchor_x, x), m->width - 1), std::min(std::max(anchor_y, y), m->height - 1)};
}

void rectangle_preview(int32_t x, int32_t y) {
    const vec4 color{1, 1, 1, PREVIEW_PENCIL_ALPHA};
    const editor_cell_range r = fill_rectangle(x, y), view = editor_view_visible_cells(editor.map);
    for (int32_t row = std::max(r.y0, view.y0); row <= std::min(r.y1, view.y1); row++)
        for (int32_t column = std::max(r.x0, view.x0); column <= std::min(r.x1, view.x1); column++) {
            // A stamp's empty cells leave the map's cells as they are: nothing to show there.
            const int32_t value = fill_value_at(column, row);
            if (!has_stamp() || value > 0) draw_cell(value, column, row, &color);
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

void cursor_size_cbk(uint32_t h, void* user_data) {
    (void)user_data;
    cursor_mode_size = ui_slider_get_value(h);
}

// A drag under way ends where it is (lifted cells go back), and a paste
// waiting for its click goes with the selection tool it belongs to.
void choose_tool(int32_t tool) {
    if (tool != EDIT_TILES_SELECT) {
        edit_select_cancel();
        if (edit_select_is_pasting()) edit_select_escape();
    }
    cursor_mode = tool;
    editor_mark_tool(cursor_checkboxes, TOOL_COUNT, cursor_mode);
}

void cursorchb_cbk(uint32_t h, void* user_data) {
    (void)h;
    choose_tool((int32_t)(static_cast<uint32_t*>(user_data) - cursor_checkboxes));
}

// Choosing a terrain means painting with it: the terrain brush becomes the
// tool unless a terrain tool is already in hand.
void terrain_chosen() {
    if (cursor_mode != EDIT_TILES_TERRAIN && cursor_mode != EDIT_TILES_TERRAIN_FILL) choose_tool(EDIT_TILES_TERRAIN);
}

// The two buttons share one window, "Layers" left of "Tiles".
constexpr float BUTTONS_HALF_WIDTH = 60;

void tileset_btn_cbk(uint32_t h, void* user_data) {
    (void)h;
    (void)user_data;
    tile_picker_toggle();
}

void layers_btn_cbk(uint32_t h, void* user_data) {
    (void)h;
    (void)user_data;
    editor_layers_toggle();
}

// The layer the window chose becomes current, and the slider shows it.
void follow_layers_window() {
    const int32_t chosen = editor_layers_update(current_layer);
    if (chosen == current_layer) return;
    current_layer = chosen;
    if (layer_slider) ui_slider_set_value(layer_slider, (float)chosen);
}

// Every tool asks before it changes a layer: a locked one takes nothing.
bool layer_refuses() {
    return editor_layers_refuses(current_layer);
}

// A tile picked drops the block the pencil carried: the pick is what it
// paints now. A block dragged out of the picker becomes the pencil's stamp,
// and the pencil is taken up: only it paints blocks.
void tile_picked() {
    const tile_block* block = tile_picker_block();
    if (!block) {
        stamp = {};
        return;
    }
    edit_tiles_set_stamp(block);
    if (cursor_mode != EDIT_TILES_PENCIL) choose_tool(EDIT_TILES_PENCIL);
}

// --- widgets ---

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

void edit_init() {
    editor_on_map_opened(show_every_layer_of_a_new_map);
    arrbuf_init(&fill_layer_helper);
    arrbuf_init(&fill_preview_stack);
    arrbuf_init(&preview_source);
    arrbuf_init(&preview_marks);
    preview_cache = {};
    tiles_root = ui_new_object(0, UI_ROOT);
    context_root = ui_new_object(0, UI_ROOT);
    general_root = ui_new_object(0, UI_ROOT);

    // A never-moved size slider holds 0, below the slider's minimum; it paints
    // like 1, so the slider shows 1 rather than a step off its track.
    context_layout = ui_layout_new();
    ui_layout_set_order(context_layout, UI_LAYOUT_VERTICAL);
    ui_layout_set_fixed_size(context_layout, PANEL_ROW_HALF_HEIGHT);
    uint32_t size_slider = editor_make_slider(CURSOR_SIZE_MIN, CURSOR_SIZE_MAX, CURSOR_SIZE_STEPS,
                                              std::fmax(cursor_mode_size, CURSOR_SIZE_MIN), cursor_size_cbk);
    ui_layout_append(context_layout, editor_make_labelled_row("Cursor Size: ", size_slider));
    ui_child_append(context_root, context_layout);

    button_window =
        editor_make_window({BUTTONS_HALF_WIDTH, 10}, UI_ANCHOR_BOTTOM_RIGHT, {-BUTTONS_HALF_WIDTH, -10}, false);
    uint32_t buttons = ui_layout_new();
    ui_layout_append(buttons, editor_make_button("Layers", &YELLOW, nullptr, layers_btn_cbk));
    ui_layout_append(buttons, editor_make_button("Tiles", &YELLOW, nullptr, tileset_btn_cbk));
    ui_window_append_child(button_window, buttons);
    // A sheet without definitions still paints tile by tile; only the terrain tools go quiet.
    edit_terrain_load();
    tile_picker_init(tiles_root, terrain_chosen, tile_picked);
    if (picker_was_open) tile_picker_toggle();
    editor_layers_init();

    cursor_layout = editor_make_tool_selector(cursor_checkboxes, cursor_info, TOOL_COUNT, cursor_mode, cursorchb_cbk);

    uint32_t general_layout = ui_layout_new();
    ui_layout_set_order(general_layout, UI_LAYOUT_VERTICAL);
    ui_layout_set_fixed_size(general_layout, PANEL_ROW_HALF_HEIGHT);
    layer_slider = editor_make_slider(0, (float)LAYER_STEPS, LAYER_STEPS, (float)current_layer, layer_slider_cbk);
    ui_layout_append(general_layout, editor_make_labelled_row("Layer: ", layer_slider));
    after_layer_alpha_slider = editor_make_slider(0, 1, ALPHA_STEPS, after_alpha, after_alpha_cbk);
    ui_layout_append(general_layout, editor_make_labelled_row("Alpha After: ", after_layer_alpha_slider));
    ui_child_append(general_root, general_layout);

    ui_child_append(tiles_root, button_window);
}

void edit_terminate() {
    // The context container and a closed picker go too: nothing else
    // would delete them before the UI is reset.
    picker_was_open = tile_picker_is_open();
    tile_picker_terminate();
    edit_terrain_free();
    editor_layers_terminate();
    ui_del_object(tiles_root);
    layer_slider = 0;
    ui_del_object(cursor_layout);
    ui_del_object(context_root);
    ui_del_object(general_root);
    after_layer_alpha_slider = 0;  // went with the panel
    arrbuf_free(&fill_layer_helper);
    arrbuf_free(&fill_preview_stack);
    arrbuf_free(&preview_source);
    arrbuf_free(&preview_marks);
    preview_cache = {};
    editor_view_release_layers();  // the play state builds its own; nothing here is drawn until the next start
}

// The tool bar grows to this mode's tools, each keeping the width and place it
// has in the other mode's shorter bar (which sets its own on entry).
void edit_enter() {
    ui_child_append(ui_root(), tiles_root);
    editor_layers_enter(tiles_root);
    ui_window_append_child(editor.cursor_window, cursor_layout);
    editor_fit_tool_bar(TOOL_COUNT);
    ui_window_append_child(editor.context_window, context_root);
    ui_window_append_child(editor.general_window, general_root);
}

void edit_exit() {
    edit_select_cancel();  // lifted cells go back: the collision mode cannot put them down
    editor_layers_exit();
    ui_deparent(tiles_root);
    ui_deparent(cursor_layout);
    ui_deparent(context_root);
    ui_deparent(general_root);
}

void edit_render() {
    follow_layers_window();
    terrain_picker_follow();  // a map loaded since the last frame may bring its own terrains
    tile_picker_update(edit_tiles_get_stamp());
    gfx_draw_begin(nullptr);
    editor_view_draw_layers(editor.map, current_layer, after_alpha, editor_layers_shown(editor.map));
    editor_view_draw_grid(editor.map);
    if (ui_is_active()) {
    } else if (rectangle_fill) {
        rectangle_preview(cell_of(mouse_position.x), cell_of(mouse_position.y));
    } else {
        cursors[cursor_mode].preview(cell_of(mouse_position.x), cell_of(mouse_position.y));
    }
    gfx_draw_end();
}

namespace {

// Ctrl+C, Ctrl+X and Ctrl+V (the editor's own Ctrl keys, undo and the files,
// never reach the mode). Copy and cut belong to the selection tool; a paste
// works from any tool and takes the selection tool up, which puts it down.
void selection_shortcut(SDL_Keycode key) {
    follow_layers_window();
    if (key == SDLK_c && cursor_mode == EDIT_TILES_SELECT) edit_select_copy(current_layer);
    if (key == SDLK_x && cursor_mode == EDIT_TILES_SELECT) edit_select_cut(current_layer);
    if (key == SDLK_v) {
        if (!tile_clipboard_get()) {
            editor_status("nothing copied yet: select cells and press Ctrl+C");
            return;
        }
        choose_tool(EDIT_TILES_SELECT);
        edit_select_paste();
    }
}

// X, Y and Z turn the paste or the selection when the selection tool has
// one, else the pencil's stamp or tile.
void flip_key(SDL_Keycode key) {
    if (cursor_mode == EDIT_TILES_SELECT) {
        follow_layers_window();
        if (key == SDLK_x && edit_select_flip_h(current_layer)) return;
        if (key == SDLK_y && edit_select_flip_v(current_layer)) return;
        if (key == SDLK_z && edit_select_turn_cw(current_layer)) return;
    }
    if (has_stamp()) {
        if (key == SDLK_x) tile_block_flip_h(&stamp);
        if (key == SDLK_y) tile_block_flip_v(&stamp);
        if (key == SDLK_z) tile_block_turn_cw(&stamp);
        return;
    }
    if (key == SDLK_x) editor.current_tile = map_tile_flipped_h(editor.current_tile);
    if (key == SDLK_y) editor.current_tile = map_tile_flipped_v(editor.current_tile);
    if (key == SDLK_z) editor.current_tile = map_tile_turned_cw(editor.current_tile);
}

}  // namespace

namespace {

// Page Up and Page Down step one layer, stopping at the first and the last
// (Page keys rather than [ and ]: those move on some keyboard layouts, and
// Page Up reads as "up a layer" on every one).
void step_layer(int32_t delta) {
    follow_layers_window();  // a row clicked since the last frame is where the step starts
    edit_tiles_set_layer(std::clamp(current_layer + delta, 0, MAP_LAYERS - 1));
}

}  // namespace

// L opens and closes the layers window, B takes the pencil, F the fill, T the
// terrain brush and R the selection tool, unless a text field has the
// keyboard; Page Up and Page Down step the layer; X, Y and Z mirror left to
// right, top to bottom, or turn a quarter clockwise; Delete clears the
// selection, Escape drops it (or the paste, or the drag).
void edit_keyboard(SDL_Event* event) {
    editor_view_keyboard(&view_input, event);
    const SDL_Keycode key = event->key.keysym.sym;
    const bool down = event->type == SDL_KEYDOWN;
    if (key == SDLK_LSHIFT || key == SDLK_RSHIFT) shift_held = down;
    if (key == SDLK_LALT || key == SDLK_RALT) alt_held = down;
    const uint16_t mods = event->key.keysym.mod;
    if (!down || ui_get_text_active() != 0) return;
    if ((mods & KMOD_CTRL) && !(mods & (KMOD_ALT | KMOD_GUI))) {
        if (!event->key.repeat) selection_shortcut(key);
        return;
    }
    if (mods & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) return;
    if (key == SDLK_l && !event->key.repeat) editor_layers_toggle();
    if (key == SDLK_b && !event->key.repeat) choose_tool(EDIT_TILES_PENCIL);
    if (key == SDLK_f && !event->key.repeat) choose_tool(EDIT_TILES_FILL);
    if (key == SDLK_PAGEUP) step_layer(1);
    if (key == SDLK_PAGEDOWN) step_layer(-1);
    if (key == SDLK_t && !event->key.repeat) choose_tool(EDIT_TILES_TERRAIN);
    if (key == SDLK_r && !event->key.repeat) choose_tool(EDIT_TILES_SELECT);
    if (key == SDLK_x || key == SDLK_y || key == SDLK_z) flip_key(key);
    if ((key == SDLK_DELETE || key == SDLK_BACKSPACE) && cursor_mode == EDIT_TILES_SELECT && !event->key.repeat) {
        follow_layers_window();
        edit_select_clear(current_layer);
    }
    if (key == SDLK_ESCAPE) edit_select_escape();
}

void edit_wheel(SDL_Event* event) {
    editor_view_wheel(&view_input, event);
}

// A stroke runs from the left press (EDITOR_POINTER_TOOL) to the next release of
// any button, wherever it lands: seen here, or taken by a window (edit_cancel).
namespace {
void end_stroke() {
    mouse_state = EDITOR_POINTER_IDLE;
    rectangle_fill = false;
    editor_edit_end();  // press to release is one step of the history
}

// Every cell of the rectangle gets the pencil's tile: one step, with the stroke.
void fill_rectangle_now(int32_t x, int32_t y) {
    const editor_cell_range r = fill_rectangle(x, y);
    for (int32_t row = r.y0; row <= r.y1; row++)
        for (int32_t column = r.x0; column <= r.x1; column++)
            // A stamp's empty cells leave what is under them, as a paste's do.
            if (!has_stamp() || fill_value_at(column, row) > 0)
                editor_set_tile(current_layer, column, row, fill_value_at(column, row));
    if (r.x0 <= r.x1 && r.y0 <= r.y1) editor_view_touch(editor.map, current_layer, r.x0, r.y0, r.x1, r.y1);
}
}  // namespace

// A release over a window drops a Shift+drag's rectangle: nothing was seen to
// be put down; cells being moved go back where they were.
void edit_cancel() {
    edit_select_cancel();
    end_stroke();
}

void edit_mouse_button(SDL_Event* event) {
    const bool down = event->type == SDL_MOUSEBUTTONDOWN;
    mouse_position = editor_view_world_of(event->button.x, event->button.y);
    const int32_t x = cell_of(mouse_position.x), y = cell_of(mouse_position.y);
    if (!down) {
        if (rectangle_fill) fill_rectangle_now(x, y);
        if (edit_select_is_dragging()) edit_select_release(x, y, current_layer);
        end_stroke();
    }
    if (!down || mouse_state != EDITOR_POINTER_IDLE) return;
    // A modifier pressed over a window never reached the mode's keys: SDL's own state has it.
    const SDL_Keymod mods = SDL_GetModState();
    const bool alt = alt_held || (mods & KMOD_ALT), shift = shift_held || (mods & KMOD_SHIFT);
    if (event->button.button == SDL_BUTTON_LEFT) follow_layers_window();  // a row clicked since the last frame
    if (event->button.button == SDL_BUTTON_LEFT && alt) {
        // Alt+click picks the cell's tile, orientation and all, for the pencil; the map is
        // untouched, so a locked layer can still be picked from.
        if (inside_map(x, y)) {
            editor.current_tile = *layer_cell(current_layer, x, y);
            stamp = {};
        }
    } else if (event->button.button == SDL_BUTTON_LEFT && cursor_mode == EDIT_TILES_SELECT) {
        // Selecting reads the layer, so a locked one can be selected and copied;
        // the selection asks before it changes anything.
        mouse_state = EDITOR_POINTER_TOOL;
        edit_select_press(x, y, current_layer, shift);
    } else if (event->button.button == SDL_BUTTON_LEFT && layer_refuses()) {
        return;
    } else if (event->button.button == SDL_BUTTON_LEFT && shift && cursor_mode == EDIT_TILES_PENCIL) {
        mouse_state = EDITOR_POINTER_TOOL;
        rectangle_fill = true;
        anchor_x = x;
        anchor_y = y;
        editor_edit_begin();
    } else if (event->button.button == SDL_BUTTON_LEFT) {
        mouse_state = EDITOR_POINTER_TOOL;
        anchor_x = x;  // a stamp's copies line up from here
        anchor_y = y;
        editor_edit_begin();
        SDL_Event motion{};
        motion.type = SDL_MOUSEMOTION;
        motion.motion.x = event->button.x;
        motion.motion.y = event->button.y;
        edit_mouse_motion(&motion);  // the press itself paints once
    } else if (event->button.button == SDL_BUTTON_RIGHT) {
        mouse_state = EDITOR_POINTER_PAN;
        editor_view_pan_begin(&view_input, event->button.x, event->button.y);
    }
}

void edit_mouse_motion(SDL_Event* event) {
    const vec2 previous = mouse_position;
    mouse_position = editor_view_world_of(event->motion.x, event->motion.y);
    if (mouse_state == EDITOR_POINTER_TOOL && cursor_mode == EDIT_TILES_SELECT) {
        edit_select_motion(cell_of(mouse_position.x), cell_of(mouse_position.y));
    } else if (mouse_state == EDITOR_POINTER_TOOL && rectangle_fill) {
        // the rectangle follows the pointer in the preview; it is filled at the release
    } else if (mouse_state == EDITOR_POINTER_TOOL) {
        // The pencil fills in the path since the last event; the fill needs
        // only the cell under the pointer, the region does the rest.
        if (cursor_mode == EDIT_TILES_PENCIL)
            pencil_stroke(previous, mouse_position);
        else if (cursor_mode == EDIT_TILES_TERRAIN)
            terrain_stroke(previous, mouse_position);
        else
            cursors[cursor_mode].apply(cell_of(mouse_position.x), cell_of(mouse_position.y));
    } else if (mouse_state == EDITOR_POINTER_PAN) {
        editor_view_pan_move(&view_input, event->motion.x, event->motion.y);
    }
}

// --- tools ---

void pencil_apply(int32_t x, int32_t y) {
    if (layer_refuses()) return;
    if (has_stamp()) {
        // The stamp is its own size: the pencil's size is for single tiles.
        int32_t ox = 0, oy = 0;
        stamp_origin(x, y, &ox, &oy);
        edit_select_put(&stamp, ox, oy, current_layer);
        return;
    }
    const int32_t half = pencil_half();
    for (int32_t row = y - half; row <= y + half; row++)
        for (int32_t column = x - half; column <= x + half; column++)
            if (inside_map(column, row)) editor_set_tile(current_layer, column, row, editor.current_tile);
    editor_view_touch(editor.map, current_layer, x - half, y - half, x + half, y + half);
}

// The fill changes every cell it takes away from the target (the fill value
// differs from it), so each cell is taken once and the fill ends.
void fill_apply(int32_t x, int32_t y) {
    if (layer_refuses()) return;
    if (!inside_map(x, y)) return;
    const int32_t target = *layer_cell(current_layer, x, y);
    if (target == editor.current_tile) return;
    editor_cell_range changed = {x, y, x, y};
    auto take = [&](int32_t cx, int32_t cy) {
        if (*layer_cell(current_layer, cx, cy) != target) return false;
        editor_set_tile(current_layer, cx, cy, editor.current_tile);
        changed = {std::min(changed.x0, cx), std::min(changed.y0, cy), std::max(changed.x1, cx),
                   std::max(changed.y1, cy)};
        return true;
    };
    const flood_box whole{0, 0, editor.map->width - 1, editor.map->height - 1};
    arrbuf stack;
    arrbuf_init(&stack);
    flood_fill_with(&stack, &whole, x, y, take);
    arrbuf_free(&stack);
    editor_view_touch(editor.map, current_layer, changed.x0, changed.y0, changed.x1, changed.y1);
}

void terrain_apply(int32_t x, int32_t y) {
    if (layer_refuses()) return;
    edit_terrain_paint(current_layer, x, y, pencil_half());
}

void terrain_fill_apply(int32_t x, int32_t y) {
    if (layer_refuses()) return;
    if (!inside_map(x, y)) return;
    edit_terrain_fill(current_layer, x, y);
}

// --- settings ---

void edit_tiles_set_stamp(const tile_block* block) {
    if (block->width == 1 && block->height == 1 && tile_block_layer_count(block) == 1) {
        stamp = {};
        editor.current_tile = block->cells[0];
        return;
    }
    stamp = *block;
    stamp.layers = 1;  // the pencil's layer, whatever it was cut from
    stamp.cells.resize((size_t)block->width * (size_t)block->height);
}

const tile_block* edit_tiles_get_stamp() {
    return has_stamp() ? &stamp : nullptr;
}

bool edit_animating() {
    // The outline is drawn only while the selection tool is in hand.
    return cursor_mode == EDIT_TILES_SELECT &&
           (edit_select_has_selection() || edit_select_is_pasting() || edit_select_is_dragging());
}

void edit_describe(editor_status_bar_info* out) {
    static const char* const names[TOOL_COUNT] = {"pencil", "fill", "terrain brush", "terrain fill", "select"};
    static char terrain_words[64];  // the bar reads it within the frame
    out->tool = names[cursor_mode];
    out->layer = current_layer;
    switch (cursor_mode) {
        case EDIT_TILES_PENCIL:
            out->tile = editor.current_tile;
            out->stamp = edit_tiles_get_stamp();
            break;
        case EDIT_TILES_FILL: out->tile = editor.current_tile; break;
        case EDIT_TILES_TERRAIN:
        case EDIT_TILES_TERRAIN_FILL: {
            const terrain_set* set = edit_terrain_set();
            const uint8_t t = edit_terrain_current();
            if (t == 0 || t > set->terrain_count) break;
            snprintf(terrain_words, sizeof terrain_words, "%s: %s", names[cursor_mode], set->terrains[t].name);
            out->tool = terrain_words;
            out->tile = set->terrains[t].base;
            break;
        }
        default: break;  // the selection paints nothing
    }
}

int32_t edit_tiles_get_tool() {
    return cursor_mode;
}
int32_t edit_tiles_get_layer() {
    return current_layer;
}

void edit_tiles_set_layer(int32_t layer) {
    current_layer = layer;
    if (layer_slider) ui_slider_set_value(layer_slider, (float)layer);
}
float edit_tiles_get_cursor_size() {
    return cursor_mode_size;
}
