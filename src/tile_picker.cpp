// Tile picker: a window holding the tileset selector, and the terrain section
// beside it, opened and closed together by the painting mode's "Tiles"
// button. A pick becomes the editor's current tile. The buttons' window moves
// above the picker while it is open.
#include "tile_picker.hpp"

#include "editor_core.hpp"
#include "widgets/widgets.hpp"

namespace {

// The buttons' window: "Layers" left of "Tiles", bottom right.
constexpr float BUTTONS_HALF_WIDTH = 60;

uint32_t picker_parent;   // UI handle: where the windows open
uint32_t picker_window;   // UI handle: the tileset selector's window
uint32_t terrain_window;  // UI handle: the terrain section, 0 when the set has no terrains
uint32_t picker_buttons;  // UI handle: the window with the "Tiles" button
tile_picker_picked_fn on_picked = nullptr;

void tileselect_cbk(uint32_t h, void* user_data) {
    (void)user_data;
    editor.current_tile = ui_tileset_sel_get_selected(h);
    if (on_picked) on_picked();
}

}  // namespace

void tile_picker_init(uint32_t parent, uint32_t buttons_window, terrain_picker_chosen_fn terrain_chosen,
                      tile_picker_picked_fn picked) {
    on_picked = picked;
    picker_parent = parent;
    picker_buttons = buttons_window;
    picker_window = editor_make_window({150, 150}, UI_ANCHOR_BOTTOM_RIGHT, {-150, -150}, false);
    uint32_t selector = ui_tileset_sel_new();
    ui_tileset_sel_set_cbk(selector, nullptr, tileselect_cbk);
    ui_window_append_child(picker_window, selector);
    terrain_window = terrain_picker_new(terrain_chosen);
}

void tile_picker_terminate() {
    if (ui_get_parent(picker_window) == 0) ui_del_object(picker_window);
    if (terrain_window && ui_get_parent(terrain_window) == 0) ui_del_object(terrain_window);
    picker_window = terrain_window = 0;
}

bool tile_picker_is_open() {
    return picker_window && ui_get_parent(picker_window) != 0;
}

void tile_picker_toggle() {
    if (!tile_picker_is_open()) {
        ui_child_append(picker_parent, picker_window);
        if (terrain_window) ui_child_append(picker_parent, terrain_window);
        const vec2 offset{-BUTTONS_HALF_WIDTH, -310};  // just above the picker
        ui_window_set_position(picker_buttons, UI_ANCHOR_BOTTOM_RIGHT, &offset);
    } else {
        ui_deparent(picker_window);
        if (terrain_window) ui_deparent(terrain_window);
        const vec2 offset{-BUTTONS_HALF_WIDTH, -10};
        ui_window_set_position(picker_buttons, UI_ANCHOR_BOTTOM_RIGHT, &offset);
    }
}
