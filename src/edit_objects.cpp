// Objects mode: editor.map's objects, placed with a left click (a second
// player start moves the one there is), dragged with the left button, removed
// with the middle button or Delete. Every place, move and removal goes
// through the history as one step. The palette is the tool bar's selector,
// one entry per kind with its sprite and name; the "gen" panel sets the tile
// layer the characters stand on.
#include "edit_objects.hpp"

#include "editor_layers.hpp"
#include "editor_view.hpp"
#include "graphics.hpp"
#include "tile_map_editor.hpp"
#include "ui.hpp"
#include "widgets/ui_style.hpp"
#include "widgets/widgets.hpp"

#include <cmath>
#include <cstdio>

namespace {

constexpr float PANEL_ROW_HALF_HEIGHT = 20;
constexpr vec4 CLEAR = {0, 0, 0, 0};
constexpr vec4 WHITE = {1, 1, 1, 1};
constexpr float PALETTE_GAP_PIXELS = 4;
// The tool bar is widened while this mode is current: at the other modes'
// width the names were cut to "Pla" and "Du". A layout's cells are even, so
// each entry is a pair (checkbox and sprite) beside its name, and the name's
// half of an entry holds "Player start" whole.
constexpr float PALETTE_HALF_WIDTH = 290;

// The palette's entries, in MAP_OBJECT_* order.
const char* const KIND_LABELS[MAP_OBJECT_KINDS] = {"Player start", "Dummy"};

int32_t current_kind = MAP_OBJECT_PLAYER;
editor_pointer mouse_state = EDITOR_POINTER_IDLE;
int32_t dragged = -1;                  // object being dragged, -1 when none
vec2 drag_offset = {0, 0};             // object centre minus the pointer at the press
int32_t pointer_x = 0, pointer_y = 0;  // last pointer pixel seen, for Delete
editor_view_input view_input = {};
uint32_t general_root;                       // UI handle: parentless container
uint32_t palette_ui;                         // UI handle: the palette's row
uint32_t kind_checkboxes[MAP_OBJECT_KINDS];  // UI handles
uint32_t layer_slider;                       // UI handle
uint32_t top_checkbox;                       // UI handle: "Over all: "
vec2 bar_size = {0, 0};                      // the tool bar's half size before this mode widened it
ui_position bar_position = {};               // and its place
bool showing = false;                        // the panel is being set from the map: its callbacks change nothing

// The layer control shows the map's own value whenever the mode is entered
// or the map changed under it (undo, Load). Over all leaves the slider where
// it was, so unticking it goes back to the layer last chosen.
void show_layer() {
    const bool top = editor.map->objects_layer == MAP_OBJECTS_LAYER_TOP;
    showing = true;
    ui_checkbox_set_toggled(top_checkbox, top);
    if (!top) ui_slider_set_value(layer_slider, (float)editor.map->objects_layer);
    showing = false;
}

void place_at(int32_t px, int32_t py) {
    const vec2 p = editor_view_world_of(px, py);
    if (current_kind == MAP_OBJECT_PLAYER) {
        const int32_t start = map_player_start(editor.map);
        if (start >= 0) {
            editor_move_object(start, p);
            return;
        }
    }
    if (!editor_add_object(current_kind, p))
        editor_status("A map holds at most %d objects; remove one to place another", MAP_MAX_OBJECTS);
}

void remove_at(int32_t px, int32_t py) {
    const int32_t index = edit_objects_at(editor.map, editor_view_world_of(px, py));
    if (index >= 0) editor_remove_object(index);
}

// --- callbacks ---

// The chosen entry's checkbox is on and its whole entry lit.
void mark_kind() {
    for (int32_t kind = 0; kind < MAP_OBJECT_KINDS; kind++) {
        ui_checkbox_set_toggled(kind_checkboxes[kind], kind == current_kind);
        const uint32_t entry = ui_get_parent(ui_get_parent(kind_checkboxes[kind]));
        if (entry) ui_layout_set_background(entry, kind == current_kind ? &UI_COLOR_MARKED : &CLEAR);
    }
}

void kind_cbk(uint32_t h, void* user_data) {
    (void)h;
    current_kind = (int32_t)(static_cast<uint32_t*>(user_data) - kind_checkboxes);
    mark_kind();
}

void layer_cbk(uint32_t h, void* user_data) {
    (void)user_data;
    if (showing) return;
    editor_set_objects_layer((int32_t)ui_slider_get_value(h));
    ui_checkbox_set_toggled(top_checkbox, false);
}

// A checkbox leaves its mark to its owner: a click flips it here.
void top_cbk(uint32_t h, void* user_data) {
    (void)user_data;
    if (showing) return;
    const bool top = !ui_checkbox_get_toggled(h);
    ui_checkbox_set_toggled(h, top);
    editor_set_objects_layer(top ? MAP_OBJECTS_LAYER_TOP : (int32_t)ui_slider_get_value(layer_slider));
}

// One checkbox, the kind's sprite and its name per entry, each in a group of
// its own (mark_kind lights the chosen group).
uint32_t build_palette() {
    uint32_t row = ui_layout_new();
    ui_layout_set_order(row, UI_LAYOUT_HORIZONTAL);
    ui_layout_set_border(row, 2, 2, 2, 2);
    for (int32_t kind = 0; kind < MAP_OBJECT_KINDS; kind++) {
        uint32_t group = ui_layout_new();
        ui_layout_set_order(group, UI_LAYOUT_HORIZONTAL);
        ui_layout_set_border(group, PALETTE_GAP_PIXELS, PALETTE_GAP_PIXELS, 2, 2);
        ui_layout_set_background(group, kind == current_kind ? &UI_COLOR_MARKED : &CLEAR);
        uint32_t pair = ui_layout_new();
        ui_layout_set_order(pair, UI_LAYOUT_HORIZONTAL);
        kind_checkboxes[kind] = ui_checkbox_new();
        ui_checkbox_set_toggled(kind_checkboxes[kind], kind == current_kind);
        ui_checkbox_set_callback(kind_checkboxes[kind], &kind_checkboxes[kind], kind_cbk);
        ui_layout_append(pair, kind_checkboxes[kind]);
        uint32_t image = ui_image_new();
        const sprite icon = editor_object_sprite(kind);
        ui_image_set_stamp(image, &icon);
        ui_image_set_keep_aspect(image, true);
        ui_layout_append(pair, image);
        ui_layout_append(group, pair);
        ui_layout_append(group, editor_make_label(KIND_LABELS[kind], &WHITE, UI_ALIGN_LEFT));
        ui_layout_append(row, group);
    }
    return row;
}

}  // namespace

// --- mode handlers ---

void objects_init() {
    general_root = ui_new_object(0, UI_ROOT);
    uint32_t general_layout = ui_layout_new();
    ui_layout_set_order(general_layout, UI_LAYOUT_VERTICAL);
    ui_layout_set_fixed_size(general_layout, PANEL_ROW_HALF_HEIGHT);
    layer_slider = editor_make_slider(0, (float)(MAP_LAYERS - 1), MAP_LAYERS - 1, 0, layer_cbk);
    ui_layout_append(general_layout, editor_make_labelled_row("On layer: ", layer_slider));
    top_checkbox = ui_checkbox_new();
    ui_checkbox_set_callback(top_checkbox, nullptr, top_cbk);
    ui_layout_append(general_layout, editor_make_labelled_row("Over all: ", top_checkbox));
    ui_child_append(general_root, general_layout);
    palette_ui = build_palette();
}

void objects_terminate() {
    ui_del_object(general_root);
    ui_del_object(palette_ui);
    mouse_state = EDITOR_POINTER_IDLE;
    dragged = -1;
}

void objects_enter() {
    show_layer();
    auto* bar = static_cast<ui_window*>(ui_data(editor.cursor_window));
    bar_size = bar->size;
    bar_position = bar->position;
    const vec2 wide{PALETTE_HALF_WIDTH, bar_size.y};
    const vec2 offset{bar_position.x + PALETTE_HALF_WIDTH - bar_size.x, bar_position.y};
    ui_window_set_size(editor.cursor_window, &wide);
    ui_window_set_position(editor.cursor_window, bar_position.anchor, &offset);
    ui_window_append_child(editor.general_window, general_root);
    ui_window_append_child(editor.cursor_window, palette_ui);
}

void objects_exit() {
    ui_deparent(general_root);
    ui_deparent(palette_ui);
    const vec2 offset{bar_position.x, bar_position.y};
    ui_window_set_size(editor.cursor_window, &bar_size);
    ui_window_set_position(editor.cursor_window, bar_position.anchor, &offset);
}

void objects_render() {
    // The map can change under the mode (undo, Load): the panel follows it.
    const bool top = editor.map->objects_layer == MAP_OBJECTS_LAYER_TOP;
    if (ui_checkbox_get_toggled(top_checkbox) != top ||
        (!top && (int32_t)ui_slider_get_value(layer_slider) != editor.map->objects_layer))
        show_layer();
    gfx_draw_begin(nullptr);
    editor_view_draw_layers(editor.map, MAP_LAYERS - 1, 1.0f, editor_layers_shown(editor.map));
    editor_view_draw_grid(editor.map);
    gfx_draw_end();
    editor_view_draw_objects(editor.map, 1.0f);
}

void objects_keyboard(SDL_Event* event) {
    editor_view_keyboard(&view_input, event);
    // Over a window the pointer is over no object (the last position seen on the map is stale).
    if (event->type == SDL_KEYDOWN && event->key.keysym.sym == SDLK_DELETE && mouse_state == EDITOR_POINTER_IDLE &&
        !ui_is_active())
        remove_at(pointer_x, pointer_y);
}

void objects_wheel(SDL_Event* event) {
    editor_view_wheel(&view_input, event);
}

// A press on an object takes it up (the drag is one step, opened here and
// closed at the release); a press elsewhere places the chosen kind.
void objects_mouse_button(SDL_Event* event) {
    const int32_t px = event->button.x, py = event->button.y;
    pointer_x = px;
    pointer_y = py;
    if (event->type != SDL_MOUSEBUTTONDOWN) {
        if (mouse_state == EDITOR_POINTER_TOOL) objects_cancel();
        mouse_state = EDITOR_POINTER_IDLE;
        return;
    }
    if (mouse_state != EDITOR_POINTER_IDLE) return;
    switch (event->button.button) {
        case SDL_BUTTON_LEFT: {
            const vec2 p = editor_view_world_of(px, py);
            const int32_t index = edit_objects_at(editor.map, p);
            if (index >= 0) {
                dragged = index;
                drag_offset = {editor.map->objects[index].pos.x - p.x, editor.map->objects[index].pos.y - p.y};
                editor_edit_begin();
                mouse_state = EDITOR_POINTER_TOOL;
            } else {
                place_at(px, py);
            }
            break;
        }
        case SDL_BUTTON_RIGHT:
            mouse_state = EDITOR_POINTER_PAN;
            editor_view_pan_begin(&view_input, px, py);
            break;
        case SDL_BUTTON_MIDDLE: remove_at(px, py); break;
        default: break;
    }
}

// The object stays where the drag has brought it: moving it is what the user
// was doing, and undo takes it back in one step.
void objects_cancel() {
    if (dragged >= 0) editor_edit_end();
    dragged = -1;
    mouse_state = EDITOR_POINTER_IDLE;
}

void objects_mouse_motion(SDL_Event* event) {
    const int32_t px = event->motion.x, py = event->motion.y;
    pointer_x = px;
    pointer_y = py;
    if (mouse_state == EDITOR_POINTER_TOOL && dragged >= 0 && dragged < editor.map->object_count) {
        const vec2 p = editor_view_world_of(px, py);
        const vec2 to{p.x + drag_offset.x, p.y + drag_offset.y};
        if (map_object_pos_ok(to)) editor_move_object(dragged, to);
    } else if (mouse_state == EDITOR_POINTER_PAN) {
        editor_view_pan_move(&view_input, px, py);
    }
}

// --- settings and queries ---

void objects_describe(editor_status_bar_info* out) {
    out->tool = current_kind == MAP_OBJECT_PLAYER ? "place player start" : "place dummy";
}

int32_t edit_objects_get_kind() {
    return current_kind;
}

void edit_objects_set_kind(int32_t kind) {
    if (kind < 0 || kind >= MAP_OBJECT_KINDS) return;
    current_kind = kind;
    mark_kind();
}

// Newest first: the object drawn last is the one seen on top.
int32_t edit_objects_at(const map* m, vec2 world) {
    for (int32_t i = m->object_count; i-- > 0;) {
        const vec2 c = m->objects[i].pos;
        if (std::fabs(world.x - c.x) <= EDITOR_OBJECT_HALF_SIZE && std::fabs(world.y - c.y) <= EDITOR_OBJECT_HALF_SIZE)
            return i;
    }
    return -1;
}
