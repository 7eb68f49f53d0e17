// Tile picker: a window holding the tileset selector, a strip of tabs above
// it (one per tile sheet of the map, named by its file, and "Add tile
// sheet"), and the terrain section left of it, opened and closed together by
// the painting mode's "Tiles" button, which stays where it is: the picker
// opens above it. A pick becomes the editor's current tile; the selector
// outlines the current tile however it was chosen, on its sheet's tab. The
// picker is sized each frame to the editor's window: the whole sheet at the
// largest cell size that fits, scrolled only on a window too small for it at
// the smallest.
#include "tile_picker.hpp"

#include "editor_core.hpp"
#include "editor_dialogs.hpp"
#include "graphics_font.hpp"
#include "graphics_tmap.hpp"
#include "widgets/ui_style.hpp"
#include "widgets/widgets.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include <strings.h>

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
constexpr float MARGIN_PIXELS = 4;        // from the window's right edge; between picker and terrain section
constexpr float TABS_HALF_HEIGHT = 11;    // the strip of sheet tabs above the cells
constexpr float TAB_TEXT_PAD_PIXELS = 8;  // a tab's name keeps this much clear of its edges
constexpr float TAB_MIN_HALF_WIDTH = 45;  // a tab is at least 90 pixels wide where the window has room
constexpr const char* ADD_SHEET_TEXTS[] = {"Add tile sheet", "Add sheet", "+"};  // the longest that fits
constexpr const char* TERRAIN_TAB_TEXT = "terrain";  // a map without sheets paints with the terrain sheet

uint32_t picker_parent;                    // UI handle: where the windows open
uint32_t picker_window;                    // UI handle: the tileset selector's window
uint32_t selector;                         // UI handle: the tileset selector
uint32_t terrain_window;                   // UI handle: the terrain section, 0 when the set has no terrains
uint32_t tabs_window;                      // UI handle: the strip of sheet tabs
uint32_t tabs_row;                         // UI handle: its row of buttons, rebuilt when the map's sheets change
uint32_t tab_buttons[MAP_MAX_SHEETS + 1];  // UI handles: a tab per sheet (the terrain's when none), then "Add"
int32_t tab_count;                         // sheet tabs in the row
int32_t tab_index[MAP_MAX_SHEETS];         // each tab's sheet, the user data of its button
char tab_labels[MAP_MAX_SHEETS][64];       // the buttons' labels keep pointers to these
std::string tabs_built_for;                // the sheets the row was built for: their paths, one a line
float tabs_built_width = 0;                // and the strip's width then, which the names are cut to
int32_t followed_tile = -1;                // the current tile when the tab last followed it
vec2 terrain_min_half;                     // the terrain section's size as built: never smaller than that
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
        // The block lies on the sheet shown: a drag never leaves its tab.
        for (int32_t r = 0; r < rows; r++)
            for (int32_t c = 0; c < cols; c++) picked_block.cells.push_back(ui_tileset_sel_value_from(h, first, c, r));
    }
    if (on_picked) on_picked();
}

// A tab's name: the sheet's file name without ".png" (every sheet is one),
// cut at its end to what fits.
void tab_label(char* out, size_t out_size, const char* path, float width) {
    const char* slash = strrchr(path, '/');
    std::string name = slash ? slash + 1 : path;
    if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".png") == 0) name.resize(name.size() - 4);
    vec2 half;
    for (;;) {
        gfx_font_size(&half, UI_FONT, UI_TEXT_SCALE, "%s", name.c_str());
        if (2 * half.x + TAB_TEXT_PAD_PIXELS <= width || name.size() <= 3) break;
        // Whole characters only: the last one's continuation bytes, then its lead byte.
        std::string stem =
            name.size() > 2 && name.compare(name.size() - 2, 2, "..") == 0 ? name.substr(0, name.size() - 2) : name;
        while (!stem.empty() && ((unsigned char)stem.back() & 0xC0) == 0x80) stem.pop_back();
        if (!stem.empty()) stem.pop_back();
        name = stem + "..";
    }
    snprintf(out, out_size, "%s", name.c_str());
}

void show_sheet(int32_t sheet) {
    ui_tileset_sel_set_sheet(selector, sheet);
    for (int32_t i = 0; i < tab_count; i++) ui_button_set_marked(tab_buttons[i], tab_index[i] == sheet);
}

void tab_cbk(uint32_t h, void* user_data) {
    (void)h;
    show_sheet(*static_cast<const int32_t*>(user_data));
}

void add_sheet_cbk(uint32_t h, void* user_data) {
    (void)h;
    (void)user_data;
    editor_dialogs_open_add_sheet(false);
}

// The row of tabs for the map's sheets as they are now, and the strip's
// width; rebuilt only when either changed.
void build_tabs(float width) {
    const map* m = editor.map;
    std::string sheets;
    for (int32_t i = 0; m && i < m->sheet_count; i++) sheets += std::string(m->sheets[i].image) + "\n";
    if (tabs_row && sheets == tabs_built_for && width == tabs_built_width) return;
    tabs_built_for = sheets;
    tabs_built_width = width;
    if (tabs_row) ui_del_object(tabs_row);
    tabs_row = ui_layout_new();
    ui_layout_set_order(tabs_row, UI_LAYOUT_HORIZONTAL);
    tab_count = m && m->sheet_count > 0 ? m->sheet_count : 1;
    // The row cuts its width evenly, "Add" the last cell; short of room it is a "+".
    const float tab_width = width / (float)(tab_count + 1);
    const char* add_text = ADD_SHEET_TEXTS[0];
    for (const char* text : ADD_SHEET_TEXTS) {
        add_text = text;
        vec2 add_half;
        gfx_font_size(&add_half, UI_FONT, UI_TEXT_SCALE, "%s", text);
        if (2 * add_half.x + TAB_TEXT_PAD_PIXELS <= tab_width) break;  // else the next, shorter one
    }
    for (int32_t i = 0; i < tab_count; i++) {
        tab_index[i] = i;
        const char* path = m && m->sheet_count > 0 ? m->sheets[i].image : TERRAIN_TAB_TEXT;
        tab_label(tab_labels[i], sizeof tab_labels[i], path, tab_width);
        tab_buttons[i] = editor_make_button(tab_labels[i], nullptr, &tab_index[i], tab_cbk);
        ui_layout_append(tabs_row, tab_buttons[i]);
    }
    tab_buttons[tab_count] = editor_make_button(add_text, nullptr, nullptr, add_sheet_cbk);
    ui_layout_append(tabs_row, tab_buttons[tab_count]);
    ui_window_append_child(tabs_window, tabs_row);
    show_sheet(std::min(ui_tileset_sel_get_sheet(selector), tab_count - 1));
}

// The picker's size and place for the window as it is now.
void lay_out() {
    vec4 screen;
    gfx_window_rectangle(&screen);
    const float tabs_height = 2 * TABS_HALF_HEIGHT + MARGIN_PIXELS;
    const vec2 room{std::max(2 * screen.z - LEFT_RESERVED_PIXELS, 2 * UI_TILESET_BAR_HALF_WIDTH),
                    std::max(2 * screen.w - TOP_RESERVED_PIXELS - BOTTOM_RESERVED_PIXELS - tabs_height,
                             2 * UI_TILESET_BAR_HALF_WIDTH)};
    // Sized for the largest of the sheets, so the picker and its tabs stay
    // put from tab to tab; every sheet is shown at the same cell size.
    vec2 content{};
    for (float cell : CELL_SIZES) {
        ui_tileset_sel_set_cell_pixels(selector, cell);
        content = {};
        for (int32_t sheet = 0; sheet < gfx_tile_sheet_count(); sheet++) {
            vec2 one;
            ui_tileset_sel_sheet_content_half(selector, sheet, &one);
            content = {std::max(content.x, one.x), std::max(content.y, one.y)};
        }
        if (2 * content.x <= room.x && 2 * content.y <= room.y) break;  // else the smallest, scrolled
    }
    // A scrolled direction gets its bar beside the cells, not over them.
    // However narrow the sheet, the tabs keep room for their names.
    const int32_t tabs = std::max(editor.map ? editor.map->sheet_count : 0, 1) + 1;
    vec2 half{std::min(std::max(content.x, TAB_MIN_HALF_WIDTH * (float)tabs), room.x / 2),
              std::min(content.y, room.y / 2)};
    if (2 * content.y > room.y) half.x = std::min(half.x + UI_TILESET_BAR_HALF_WIDTH, room.x / 2);
    if (2 * content.x > room.x) half.y = std::min(half.y + UI_TILESET_BAR_HALF_WIDTH, room.y / 2);
    ui_window_set_size(picker_window, &half);
    const vec2 offset{-(half.x + MARGIN_PIXELS), -(half.y + BOTTOM_RESERVED_PIXELS)};
    ui_window_set_position(picker_window, UI_ANCHOR_BOTTOM_RIGHT, &offset);
    // The tabs stand on the picker, as wide as it.
    const vec2 tabs_half{half.x, TABS_HALF_HEIGHT};
    ui_window_set_size(tabs_window, &tabs_half);
    const vec2 tabs_offset{offset.x, offset.y - half.y - MARGIN_PIXELS - TABS_HALF_HEIGHT};
    ui_window_set_position(tabs_window, UI_ANCHOR_BOTTOM_RIGHT, &tabs_offset);
    build_tabs(2 * half.x);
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
    const ui_window_geometry tabs = ui_window_layout(tabs_window, &screen);
    return ui_rect_contains(&g.frame, ui_get_mouse_pos()) || ui_rect_contains(&tabs.frame, ui_get_mouse_pos());
}

}  // namespace

void tile_picker_init(uint32_t parent, terrain_picker_chosen_fn terrain_chosen, tile_picker_picked_fn picked) {
    picker_parent = parent;
    on_picked = picked;
    picker_window = editor_make_window({150, 150}, UI_ANCHOR_BOTTOM_RIGHT, {-150, -150}, false);
    tabs_window = editor_make_window({150, TABS_HALF_HEIGHT}, UI_ANCHOR_BOTTOM_RIGHT, {-150, -320}, false);
    tabs_row = 0;
    tabs_built_for.clear();
    tabs_built_width = 0;
    tab_count = 0;
    followed_tile = -1;
    selector = ui_tileset_sel_new();
    ui_tileset_sel_set_cbk(selector, nullptr, tileselect_cbk);
    ui_window_append_child(picker_window, selector);
    terrain_window = terrain_picker_new(terrain_chosen);
    if (terrain_window) terrain_min_half = static_cast<const ui_window*>(ui_data(terrain_window))->size;
}

void tile_picker_terminate() {
    if (ui_get_parent(picker_window) == 0) ui_del_object(picker_window);
    if (ui_get_parent(tabs_window) == 0) ui_del_object(tabs_window);
    if (terrain_window && ui_get_parent(terrain_window) == 0) ui_del_object(terrain_window);
    picker_window = tabs_window = tabs_row = terrain_window = selector = 0;
}

bool tile_picker_is_open() {
    return picker_window && ui_get_parent(picker_window) != 0;
}

void tile_picker_toggle() {
    if (!tile_picker_is_open()) {
        lay_out();
        ui_child_append(picker_parent, picker_window);
        ui_child_append(picker_parent, tabs_window);
        if (terrain_window) ui_child_append(picker_parent, terrain_window);
    } else {
        ui_deparent(picker_window);
        ui_deparent(tabs_window);
        if (terrain_window) ui_deparent(terrain_window);
    }
}

void tile_picker_update(const tile_block* stamp) {
    if (!tile_picker_is_open()) return;
    lay_out();
    if (ui_tileset_sel_dragging(selector)) return;  // the drag's rectangle shows as it grows
    // A tile chosen elsewhere (Alt+click on the map, undo) brings its sheet's
    // tab to the front once; a tab the user picks then stays.
    if (editor.current_tile != followed_tile) {
        followed_tile = editor.current_tile;
        const int32_t sheet = map_sheet_of_value(editor.map, map_tile_id(editor.current_tile));
        if (sheet >= 0 && map_tile_id(editor.current_tile) > 0) show_sheet(sheet);
    }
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

bool tile_picker_tab_centre(int32_t tab, vec2* at) {
    if (!tile_picker_is_open() || tab < 0 || tab > tab_count) return false;
    vec4 screen;
    gfx_window_rectangle(&screen);
    const ui_window_geometry g = ui_window_layout(tabs_window, &screen);
    // The layout cuts its row evenly, "Add" the last cell.
    const float cell = 2 * g.content.z / (float)(tab_count + 1);
    *at = {g.content.x - g.content.z + ((float)tab + 0.5f) * cell, g.content.y};
    return true;
}

int32_t tile_picker_sheet_shown() {
    return ui_tileset_sel_get_sheet(selector);
}

int32_t tile_picker_first_tile() {
    const map* m = editor.map;
    // A map's own sheet: its first tile the renderer can draw.
    if (m && m->sheet_count > 0 && !gfx_tile_sheets_are_terrain()) {
        for (int32_t i = 0; i < gfx_tile_sheet_count(); i++)
            if (!gfx_tile_sheet_get(i)->missing && gfx_tile_sheet_get(i)->count > 0)
                return gfx_tile_sheet_get(i)->first;
        return m->sheets[0].first;
    }
    int rows = 0, cols = 0;
    gfx_sprite_count_rows_cols(SPRITE_TERRAIN, &rows, &cols);
    for (int32_t value = 1; value <= rows * cols; value++)
        if (gfx_tile_has_picture(SPRITE_TERRAIN, value)) return value;
    return 1;  // nothing known of the sheet's texels: its first cell
}
