// Tile picker: a window holding the tileset selector, and the terrain section
// left of it, opened and closed together by the painting mode's "Tiles"
// button, which stays where it is: the picker opens above it. A pick becomes
// the editor's current tile; the selector outlines the current tile however
// it was chosen. The picker is sized each frame to the editor's window: the
// whole sheet at the largest cell size that fits, scrolled only on a window
// too small for it at the smallest.
#include "tile_picker.hpp"

#include "editor_core.hpp"
#include "graphics_tmap.hpp"
#include "widgets/widgets.hpp"

#include <algorithm>

namespace {

// Cell sizes tried, largest first: whole multiples of the sheet's 16 texels
// keep tiles crisp; 24 is the step between so an 800 x 600 window shows the
// whole sheet at a size still easy to hit.
constexpr float CELL_SIZES[] = {32, 24, 16};
// Window pixels kept free around the picker: the main menu above (top
// right, 80 pixels) and the "Layers"/"Tiles" buttons below (20 pixels), and
// on the left room for the terrain section and the map.
constexpr float TOP_RESERVED_PIXELS = 90;
constexpr float BOTTOM_RESERVED_PIXELS = 24;
constexpr float LEFT_RESERVED_PIXELS = 320;
constexpr float MARGIN_PIXELS = 4;  // from the window's right edge; between picker and terrain section
constexpr int32_t SHEET_COLUMNS = 16;  // a row of the terrain sheet: value v + 16 is the tile below v

uint32_t picker_parent;   // UI handle: where the windows open
uint32_t picker_window;   // UI handle: the tileset selector's window
uint32_t selector;        // UI handle: the tileset selector
uint32_t terrain_window;  // UI handle: the terrain section, 0 when the set has no terrains
vec2 terrain_min_half;    // the terrain section's size as built: never smaller than that
tile_picker_picked_fn on_picked = nullptr;

// The block the last pick made: the dragged rectangle's tiles, row by row (a
// cell without a picture is 0, which leaves the map's cell as it is); empty
// after a pick of one tile.
tile_block picked_block;

void tileselect_cbk(uint32_t h, void* user_data) {
    (void)user_data;
    const int32_t first = ui_tileset_sel_get_selected(h);
    editor.current_tile = first;
    int32_t cols = 1, rows = 1;
    ui_tileset_sel_get_span(h, &cols, &rows);
    picked_block = {};
    if (cols > 1 || rows > 1) {
        picked_block.width = cols;
        picked_block.height = rows;
        picked_block.layers = 1;
        for (int32_t r = 0; r < rows; r++)
            for (int32_t c = 0; c < cols; c++) {
                const int32_t value = first + r * SHEET_COLUMNS + c;
                picked_block.cells.push_back(gfx_tile_has_picture(SPRITE_TERRAIN, value) ? value : 0);
            }
    }
    if (on_picked) on_picked();
}

// The picker's size and place for the window as it is now.
void lay_out() {
    vec4 screen;
    gfx_window_rectangle(&screen);
    const vec2 room{
        std::max(2 * screen.z - LEFT_RESERVED_PIXELS, 2 * UI_TILESET_BAR_HALF_WIDTH),
        std::max(2 * screen.w - TOP_RESERVED_PIXELS - BOTTOM_RESERVED_PIXELS, 2 * UI_TILESET_BAR_HALF_WIDTH)};
    vec2 content{};
    for (float cell : CELL_SIZES) {
        ui_tileset_sel_set_cell_pixels(selector, cell);
        ui_tileset_sel_content_half(selector, &content);
        if (2 * content.x <= room.x && 2 * content.y <= room.y) break;  // else the smallest, scrolled
    }
    // A scrolled direction gets its bar beside the cells, not over them.
    vec2 half{std::min(content.x, room.x / 2), std::min(content.y, room.y / 2)};
    if (2 * content.y > room.y) half.x = std::min(half.x + UI_TILESET_BAR_HALF_WIDTH, room.x / 2);
    if (2 * content.x > room.x) half.y = std::min(half.y + UI_TILESET_BAR_HALF_WIDTH, room.y / 2);
    ui_window_set_size(picker_window, &half);
    const vec2 offset{-(half.x + MARGIN_PIXELS), -(half.y + BOTTOM_RESERVED_PIXELS)};
    ui_window_set_position(picker_window, UI_ANCHOR_BOTTOM_RIGHT, &offset);
    if (!terrain_window) return;
    // The terrain section stands left of the picker, as tall as it or taller.
    const vec2 terrain_half{terrain_min_half.x, std::max(terrain_min_half.y, half.y)};
    ui_window_set_size(terrain_window, &terrain_half);
    const vec2 terrain_offset{offset.x - half.x - MARGIN_PIXELS - terrain_half.x,
                              -(terrain_half.y + BOTTOM_RESERVED_PIXELS)};
    ui_window_set_position(terrain_window, UI_ANCHOR_BOTTOM_RIGHT, &terrain_offset);
}

bool pointer_over_picker() {
    // Open, and in the tree: in the other mode the parent itself is detached.
    if (!tile_picker_is_open() || ui_get_parent(picker_parent) == 0) return false;
    vec4 screen;
    gfx_window_rectangle(&screen);
    const ui_window_geometry g = ui_window_layout(picker_window, &screen);
    return ui_rect_contains(&g.frame, ui_get_mouse_pos());
}

}  // namespace

void tile_picker_init(uint32_t parent, terrain_picker_chosen_fn terrain_chosen, tile_picker_picked_fn picked) {
    picker_parent = parent;
    on_picked = picked;
    picker_window = editor_make_window({150, 150}, UI_ANCHOR_BOTTOM_RIGHT, {-150, -150}, false);
    selector = ui_tileset_sel_new();
    ui_tileset_sel_set_cbk(selector, nullptr, tileselect_cbk);
    ui_window_append_child(picker_window, selector);
    terrain_window = terrain_picker_new(terrain_chosen);
    if (terrain_window) terrain_min_half = static_cast<const ui_window*>(ui_data(terrain_window))->size;
}

void tile_picker_terminate() {
    if (ui_get_parent(picker_window) == 0) ui_del_object(picker_window);
    if (terrain_window && ui_get_parent(terrain_window) == 0) ui_del_object(terrain_window);
    picker_window = terrain_window = selector = 0;
}

bool tile_picker_is_open() {
    return picker_window && ui_get_parent(picker_window) != 0;
}

void tile_picker_toggle() {
    if (!tile_picker_is_open()) {
        lay_out();
        ui_child_append(picker_parent, picker_window);
        if (terrain_window) ui_child_append(picker_parent, terrain_window);
    } else {
        ui_deparent(picker_window);
        if (terrain_window) ui_deparent(terrain_window);
    }
}

void tile_picker_update(const tile_block* stamp) {
    if (!tile_picker_is_open()) return;
    lay_out();
    if (ui_tileset_sel_dragging(selector)) return;  // the drag's rectangle shows as it grows
    // The outline follows the tile however it was chosen (Alt+click on the
    // map too), or the block while the pencil carries the one picked here.
    const bool block = stamp && picked_block.width > 0 && stamp->width == picked_block.width &&
                       stamp->height == picked_block.height &&
                       map_tile_id(editor.current_tile) == picked_block.cells[0];
    ui_tileset_sel_set_selected(selector, map_tile_id(editor.current_tile));
    if (block)
        ui_tileset_sel_set_span(selector, picked_block.width, picked_block.height);
    else
        ui_tileset_sel_set_span(selector, 1, 1);
}

const tile_block* tile_picker_block() {
    return picked_block.width > 0 ? &picked_block : nullptr;
}

bool tile_picker_wheel(const SDL_Event* event) {
    if (!pointer_over_picker()) return false;
    // Shift turns the wheel sideways, as over the map.
    float dx = -(float)event->wheel.x, dy = -(float)event->wheel.y;
    if (SDL_GetModState() & KMOD_SHIFT) std::swap(dx, dy);
    const float step = static_cast<const ui_tileset_sel*>(ui_data(selector))->cell;
    ui_tileset_sel_scroll_by(selector, dx * step, dy * step);
    return true;  // over the picker the wheel never reaches the map below
}

bool tile_picker_cell_centre(int32_t value, vec2* at) {
    if (!tile_picker_is_open()) return false;
    vec4 screen;
    gfx_window_rectangle(&screen);
    const ui_window_geometry g = ui_window_layout(picker_window, &screen);
    return ui_tileset_sel_cell_centre(selector, &g.content, value, at);
}

int32_t tile_picker_first_tile() {
    int rows = 0, cols = 0;
    gfx_sprite_count_rows_cols(SPRITE_TERRAIN, &rows, &cols);
    for (int32_t value = 1; value <= rows * cols; value++)
        if (gfx_tile_has_picture(SPRITE_TERRAIN, value)) return value;
    return 1;  // nothing known of the sheet's texels: its first cell
}
