// The picker's terrain section: buttons top to bottom in the set's order,
// under a "Terrains" title, left of the tile picker so both show at once.
#include "terrain_picker.hpp"

#include "edit_terrain.hpp"
#include "editor_core.hpp"
#include "widgets/widgets.hpp"

#include <algorithm>
#include <cstring>

namespace {

constexpr float WINDOW_HALF_WIDTH = 50;
// As tall as the tile picker it stands beside at the bottom-right corner, and
// taller upwards when a set has more terrains than fit in that (its own
// sheet's, from Tiled), so every terrain keeps a button.
constexpr float PICKER_WIDTH = 300, PICKER_HALF_HEIGHT = 150;
constexpr float ROW_HALF_HEIGHT = 20;

uint32_t window = 0, column = 0;    // UI handles
uint32_t buttons[TERRAIN_MAX + 1];  // UI handles, by terrain number (0 unused)
uint32_t built_for = 0;             // the set's generation the buttons show
terrain_picker_chosen_fn on_chosen = nullptr;

void button_cbk(uint32_t h, void* user_data) {
    (void)h;
    edit_terrain_choose((uint8_t)(static_cast<uint32_t*>(user_data) - buttons));
    terrain_picker_mark();
    if (on_chosen) on_chosen();
}

// The column for the set in use, replacing the one before; the window takes
// the height it needs.
void build_column() {
    if (column) ui_del_object(column);
    column = 0;
    memset(buttons, 0, sizeof buttons);
    const terrain_set* set = edit_terrain_set();
    built_for = edit_terrain_generation();
    const float half_height = std::max(PICKER_HALF_HEIGHT, ROW_HALF_HEIGHT * (float)(set->terrain_count + 1));
    const vec2 size{WINDOW_HALF_WIDTH, half_height}, offset{-PICKER_WIDTH - WINDOW_HALF_WIDTH, -half_height};
    ui_window_set_size(window, &size);
    ui_window_set_position(window, UI_ANCHOR_BOTTOM_RIGHT, &offset);
    if (set->terrain_count == 0) return;
    column = ui_layout_new();
    ui_layout_set_order(column, UI_LAYOUT_VERTICAL);
    ui_layout_set_fixed_size(column, ROW_HALF_HEIGHT);
    ui_layout_append(column, editor_make_label("Terrains", nullptr, UI_ALIGN_CENTER));
    for (int32_t t = 1; t <= set->terrain_count; t++) {
        buttons[t] = editor_make_button(set->terrains[t].name, nullptr, &buttons[t], button_cbk);
        ui_layout_append(column, buttons[t]);
    }
    ui_window_append_child(window, column);
    terrain_picker_mark();
}

}  // namespace

uint32_t terrain_picker_new(terrain_picker_chosen_fn chosen) {
    on_chosen = chosen;
    column = 0;
    window = editor_make_window({WINDOW_HALF_WIDTH, PICKER_HALF_HEIGHT}, UI_ANCHOR_BOTTOM_RIGHT,
                                {-PICKER_WIDTH - WINDOW_HALF_WIDTH, -PICKER_HALF_HEIGHT}, false);
    build_column();
    return window;
}

void terrain_picker_follow() {
    if (window && edit_terrain_generation() != built_for) build_column();
}

void terrain_picker_mark() {
    const int32_t count = edit_terrain_set()->terrain_count;
    for (int32_t t = 1; t <= count; t++)
        if (buttons[t]) ui_button_set_marked(buttons[t], t == edit_terrain_current());
}
