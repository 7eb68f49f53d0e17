// Layers window: rows built once and filled each frame from the map and the
// current layer, so the slider, undo and a loaded map show at once. Relies on
// the editor for the map and its undoable changes, and on the widgets.
#include "editor_layers.hpp"

#include "editor_core.hpp"
#include "widgets/ui_style.hpp"
#include "widgets/widgets.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The window's content: a top row (the add button and the solo hint), then
// the layer rows, the scroll bar at the right. Pixels of the 300-pixel-wide
// content; every piece sits in an undecorated window of its own at an offset
// from the top-left corner of its row, since a layout cuts equal cells.
constexpr float CONTENT_HALF_WIDTH = 150;
constexpr float ROW_HALF_HEIGHT = 11;  // 22-pixel rows: the UI text with a little room
constexpr float ROW_GAP_PIXELS = 1;    // between a row's pieces, where the row's highlight shows
constexpr float BAR_HALF_WIDTH = 5;
constexpr float LIST_HALF_WIDTH = CONTENT_HALF_WIDTH - 2 * BAR_HALF_WIDTH - 2;
constexpr float LIST_HALF_HEIGHT = EDITOR_LAYERS_ROWS * ROW_HALF_HEIGHT;
constexpr float CONTENT_HALF_HEIGHT = LIST_HALF_HEIGHT + ROW_HALF_HEIGHT;
// Left edge and half width of each piece of a row.
constexpr float NUMBER_LEFT = 0, NUMBER_HALF = 17;
constexpr float NAME_LEFT = 36, NAME_HALF = 92;
constexpr float EYE_LEFT = 222, EYE_HALF = 15;
constexpr float LOCK_LEFT = 254, LOCK_HALF = 15;
// Top-left of the window's content on an 800 x 600 window: under the mode
// selector and read-out, clear of the tool bar's panels and of the picker.
constexpr vec2 WINDOW_CENTRE{CONTENT_HALF_WIDTH + 6, 130 + CONTENT_HALF_HEIGHT};

constexpr vec4 CLEAR{0, 0, 0, 0};
constexpr vec4 WHITE{1, 1, 1, 1};
constexpr vec4 YELLOW{1, 1, 0, 1};
constexpr vec4 HIDDEN_GREY{0.75f, 0.75f, 0.75f, 1};  // the number of a layer not drawn

// UI sheet cells of the row icons (tools/gen_textures.py).
constexpr int32_t ICON_ROW = 6;
constexpr int32_t ICON_EYE_OPEN = 0, ICON_EYE_SHUT = 1, ICON_LOCK_OPEN = 2, ICON_LOCK_SHUT = 3;

struct layer_row {
    uint32_t container;      // UI handle: one-cell layout, backed in the highlight on the current layer
    uint32_t number_button;  // UI handle: the layer's number; a click makes the layer current
    uint32_t number_label;   // UI handle
    uint32_t name_field;     // UI handle: the name, edited in place
    uint32_t eye_button;     // UI handle: shown or hidden; with Alt, solo
    uint32_t eye_image;      // UI handle
    uint32_t lock_button;    // UI handle
    uint32_t lock_image;     // UI handle
    int32_t layer;           // the layer shown, -1 while the row is empty
    bool attached;           // the container is in the list
    char number_text[8];     // the number label's text
};

bool window_open = false;  // kept across starts of the editor, as the mode's settings are
uint32_t layers_window;    // UI handle: the decorated window, 0 before init
uint32_t list_layout;      // UI handle: the rows' column
uint32_t scroll_window;    // UI handle: holds the scroll bar; attached only when rows are hidden
uint32_t scroll_slider;    // UI handle
uint32_t window_parent;    // UI handle the open window goes under; 0 while the mode is not current
bool scroll_attached;
layer_row rows[EDITOR_LAYERS_ROWS];

int32_t scroll = 0;             // listed rows above the first shown
int32_t solo = -1;              // the layer shown alone
uint64_t added = 0;             // empty layers the add button listed, for this map
uint64_t has_tiles = 0;         // bit per layer holding a tile, as last asked
uint64_t stale = ~0ull;         // layers whose bit in has_tiles must be asked again
const map* seen_map = nullptr;  // the map the settings above belong to
int32_t picked = -1;            // layer chosen in the window since the last update
int32_t last_current = 0;       // the current layer at the last update
uint32_t editing_field = 0;     // UI handle of the name field being typed in, 0 none
int32_t editing_layer = -1;     // the layer whose name it holds

// A solo, the added layers and the scroll belong to one map: another map (New,
// Load, undo of either) starts without them. The editor makes the new map
// before it frees the old, so another map never has the last one's address.
void follow_map() {
    if (editor.map == seen_map) return;
    seen_map = editor.map;
    solo = -1;
    added = 0;
    scroll = 0;
    stale = ~0ull;
}

void refresh_tiles() {
    if (!editor.map) return;
    stale |= editor_take_touched_layers();
    if (!stale) return;
    for (int32_t layer = 0; layer < MAP_LAYERS; layer++) {
        const uint64_t bit = 1ull << layer;
        if (!(stale & bit)) continue;
        if (map_layer_has_tiles(editor.map, layer))
            has_tiles |= bit;
        else
            has_tiles &= ~bit;
    }
    stale = 0;
}

bool is_listed(int32_t layer, int32_t current) {
    return layer == current || (has_tiles >> layer & 1) || (added >> layer & 1) ||
           !map_layer_is_default(editor.map, layer);
}

int32_t listed_layers(int32_t current, int32_t* out) {
    follow_map();
    refresh_tiles();
    int32_t count = 0;
    for (int32_t layer = MAP_LAYERS - 1; layer >= 0; layer--)
        if (is_listed(layer, current)) out[count++] = layer;
    return count;
}

void set_layer_record(int32_t layer, const map_layer& value) {
    editor_set_layer(layer, &value);
}

std::string field_text(uint32_t field) {
    strview text;
    ui_text_input_get_str(&text, field);
    return std::string(reinterpret_cast<const char*>(text.begin), (size_t)(text.end - text.begin));
}

// The field shows the name with the caret at its end, where typing goes on.
void set_field_text(uint32_t field, const char* text) {
    if (field_text(field) == text) return;
    ui_text_input_clear(field);
    auto* input = static_cast<ui_text_input*>(ui_data(field));
    const size_t length = strlen(text);
    arrbuf_insert(&input->text, length, text);
    input->cursor = (int32_t)length;
}

// The dialogs' rule (any character the font draws) and the record's length:
// a field holding 32 characters takes no more.
int32_t name_filter(int32_t code_point) {
    if (!ui_text_filter_drawable(code_point)) return 0;
    const uint32_t active = ui_get_text_active();
    if (!active) return 1;
    strview text;
    ui_text_input_get_str(&text, active);
    int32_t chars = 0;
    for (const uint8_t* p = text.begin; p < text.end; p++) chars += (*p & 0xC0) != 0x80;
    return chars < MAP_LAYER_NAME_CHARS;
}

// A name typed is kept when its field loses the keyboard (a click elsewhere,
// Return); a field that gains it makes its layer current, as a click on the
// row's number does.
void follow_focus() {
    const uint32_t active = ui_get_text_active();
    if (editing_field && active != editing_field) {
        const std::string text = field_text(editing_field);
        editing_field = 0;
        if (editor.map && editing_layer >= 0) editor_layers_rename(editing_layer, text.c_str());
        editing_layer = -1;
    }
    if (editing_field || !active) return;
    for (const layer_row& row : rows)
        if (row.name_field == active && row.layer >= 0) {
            editing_field = active;
            editing_layer = row.layer;
            picked = row.layer;
        }
}

// --- callbacks ---

void number_cbk(uint32_t h, void* user_data) {
    (void)h;
    const auto* row = static_cast<const layer_row*>(user_data);
    if (row->layer >= 0) picked = row->layer;
}

void eye_cbk(uint32_t h, void* user_data) {
    (void)h;
    const auto* row = static_cast<const layer_row*>(user_data);
    if (row->layer < 0) return;
    if (SDL_GetModState() & KMOD_ALT)
        editor_layers_toggle_solo(row->layer);
    else
        editor_layers_set_hidden(row->layer, !(editor.map->layers[row->layer].flags & MAP_LAYER_HIDDEN));
}

void lock_cbk(uint32_t h, void* user_data) {
    (void)h;
    const auto* row = static_cast<const layer_row*>(user_data);
    if (row->layer < 0) return;
    editor_layers_set_locked(row->layer, !(editor.map->layers[row->layer].flags & MAP_LAYER_LOCKED));
}

void add_cbk(uint32_t h, void* user_data) {
    (void)h;
    (void)user_data;
    const int32_t layer = editor_layers_add(last_current);
    if (layer >= 0) picked = layer;
}

void scroll_cbk(uint32_t h, void* user_data) {
    (void)user_data;
    scroll = (int32_t)ui_slider_get_value(h);
}

// --- widgets ---

// An undecorated, borderless box at (left, top) of its parent's rectangle.
uint32_t piece_window(float left, float half_width, float top, float half_height, uint32_t child) {
    const uint32_t w = editor_make_window({half_width, half_height}, UI_ANCHOR_TOP_LEFT,
                                          {left + half_width, top + half_height}, false);
    const vec2 border{0, 0};
    ui_window_set_border(w, &border);
    ui_window_append_child(w, child);
    return w;
}

uint32_t icon_button(uint32_t* image, void* user_data, ui_callback callback) {
    *image = ui_image_new();
    ui_image_set_keep_aspect(*image, true);
    const uint32_t button = ui_button_new();
    ui_button_set_label(button, *image);
    ui_button_set_callback(button, user_data, callback);
    return button;
}

void build_row(layer_row* row) {
    *row = {};
    row->layer = -1;
    const float half = ROW_HALF_HEIGHT - ROW_GAP_PIXELS;
    const uint32_t pieces = ui_new_object(0, UI_ROOT);
    row->number_label = editor_make_label(row->number_text, &YELLOW, UI_ALIGN_CENTER);
    row->number_button = ui_button_new();
    ui_button_set_label(row->number_button, row->number_label);
    ui_button_set_callback(row->number_button, row, number_cbk);
    ui_child_append(pieces, piece_window(NUMBER_LEFT + ROW_GAP_PIXELS, NUMBER_HALF - ROW_GAP_PIXELS, ROW_GAP_PIXELS,
                                         half, row->number_button));
    row->name_field = ui_text_input_new();
    ui_text_input_set_filter(row->name_field, name_filter);
    ui_text_input_hide_idle_caret(row->name_field, true);
    ui_child_append(pieces, piece_window(NAME_LEFT, NAME_HALF, ROW_GAP_PIXELS, half, row->name_field));
    row->eye_button = icon_button(&row->eye_image, row, eye_cbk);
    ui_child_append(pieces, piece_window(EYE_LEFT, EYE_HALF, ROW_GAP_PIXELS, half, row->eye_button));
    row->lock_button = icon_button(&row->lock_image, row, lock_cbk);
    ui_child_append(pieces, piece_window(LOCK_LEFT, LOCK_HALF, ROW_GAP_PIXELS, half, row->lock_button));
    row->container = ui_layout_new();
    ui_layout_append(row->container, pieces);
}

void set_icon(uint32_t image, int32_t column) {
    sprite stamp;
    get_sprite(&stamp, SPRITE_UI, column, ICON_ROW);
    ui_image_set_stamp(image, &stamp);
}

void fill_row(layer_row* row, int32_t layer, int32_t current) {
    row->layer = layer;
    snprintf(row->number_text, sizeof row->number_text, "%d", layer);
    const map_layer& info = editor.map->layers[layer];
    const bool drawn = solo >= 0 ? layer == solo : !(info.flags & MAP_LAYER_HIDDEN);
    ui_label_set_color(row->number_label, drawn ? &YELLOW : &HIDDEN_GREY);
    ui_button_set_marked(row->number_button, layer == current);
    ui_layout_set_background(row->container, layer == current ? &UI_COLOR_MARKED : &CLEAR);
    if (row->name_field != editing_field) set_field_text(row->name_field, info.name);
    set_icon(row->eye_image, drawn ? ICON_EYE_OPEN : ICON_EYE_SHUT);
    set_icon(row->lock_image, info.flags & MAP_LAYER_LOCKED ? ICON_LOCK_SHUT : ICON_LOCK_OPEN);
}

void show_window(bool shown) {
    if (!layers_window) return;
    if (shown && window_parent)
        ui_child_append(window_parent, layers_window);
    else
        ui_deparent(layers_window);
}

// The window's frame, as it was last placed (a drag moves it).
bool pointer_over_window() {
    if (!layers_window || !window_open || !window_parent || ui_get_parent(layers_window) == 0) return false;
    vec4 screen;
    gfx_window_rectangle(&screen);
    const ui_window_geometry g = ui_window_layout(layers_window, &screen);
    return ui_rect_contains(&g.frame, ui_get_mouse_pos());
}

}  // namespace

// --- lifecycle ---

void editor_layers_init() {
    layers_window =
        editor_make_window({CONTENT_HALF_WIDTH, CONTENT_HALF_HEIGHT}, UI_ANCHOR_TOP_LEFT, WINDOW_CENTRE, true);
    ui_window_set_title(layers_window, "Layers");
    const uint32_t content = ui_new_object(0, UI_ROOT);

    const uint32_t add = editor_make_button("Add layer", &YELLOW, nullptr, add_cbk);
    ui_child_append(content, piece_window(2, 50, ROW_GAP_PIXELS, ROW_HALF_HEIGHT - ROW_GAP_PIXELS, add));
    const uint32_t hint = editor_make_label("Alt+click eye: solo", &WHITE, UI_ALIGN_RIGHT);
    ui_child_append(content, piece_window(106, 92, ROW_GAP_PIXELS, ROW_HALF_HEIGHT - ROW_GAP_PIXELS, hint));

    list_layout = ui_layout_new();
    ui_layout_set_order(list_layout, UI_LAYOUT_VERTICAL);
    ui_layout_set_fixed_size(list_layout, ROW_HALF_HEIGHT);
    for (layer_row& row : rows) build_row(&row);
    ui_child_append(content, piece_window(0, LIST_HALF_WIDTH, 2 * ROW_HALF_HEIGHT, LIST_HALF_HEIGHT, list_layout));

    scroll_slider = editor_make_slider(0, 1, 1, 0, scroll_cbk);
    ui_slider_set_vertical(scroll_slider, true);
    ui_slider_enable_label(scroll_slider, false);
    scroll_window = piece_window(2 * CONTENT_HALF_WIDTH - 2 * BAR_HALF_WIDTH, BAR_HALF_WIDTH, 2 * ROW_HALF_HEIGHT,
                                 LIST_HALF_HEIGHT, scroll_slider);
    scroll_attached = false;
    ui_window_append_child(layers_window, content);
    ui_child_append(content, scroll_window);  // detached again by the first update when nothing scrolls
    scroll_attached = true;
    window_parent = 0;
    editing_field = 0;
    editing_layer = -1;
    picked = -1;
    stale = ~0ull;
}

void editor_layers_terminate() {
    follow_focus();
    if (editing_field) {  // the UI is going: a name being typed is kept as it stands
        ui_set_text_active(0);
        follow_focus();
    }
    // Rows out of the list and a closed window are nobody's children: deleted here.
    for (layer_row& row : rows)
        if (!row.attached) ui_del_object(row.container);
    if (!scroll_attached) ui_del_object(scroll_window);
    if (ui_get_parent(layers_window) == 0) ui_del_object(layers_window);
    layers_window = 0;
    window_parent = 0;
    for (layer_row& row : rows) row = {};
}

void editor_layers_enter(uint32_t parent) {
    window_parent = parent;
    show_window(window_open);
}

void editor_layers_exit() {
    if (editing_field) {
        ui_set_text_active(0);
        follow_focus();
    }
    window_parent = 0;
}

int32_t editor_layers_update(int32_t current) {
    follow_map();
    follow_focus();
    const int32_t chosen = picked >= 0 ? picked : current;
    picked = -1;
    if (!layers_window || !editor.map) return last_current = chosen;
    int32_t listed[MAP_LAYERS];
    const int32_t count = listed_layers(chosen, listed);
    const int32_t most = std::max(0, count - EDITOR_LAYERS_ROWS);
    // A current layer chosen elsewhere (the slider) is scrolled into view.
    if (chosen != last_current)
        for (int32_t i = 0; i < count; i++)
            if (listed[i] == chosen) {
                if (i < scroll) scroll = i;
                if (i >= scroll + EDITOR_LAYERS_ROWS) scroll = i - EDITOR_LAYERS_ROWS + 1;
            }
    scroll = std::clamp(scroll, 0, most);
    last_current = chosen;
    for (int32_t i = 0; i < EDITOR_LAYERS_ROWS; i++) {
        layer_row& row = rows[i];
        const bool used = scroll + i < count;
        if (used != row.attached) {
            if (used)
                ui_layout_append(list_layout, row.container);
            else
                ui_deparent(row.container);
            row.attached = used;
        }
        if (used)
            fill_row(&row, listed[scroll + i], chosen);
        else
            row.layer = -1;
    }
    const bool scrolls = most > 0;
    if (scrolls != scroll_attached) {
        if (scrolls)
            ui_window_append_child(layers_window, scroll_window);
        else
            ui_deparent(scroll_window);
        scroll_attached = scrolls;
    }
    if (scrolls) {
        ui_slider_set_max_value(scroll_slider, (float)most);
        ui_slider_set_precision(scroll_slider, most);
        ui_slider_set_value(scroll_slider, (float)scroll);
        // The handle is as long as the share of the rows in view.
        ui_slider_set_handle_size(scroll_slider, LIST_HALF_HEIGHT * (float)EDITOR_LAYERS_ROWS / (float)count);
    }
    return chosen;
}

// --- the window ---

void editor_layers_toggle() {
    window_open = !window_open;
    stale = ~0ull;
    last_current = -1;  // the window opens with the current layer's row in view
    show_window(window_open);
}

bool editor_layers_is_open() {
    return window_open && window_parent != 0;
}

bool editor_layers_wheel(const SDL_Event* event) {
    if (!pointer_over_window()) return false;
    scroll = std::max(0, scroll - event->wheel.y);  // the update clamps the far end
    return true;
}

bool editor_layers_key(const SDL_Event* event) {
    if (!editing_field || ui_get_text_active() != editing_field || event->type != SDL_KEYDOWN) return false;
    const SDL_Keycode key = event->key.keysym.sym;
    if (key == SDLK_ESCAPE) {
        // The name as it was: the field is filled again from the map.
        editing_field = 0;
        editing_layer = -1;
        ui_set_text_active(0);
        return true;
    }
    if (key != SDLK_RETURN && key != SDLK_KP_ENTER) return false;
    ui_set_text_active(0);
    follow_focus();
    return true;
}

int32_t editor_layers_rows(int32_t* layers) {
    int32_t listed[MAP_LAYERS];
    const int32_t count = editor.map ? listed_layers(last_current, listed) : 0;
    std::copy(listed, listed + count, layers);
    return count;
}

int32_t editor_layers_scroll() {
    return scroll;
}

uint32_t editor_layers_window() {
    return layers_window;
}

// --- changes ---

void editor_layers_set_hidden(int32_t layer, bool hidden) {
    map_layer value = editor.map->layers[layer];
    value.flags = hidden ? value.flags | MAP_LAYER_HIDDEN : value.flags & ~MAP_LAYER_HIDDEN;
    set_layer_record(layer, value);
}

void editor_layers_set_locked(int32_t layer, bool locked) {
    map_layer value = editor.map->layers[layer];
    value.flags = locked ? value.flags | MAP_LAYER_LOCKED : value.flags & ~MAP_LAYER_LOCKED;
    set_layer_record(layer, value);
}

void editor_layers_rename(int32_t layer, const char* name) {
    map_layer value = editor.map->layers[layer];
    // The field only takes what the font draws, so a name that is not UTF-8
    // cannot come from it; such a name is left as it was.
    if (!map_layer_clean_name(name, strlen(name), value.name)) return;
    set_layer_record(layer, value);
}

// Solo is a way of looking, like the zoom: it is not saved and not undone, so
// looking at one layer alone never marks the map unsaved.
void editor_layers_toggle_solo(int32_t layer) {
    follow_map();
    solo = solo == layer ? -1 : layer;
}

int32_t editor_layers_solo() {
    follow_map();
    return solo;
}

int32_t editor_layers_add(int32_t current) {
    follow_map();
    refresh_tiles();
    for (int32_t layer = current + 1; layer < MAP_LAYERS; layer++)
        if (!is_listed(layer, current)) {
            added |= 1ull << layer;
            return layer;
        }
    editor_status("No free layer above layer %d", current);
    return -1;
}

// --- queries ---

bool editor_layers_refuses(int32_t layer) {
    if (!(editor.map->layers[layer].flags & MAP_LAYER_LOCKED)) return false;
    editor_status("layer %d is locked", layer);
    return true;
}

uint64_t editor_layers_shown(const map* m) {
    if (m == editor.map) follow_map();
    if (solo >= 0 && m == editor.map) return 1ull << solo;
    uint64_t shown = 0;
    for (int32_t layer = 0; layer < MAP_LAYERS; layer++)
        if (!(m->layers[layer].flags & MAP_LAYER_HIDDEN)) shown |= 1ull << layer;
    return shown;
}
