// Tile map editor game state: the fixed screen windows (mode selector, pointer
// read-out, main menu, tool bar and its pop-up panels), drawing the status
// line, the Ctrl shortcuts, and the table of editing modes that input and
// drawing are forwarded to. The record, the history and the widget builders
// are editor_core's, the view editor_view's, the dialogs editor_dialogs'.
#include "graphics_font.hpp"
#include "tile_map_editor.hpp"

#include "editor_layers.hpp"
#include "game_state.hpp"
#include "graphics.hpp"
#include "widgets/ui_style.hpp"
#include "widgets/widgets.hpp"

#include <cassert>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr int32_t EDITOR_START_MAP_SIZE = 16;

constexpr vec4 EDITOR_YELLOW = {1, 1, 0, 1};
constexpr float EDITOR_PANEL_HALF_WIDTH = 130;  // pop-up panels

arrbuf cursor_pos_str;
uint32_t cursor_position;                  // UI label of the read-out
uint32_t extra_window;                     // UI handle: the tool bar's "ctx" and "gen" buttons
uint32_t mode_buttons[EDITOR_MODE_COUNT];  // UI handles: the mode selector's buttons

// Which pop-up panel of the tool bar is open.
enum open_panel : uint32_t {
    PANEL_NONE = 0,
    PANEL_CONTEXT = 1,  // "ctx": editor.context_window
    PANEL_GENERAL = 2,  // "gen": editor.general_window
};
open_panel menu_shown = PANEL_NONE;

// Status line, as drawn: a message longer than the window is shortened at the front.
constexpr float STATUS_TEXT_SCALE = 0.375f;     // the UI's text scale
constexpr float STATUS_BOTTOM_GAP_PIXELS = 50;  // centre above the bottom edge, clear of the tool bar row
constexpr float STATUS_PAD_PIXELS = 6;
constexpr float STATUS_SIDE_MARGIN_PIXELS = 10;  // kept free between the box and the window's sides
constexpr int32_t STATUS_FONT = 1;

const char* start_map_path = nullptr;  // command line's map, loaded at the first start

const editor_mode_handlers* current_mode() {
    return &editor_mode_rows[editor.mode];
}

// The current mode's button is framed.
void mark_mode() {
    for (uint32_t mode = 0; mode < EDITOR_MODE_COUNT; mode++)
        if (mode_buttons[mode]) ui_button_set_marked(mode_buttons[mode], mode == editor.mode);
}

// --- widget builders ---

// --- callbacks ---

void select_mode_cbk(uint32_t h, void* user_data) {
    (void)h;
    const auto* row = static_cast<const editor_mode_handlers*>(user_data);
    editor_change_state((uint32_t)(row - editor_mode_rows));
}

void play_cbk(uint32_t h, void* user_data) {
    (void)h;
    (void)user_data;
    gstate_set(GAME_STATE_LEVEL);
}

void save_cbk(uint32_t h, void* user_data) {
    (void)h;
    (void)user_data;
    editor_dialogs_open_save();
}

void ask_new_cbk(uint32_t h, void* user_data) {
    (void)h;
    (void)user_data;
    editor_dialogs_ask(EDITOR_PENDING_NEW);
}

void ask_load_cbk(uint32_t h, void* user_data) {
    (void)h;
    (void)user_data;
    editor_dialogs_ask(EDITOR_PENDING_LOAD);
}

void process_open_menu() {
    const vec2 offset = menu_shown != PANEL_NONE ? vec2{60, -160} : vec2{60, -40};
    ui_window_set_position(extra_window, UI_ANCHOR_BOTTOM_LEFT, &offset);
    ui_deparent(editor.context_window);
    ui_deparent(editor.general_window);
    if (menu_shown == PANEL_CONTEXT) ui_child_append(ui_root(), editor.context_window);
    if (menu_shown == PANEL_GENERAL) ui_child_append(ui_root(), editor.general_window);
}

void context_btn_cbk(uint32_t h, void* user_data) {
    (void)h;
    (void)user_data;
    menu_shown = menu_shown == PANEL_CONTEXT ? PANEL_NONE : PANEL_CONTEXT;
    process_open_menu();
}

void general_btn_cbk(uint32_t h, void* user_data) {
    (void)h;
    (void)user_data;
    menu_shown = menu_shown == PANEL_GENERAL ? PANEL_NONE : PANEL_GENERAL;
    process_open_menu();
}

// --- windows ---

void build_mode_selector() {
    constexpr sprite stamps[EDITOR_MODE_COUNT] = {
        {SPRITE_UI, {0.0625f, 0}, {0.03125f, 0.03125f}},   // tile painting, UI cell (2, 0)
        {SPRITE_UI, {0.09375f, 0}, {0.03125f, 0.03125f}},  // collision editing, UI cell (3, 0)
    };
    uint32_t layout = ui_layout_new();
    ui_layout_set_order(layout, UI_LAYOUT_HORIZONTAL);
    for (uint32_t mode = 0; mode < EDITOR_MODE_COUNT; mode++) {
        uint32_t image = ui_image_new();
        ui_image_set_stamp(image, &stamps[mode]);
        ui_image_set_keep_aspect(image, true);
        uint32_t button = ui_button_new();
        ui_button_set_label(button, image);
        ui_button_set_callback(button, const_cast<editor_mode_handlers*>(&editor_mode_rows[mode]), select_mode_cbk);
        ui_layout_append(layout, button);
        mode_buttons[mode] = button;
    }
    uint32_t w = editor_make_window({80, 30}, UI_ANCHOR_TOP_LEFT, {80, 30}, false);
    const vec2 border{2, 2};
    ui_window_set_border(w, &border);
    ui_window_append_child(w, layout);
    ui_child_append(ui_root(), w);
}

void build_read_out() {
    uint32_t w = editor_make_window({50, 15}, UI_ANCHOR_TOP_LEFT, {50, 75}, false);
    cursor_position = editor_make_label("0, 0", &EDITOR_YELLOW, UI_ALIGN_CENTER);
    ui_window_append_child(w, cursor_position);
    ui_child_append(ui_root(), w);
}

void build_main_menu() {
    uint32_t layout = ui_layout_new();
    ui_layout_set_order(layout, UI_LAYOUT_VERTICAL);
    ui_layout_append(layout, editor_make_button("Save", &EDITOR_YELLOW, nullptr, save_cbk));
    ui_layout_append(layout, editor_make_button("Load", &EDITOR_YELLOW, nullptr, ask_load_cbk));
    ui_layout_append(layout, editor_make_button("New", &EDITOR_YELLOW, nullptr, ask_new_cbk));
    ui_layout_append(layout, editor_make_button("Play", &EDITOR_YELLOW, nullptr, play_cbk));
    uint32_t w = editor_make_window({40, 40}, UI_ANCHOR_TOP_RIGHT, {-40, 40}, false);
    ui_window_append_child(w, layout);
    ui_child_append(ui_root(), w);
}

void build_tool_bar() {
    uint32_t layout = ui_layout_new();
    ui_layout_append(layout, editor_make_button("ctx", &EDITOR_YELLOW, nullptr, context_btn_cbk));
    ui_layout_append(layout, editor_make_button("gen", &EDITOR_YELLOW, nullptr, general_btn_cbk));
    extra_window = editor_make_window({60, 10}, UI_ANCHOR_BOTTOM_LEFT, {60, -40}, false);
    ui_window_append_child(extra_window, layout);

    editor.cursor_window = editor_make_window({90, 15}, UI_ANCHOR_BOTTOM_LEFT, {90, -15}, false);
    // The panels are wider than the tool bar beneath them: at half width 90
    // a row's label cell is narrower than "Cursor Size: " or "Alpha After: "
    // and the labels were cut off.
    editor.context_window =
        editor_make_window({EDITOR_PANEL_HALF_WIDTH, 60}, UI_ANCHOR_BOTTOM_LEFT, {EDITOR_PANEL_HALF_WIDTH, -90}, false);
    editor.general_window =
        editor_make_window({EDITOR_PANEL_HALF_WIDTH, 60}, UI_ANCHOR_BOTTOM_LEFT, {EDITOR_PANEL_HALF_WIDTH, -90}, false);
}

// The read-out shows the world position of the last pointer event the editor saw.
void update_read_out(vec2 world) {
    arrbuf_clear(&cursor_pos_str);
    arrbuf_printf(&cursor_pos_str, "%0.2f,%0.2f\n", (double)world.x, (double)world.y);
    // printing may move the block; the label keeps a pointer, so set it again
    ui_label_set_text(cursor_position, reinterpret_cast<const char*>(cursor_pos_str.data));
}

vec2 event_world_position(int32_t x, int32_t y) {
    return editor_view_world_of(x, y);
}

}  // namespace

// --- game-state handlers ---

void GAME_STATE_LEVEL_EDIT_init() {
    arrbuf_init(&cursor_pos_str);
    build_mode_selector();
    build_read_out();
    build_main_menu();
    editor_dialogs_build();
    build_tool_bar();
    editor_history_start();
    if (!editor.map) {
        editor_remember_path(nullptr);
        editor_note_unkept(nullptr);
        if (start_map_path) {
            // A map that fails to load has printed its line; the editor then
            // starts with the empty map, as without a path.
            editor.map = editor_open_file(start_map_path);
            if (editor.map) {
                editor_remember_path(start_map_path);
                editor_note_unkept(start_map_path);
            }
            start_map_path = nullptr;
        }
        if (!editor.map) editor.map = map_alloc(EDITOR_START_MAP_SIZE, EDITOR_START_MAP_SIZE);
        // Everything after assumes a map; without memory for the small one there is no editor.
        if (!editor.map) die("%s", map_last_problem());
        // The map it starts with is the saved state, and nothing before it
        // can be taken back.
        editor_history_restart();
    }
    for (const auto& row : editor_mode_rows) row.init();
    current_mode()->enter();
    mark_mode();
    ui_child_append(ui_root(), editor.cursor_window);
    ui_child_append(ui_root(), extra_window);
    // The panels are rebuilt closed, so the remembered open panel is dropped
    // too; otherwise the first press of that panel's button would show nothing.
    menu_shown = PANEL_NONE;
    editor_view_apply_camera();
    editor_dialogs_started();
}

void GAME_STATE_LEVEL_EDIT_end() {
    editor_edit_end();  // a stroke cannot outlive the state that draws it
    for (const auto& row : editor_mode_rows) row.terminate();
    arrbuf_free(&cursor_pos_str);
    ui_reset();
    cursor_position = 0;  // the label went with the UI
    for (uint32_t& button : mode_buttons) button = 0;
}

void GAME_STATE_LEVEL_EDIT_update(float dt) {
    editor_status_tick(dt);
}

namespace {

// The status line over the map, beneath the windows (the UI is drawn later),
// in window pixels: the camera is switched off for it and on again.
void draw_status() {
    const char* status_text = editor_status_text();
    if (!status_text[0]) return;
    vec4 window;
    gfx_window_rectangle(&window);
    const float room = window.z - STATUS_SIDE_MARGIN_PIXELS - STATUS_PAD_PIXELS;
    // Too long for the window: drop characters at the front, where a path
    // is least telling, behind "...".
    const char* shown = status_text;
    const char* ellipsis = "";
    vec2 half;
    gfx_font_size(&half, STATUS_FONT, STATUS_TEXT_SCALE, "%s%s", ellipsis, shown);
    while (half.x > room && shown[1]) {
        shown++;
        while ((*shown & 0xC0) == 0x80) shown++;  // whole UTF-8 characters only
        ellipsis = "...";
        gfx_font_size(&half, STATUS_FONT, STATUS_TEXT_SCALE, "%s%s", ellipsis, shown);
    }
    const vec2 centre{window.x, window.y + window.w - STATUS_BOTTOM_GAP_PIXELS};
    const vec2 box{half.x + STATUS_PAD_PIXELS, half.y + STATUS_PAD_PIXELS};
    constexpr vec4 background{0, 0, 0, 0.7f}, text_color{1, 1, 1, 1};
    gfx_camera_set_enabled(false);
    gfx_draw_begin(nullptr);
    gfx_draw_texture_rect(gfx_white_texture(), &centre, &box, 0, &background);
    const vec2 origin{centre.x - half.x, centre.y - half.y};
    gfx_draw_font2(STATUS_FONT, &origin, STATUS_TEXT_SCALE, &text_color, "%s%s", ellipsis, shown);
    gfx_draw_end();
    gfx_camera_set_enabled(true);
}

}  // namespace

void GAME_STATE_LEVEL_EDIT_render() {
    if (current_mode()->render) current_mode()->render();
    draw_status();
}

// A key released over a window, or after a mode switch, would otherwise stay
// held for the mode that saw it go down (left Ctrl: the wheel would zoom on
// its own), so every release reaches both modes; presses follow the UI rule.
namespace {

// Ctrl shortcuts. None acts while a text field has focus: the keys are the
// field's then (no field here gives Ctrl keys a meaning, so they do nothing),
// nor while "Unsaved changes" waits for its answer. They act with the
// pointer over a window, where other keys do not reach the modes.
bool editor_shortcut(const SDL_Event* event) {
    if (editor_dialogs_asking() && event->key.keysym.sym == SDLK_ESCAPE) {
        editor_dialogs_cancel_unsaved();  // Escape cancels, as in the other dialogs
        return true;
    }
    const uint16_t mods = event->key.keysym.mod;
    if (!(mods & KMOD_CTRL) || (mods & KMOD_ALT)) return false;
    if (ui_get_text_active() != 0 || editor_dialogs_asking()) return false;
    const bool shift = (mods & KMOD_SHIFT) != 0;
    const bool repeat = event->key.repeat != 0;  // held Ctrl+Z keeps undoing; the dialogs open once
    switch (event->key.keysym.sym) {
        case SDLK_z:
            if (shift)
                editor_redo();
            else
                editor_undo();
            return true;
        case SDLK_y: editor_redo(); return true;
        case SDLK_s:
            if (repeat) return true;
            if (shift)
                editor_dialogs_open_save();
            else
                editor_dialogs_save();
            return true;
        case SDLK_o:
            if (!repeat) editor_dialogs_ask(EDITOR_PENDING_LOAD);
            return true;
        case SDLK_n:
            if (!repeat) editor_dialogs_ask(EDITOR_PENDING_NEW);
            return true;
        default: return false;
    }
}

}  // namespace

void GAME_STATE_LEVEL_EDIT_keyboard(SDL_Event* event) {
    if (event->type == SDL_KEYUP) {
        for (const auto& row : editor_mode_rows)
            if (row.keyboard) row.keyboard(event);
        return;
    }
    if (editor_shortcut(event)) return;
    // Return and Escape answer the dialog in front, wherever the pointer is.
    // Return and Escape end a layer name being typed first: the field has the
    // keyboard, whatever dialog is open.
    if (editor_layers_key(event)) return;
    if (editor_dialogs_key(event)) return;
    if (ui_is_active()) return;
    if (current_mode()->keyboard) current_mode()->keyboard(event);
}

void GAME_STATE_LEVEL_EDIT_mouse_wheel(SDL_Event* event) {
    if (editor_layers_wheel(event)) return;  // over the layers window: its rows scroll
    if (ui_is_active()) return;
    if (current_mode()->wheel) current_mode()->wheel(event);
}

// The position is converted before the mode runs, so a pan made by the mode
// shows in the read-out from the next event on.
void GAME_STATE_LEVEL_EDIT_mouse_move(SDL_Event* event) {
    if (ui_is_active()) return;
    vec2 world = event_world_position(event->motion.x, event->motion.y);
    current_mode()->mouse_motion(event);
    update_read_out(world);
}

// A release over a window still ends whatever the mode had under way (the
// mode would otherwise keep painting or dragging with no button held); a
// press over a window never reaches the mode.
void GAME_STATE_LEVEL_EDIT_mouse_button(SDL_Event* event) {
    if (ui_is_active()) {
        if (event->type == SDL_MOUSEBUTTONUP) current_mode()->cancel();
        return;
    }
    vec2 world = event_world_position(event->button.x, event->button.y);
    current_mode()->mouse_button(event);
    update_read_out(world);
}

// --- operations offered to the modes ---

void editor_change_state(uint32_t mode) {
    if (mode >= EDITOR_MODE_COUNT) return;
    current_mode()->exit();
    editor_mode_rows[mode].enter();
    editor.mode = mode;
    mark_mode();
}

// --- start-up and closing ---

void editor_set_start_map(const char* path) {
    start_map_path = path;
}

const char* editor_cursor_text() {
    return cursor_position ? static_cast<const ui_label*>(ui_data(cursor_position))->text : "";
}

bool GAME_STATE_LEVEL_EDIT_close() {
    return editor_close_requested();
}
