// What the editor's parts share: the `editor` record, the undo history every
// change to the map goes through, the status line's message and the widget
// builders of the editor's windows, dialogs and modes.
// Sections: history, changes to the map, status line, widget builders.
#include "editor_core.hpp"

#include "edit_history.hpp"
#include "editor_view.hpp"
#include "widgets/ui_style.hpp"
#include "widgets/widgets.hpp"

#include <cassert>
#include <cstdarg>
#include <cstdio>
#include <cstring>

editor_record editor;

namespace {

constexpr vec4 EDITOR_CLEAR = {0, 0, 0, 0};
constexpr float EDITOR_TOOL_GAP_PIXELS = 4;  // inset of each tool's group: a gap between the tools
// Every tool keeps the width it had when the bar held two, so a mode with
// more tools grows the bar instead of moving the first ones' checkboxes.
constexpr float EDITOR_TOOL_HALF_WIDTH = 44;
constexpr float EDITOR_TOOL_BAR_BORDER = 2;
constexpr float EDITOR_TOOL_BAR_HALF_HEIGHT = 15;

// Status line. The text is a fixed buffer: a message is one line, and one
// longer than the window is shortened at the front anyway when drawn.
constexpr size_t STATUS_TEXT_BYTES = 512;
char status_text[STATUS_TEXT_BYTES] = "";
float status_seconds_left = 0;

// The history outlives the state (Play and back keeps it) as the map does;
// it starts over whenever the editor starts without a map.
edit_history history;
bool history_ready = false;

// Layers whose cells changed, for the layers window's "holds tiles".
uint64_t touched_layers = ~0ull;
const map* touched_map = nullptr;

}  // namespace

// --- history ---

void editor_history_start() {
    if (history_ready) return;
    hist_init(&history);
    history_ready = true;
}

void editor_history_restart() {
    hist_clear(&history);
    hist_mark_saved(&history);
}

// --- changes to the map ---

void editor_edit_begin() {
    hist_begin(&history);
}

void editor_edit_end() {
    hist_commit(&history);
}

// Whoever changed the cells knows which, and tells the view itself.
void editor_edit_cancel() {
    hist_cancel(&history, editor.map);
}

// A locked layer takes no tile from any tool, whichever forgot to ask first
// (the tools ask editor_layers_refuses, which also says so on the status line).
void editor_set_tile(int32_t layer, int32_t x, int32_t y, int32_t value) {
    const map* m = editor.map;
    assert(layer >= 0 && layer < MAP_LAYERS && x >= 0 && y >= 0 && x < m->width && y < m->height);
    if (m->layers[layer].flags & MAP_LAYER_LOCKED) return;
    hist_set_tile(&history, editor.map, (int64_t)layer * m->width * m->height + (int64_t)y * m->width + x, value);
    touched_layers |= 1ull << layer;
}

void editor_set_run(int32_t layer, int32_t x, int32_t y, const int32_t* values, int32_t count) {
    const map* m = editor.map;
    assert(layer >= 0 && layer < MAP_LAYERS && x >= 0 && y >= 0 && count >= 0 && x + count <= m->width &&
           y < m->height);
    if (m->layers[layer].flags & MAP_LAYER_LOCKED) return;
    hist_set_run(&history, editor.map, (int64_t)layer * m->width * m->height + (int64_t)y * m->width + x, values,
                 count);
    touched_layers |= 1ull << layer;
}

void editor_set_layer(int32_t layer, const map_layer* value) {
    hist_set_layer(&history, editor.map, layer, value);
}

// The map it was last asked about is remembered, so another map (New, Load,
// their undo) counts as every layer touched.
uint64_t editor_take_touched_layers() {
    if (editor.map != touched_map) touched_layers = ~0ull;
    touched_map = editor.map;
    const uint64_t touched = touched_layers;
    touched_layers = 0;
    return touched;
}

void editor_add_collision(vec2 pos, vec2 half_size) {
    hist_add_collision(&history, editor.map, pos, half_size);
}

void editor_remove_collision(map_collision* rect) {
    hist_remove_collision(&history, editor.map, rect);
}

bool editor_add_object(int32_t kind, vec2 pos) {
    return hist_add_object(&history, editor.map, kind, pos);
}

void editor_remove_object(int32_t index) {
    hist_remove_object(&history, editor.map, index);
}

void editor_move_object(int32_t index, vec2 pos) {
    hist_move_object(&history, editor.map, index, pos);
}

void editor_set_objects_layer(int32_t layer) {
    hist_set_objects_layer(&history, editor.map, layer);
}

namespace {
// What undo and redo change is redrawn where the view draws editor.map.
void touch_cells(int32_t layer, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    editor_view_touch(editor.map, layer, x0, y0, x1, y1);
    touched_layers |= 1ull << layer;
}
}  // namespace

bool editor_undo() {
    const bool undone = hist_undo(&history, &editor.map, touch_cells);
    editor_status(undone ? "Undo" : "Nothing to undo");
    return undone;
}

bool editor_redo() {
    const bool redone = hist_redo(&history, &editor.map, touch_cells);
    editor_status(redone ? "Redo" : "Nothing to redo");
    return redone;
}

uint32_t editor_undo_count() {
    return hist_undo_count(&history);
}

bool editor_is_unsaved() {
    return history_ready && hist_is_dirty(&history);
}

void editor_replace_map(map* fresh) {
    editor_history_start();
    hist_replace_map(&history, &editor.map, fresh);
}

void editor_mark_saved() {
    hist_mark_saved(&history);
}

// --- maps opened ---

namespace {
constexpr int MAP_OPENED_HOOKS = 8;  // one a mode is plenty
void (*map_opened_hooks[MAP_OPENED_HOOKS])() = {};
}  // namespace

void editor_note_map_opened() {
    for (auto hook : map_opened_hooks)
        if (hook) hook();
}

void editor_on_map_opened(void (*hook)()) {
    for (auto& slot : map_opened_hooks) {
        if (slot == hook) return;
        if (!slot) {
            slot = hook;
            return;
        }
    }
}

// --- status line ---

void editor_status(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(status_text, sizeof status_text, format, args);
    va_end(args);
    // One line: a trailing line break (as printed lines have) is dropped.
    status_text[strcspn(status_text, "\n")] = 0;
    status_seconds_left = EDITOR_STATUS_SECONDS;
}

const char* editor_status_text() {
    return status_text;
}

void editor_status_tick(float dt) {
    if (status_seconds_left <= 0) return;
    status_seconds_left -= dt;
    if (status_seconds_left <= 0) status_text[0] = 0;
}

// --- widget builders ---

uint32_t editor_make_button(const char* text, const vec4* color, void* user_data, ui_callback callback) {
    uint32_t button = ui_button_new();
    ui_button_set_label(button, editor_make_label(text, color, UI_ALIGN_CENTER));
    ui_button_set_callback(button, user_data, callback);
    return button;
}

uint32_t editor_make_window(vec2 half_size, uint32_t anchor, vec2 offset, bool decorated) {
    uint32_t w = ui_window_new();
    ui_window_set_size(w, &half_size);
    ui_window_set_position(w, anchor, &offset);
    ui_window_set_decorated(w, decorated);
    return w;
}

uint32_t editor_make_label(const char* text, const vec4* color, uint32_t alignment) {
    uint32_t label = ui_label_new();
    ui_label_set_text(label, text);
    if (color) ui_label_set_color(label, color);
    ui_label_set_alignment(label, alignment);
    return label;
}

uint32_t editor_make_slider(float min_value, float max_value, int32_t steps, float value, ui_callback callback) {
    uint32_t slider = ui_slider_new();
    ui_slider_set_min_value(slider, min_value);
    ui_slider_set_max_value(slider, max_value);
    ui_slider_set_precision(slider, steps);
    ui_slider_set_value(slider, value);  // before the callback: setting up is not a user's choice
    // A slider whose steps are whole units counts something (a layer, a
    // size): its label shows whole numbers.
    if ((float)steps == max_value - min_value) ui_slider_set_label_decimals(slider, 0);
    ui_slider_set_callback(slider, nullptr, callback);
    return slider;
}

// A labelled control in a row with a border of 2.5 on every side.
uint32_t editor_make_labelled_row(const char* text, uint32_t control) {
    static constexpr vec4 white = {1, 1, 1, 1};
    uint32_t row = ui_layout_new();
    ui_layout_set_order(row, UI_LAYOUT_HORIZONTAL);
    ui_layout_set_border(row, 2.5f, 2.5f, 2.5f, 2.5f);
    ui_layout_append(row, editor_make_label(text, &white, UI_ALIGN_RIGHT));
    ui_layout_append(row, control);
    return row;
}

// One checkbox and its icon per tool, each pair in a group of its own with a
// gap to the next, so a checkbox is read with its own icon; the chosen
// tool's group is backed in the highlight colour. Each checkbox's user data
// points at its own slot of `checkboxes`, so the callback finds the tool by
// subtraction.
uint32_t editor_make_tool_selector(uint32_t* checkboxes, const sprite* icons, int32_t tool_count, int32_t current,
                                   ui_callback callback) {
    uint32_t row = ui_layout_new();
    ui_layout_set_order(row, UI_LAYOUT_HORIZONTAL);
    ui_layout_set_border(row, EDITOR_TOOL_BAR_BORDER, EDITOR_TOOL_BAR_BORDER, EDITOR_TOOL_BAR_BORDER,
                         EDITOR_TOOL_BAR_BORDER);
    ui_layout_set_fixed_size(row, EDITOR_TOOL_HALF_WIDTH);
    for (int32_t tool = 0; tool < tool_count; tool++) {
        uint32_t group = ui_layout_new();
        ui_layout_set_order(group, UI_LAYOUT_HORIZONTAL);
        ui_layout_set_border(group, EDITOR_TOOL_GAP_PIXELS, EDITOR_TOOL_GAP_PIXELS, 2, 2);
        ui_layout_set_background(group, tool == current ? &UI_COLOR_MARKED : &EDITOR_CLEAR);
        checkboxes[tool] = ui_checkbox_new();
        ui_checkbox_set_toggled(checkboxes[tool], tool == current);
        ui_checkbox_set_callback(checkboxes[tool], &checkboxes[tool], callback);
        ui_layout_append(group, checkboxes[tool]);
        uint32_t image = ui_image_new();
        ui_image_set_stamp(image, &icons[tool]);
        ui_image_set_keep_aspect(image, true);
        ui_layout_append(group, image);
        ui_layout_append(row, group);
    }
    return row;
}

void editor_fit_tool_bar(int32_t tool_count) {
    const float half_width = EDITOR_TOOL_BAR_BORDER + (float)tool_count * EDITOR_TOOL_HALF_WIDTH;
    const vec2 half{half_width, EDITOR_TOOL_BAR_HALF_HEIGHT}, offset{half_width, -EDITOR_TOOL_BAR_HALF_HEIGHT};
    ui_window_set_size(editor.cursor_window, &half);
    ui_window_set_position(editor.cursor_window, UI_ANCHOR_BOTTOM_LEFT, &offset);
}

// The checkboxes act as radio buttons: the chosen one is on and its group lit.
void editor_mark_tool(const uint32_t* checkboxes, int32_t tool_count, int32_t chosen) {
    for (int32_t tool = 0; tool < tool_count; tool++) {
        ui_checkbox_set_toggled(checkboxes[tool], tool == chosen);
        const uint32_t group = ui_get_parent(checkboxes[tool]);
        if (group && ui_get_type(group) == UI_LAYOUT)
            ui_layout_set_background(group, tool == chosen ? &UI_COLOR_MARKED : &EDITOR_CLEAR);
    }
}
