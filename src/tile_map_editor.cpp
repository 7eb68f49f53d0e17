// Tile map editor game state: the fixed screen windows (mode selector, pointer
// read-out, main menu, tool bar and its pop-up panels), drawing the status
// line, the Ctrl shortcuts, and the table of editing modes that input and
// drawing are forwarded to. The record, the history and the widget builders
// are editor_core's, the view editor_view's, the dialogs editor_dialogs'.
#include "graphics_font.hpp"
#include "tile_map_editor.hpp"

#include "editor_help.hpp"
#include "editor_layers.hpp"
#include "tile_picker.hpp"
#include "game_state.hpp"
#include "graphics.hpp"
#include "widgets/ui_style.hpp"
#include "widgets/widgets.hpp"

#include <cassert>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr int32_t EDITOR_START_MAP_SIZE = 16;

constexpr vec4 EDITOR_YELLOW = {1, 1, 0, 1};
constexpr float EDITOR_PANEL_HALF_WIDTH = 130;  // pop-up panels
// "gen" holds the Layer slider: 64 layers need a track of at least 3 pixels
// a layer to be hit by hand, which its half of a row this wide gives.
constexpr float EDITOR_GENERAL_PANEL_HALF_WIDTH = 210;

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
// Kept across the state's ends, so Play and back shows the panel as it was.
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

// A mode with no tool settings puts nothing in "ctx": the panel then does
// not open (an empty grey box tells the user nothing), and the status line says why.
bool context_panel_empty() {
    return ui_child(static_cast<const ui_window*>(ui_data(editor.context_window))->content) == 0;
}

void context_btn_cbk(uint32_t h, void* user_data) {
    (void)h;
    (void)user_data;
    if (menu_shown != PANEL_CONTEXT && context_panel_empty()) {
        editor_status("This mode's tools have no settings");
        return;
    }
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
    const sprite stamps[EDITOR_MODE_COUNT] = {
        gfx_ui_cell(2, 0),                        // tile painting
        gfx_ui_cell(3, 0),                        // collision editing
        editor_object_sprite(MAP_OBJECT_PLAYER),  // objects: the player's sprite, what the mode places first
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
    uint32_t w = editor_make_window({120, 30}, UI_ANCHOR_TOP_LEFT, {120, 30}, false);  // three buttons of 80 pixels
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
    editor.general_window = editor_make_window({EDITOR_GENERAL_PANEL_HALF_WIDTH, 60}, UI_ANCHOR_BOTTOM_LEFT,
                                               {EDITOR_GENERAL_PANEL_HALF_WIDTH, -90}, false);
}

// The read-out's position outlives the state: back from Play it still says
// where the pointer last was over the map, not "0, 0".
vec2 read_out_world = {0, 0};
bool read_out_set = false;

// The read-out shows the world position of the last pointer event the editor saw.
void update_read_out(vec2 world) {
    read_out_world = world;
    read_out_set = true;
    arrbuf_clear(&cursor_pos_str);
    arrbuf_printf(&cursor_pos_str, "%0.2f,%0.2f\n", (double)world.x, (double)world.y);
    // printing may move the block; the label keeps a pointer, so set it again
    ui_label_set_text(cursor_position, reinterpret_cast<const char*>(cursor_pos_str.data));
}

vec2 event_world_position(int32_t x, int32_t y) {
    return editor_view_world_of(x, y);
}

bool state_started = false;  // between the state's init and end: only then can the loop wait on the editor

// The window's title names the map and marks unsaved work; it is set only
// when it changes (each drawn frame looks).
char shown_title[256] = "";
void update_title() {
    char title[sizeof shown_title];
    editor_window_title(title, sizeof title);
    if (strcmp(title, shown_title) == 0) return;
    memcpy(shown_title, title, sizeof title);
    // The window the editor draws into is the GL context's.
    if (SDL_Window* window = SDL_GL_GetCurrentWindow()) SDL_SetWindowTitle(window, title);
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
        editor_note_map_opened();  // a fresh start shows every layer of what it opened
        // The first click of a new user paints something they can see, not the empty tile.
        editor.current_tile = tile_picker_first_tile();
    }
    for (const auto& row : editor_mode_rows) row.init();
    current_mode()->enter();
    mark_mode();
    ui_child_append(ui_root(), editor.cursor_window);
    ui_child_append(ui_root(), extra_window);
    // The panels are rebuilt closed: the one open when the state ended (Play)
    // opens again, as the picker and the layers window do.
    process_open_menu();
    if (read_out_set) update_read_out(read_out_world);
    editor_view_apply_camera();
    editor_dialogs_started();
    state_started = true;
    shown_title[0] = 0;  // a new window (a program run in-process again) gets its title too
    update_title();
}

void GAME_STATE_LEVEL_EDIT_end() {
    state_started = false;
    editor_help_close();  // the level has its own screen
    // A stroke or drag cannot outlive the state that draws it: the mode ends
    // it as a release over a window would (cells being moved go back), and
    // whatever it recorded is closed.
    current_mode()->cancel();
    editor_edit_end();
    for (const auto& row : editor_mode_rows) row.terminate();
    arrbuf_free(&cursor_pos_str);
    ui_reset();
    cursor_position = 0;  // the label went with the UI
    for (uint32_t& button : mode_buttons) button = 0;
}

void GAME_STATE_LEVEL_EDIT_update(float dt) {
    update_title();
    editor_status_tick(dt);
}

bool editor_is_still() {
    if (!state_started || editor_status_text()[0] != 0) return false;
    // A marching outline moves without input; without one the editor stays idle.
    return !(current_mode()->animating && current_mode()->animating());
}

void editor_window_title(char* out, size_t size) {
    const char* path = editor_last_path();
    const char* slash = strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    snprintf(out, size, "Tilecast \u2014 %s%s", name[0] ? name : "untitled", editor_is_unsaved() ? " *" : "");
}

namespace {

// Steps over whole UTF-8 characters only.
size_t next_char(const char* text, size_t i) {
    i++;
    while ((text[i] & 0xC0) == 0x80) i++;
    return i;
}
size_t previous_char(const char* text, size_t i) {
    i--;
    while (i > 0 && (text[i] & 0xC0) == 0x80) i--;
    return i;
}

// The status line, in window pixels, drawn after the UI so no window hides
// it. Too long for the window, it loses characters in the middle behind
// "...": the start says what happened and the end names the file
// ("Loaded /home/.../maps/level1.txt (40 x 30, ...)" keeps both).
void draw_status() {
    const char* status_text = editor_status_text();
    if (!status_text[0]) return;
    vec4 window;
    gfx_window_rectangle(&window);
    const float room = std::fmax(window.z - STATUS_SIDE_MARGIN_PIXELS - STATUS_PAD_PIXELS, 0.0f);
    const size_t length = strlen(status_text);
    size_t head = length, tail = length;  // shown: [0, head) "..." [tail, length)
    vec2 half;
    gfx_font_size(&half, STATUS_FONT, STATUS_TEXT_SCALE, "%s", status_text);
    if (half.x > room) {
        head = length / 2;
        while ((status_text[head] & 0xC0) == 0x80 && head > 0) head--;
        tail = head;
        bool cut_left = true;
        for (;;) {
            gfx_font_size(&half, STATUS_FONT, STATUS_TEXT_SCALE, "%.*s...%s", (int)head, status_text,
                          status_text + tail);
            if (half.x <= room || (head == 0 && tail == length)) break;
            if ((cut_left && head > 0) || tail == length)
                head = previous_char(status_text, head);
            else
                tail = next_char(status_text, tail);
            cut_left = !cut_left;
        }
    }
    const char* ellipsis = tail > head ? "..." : "";
    // Low in the window, but never above its top on a short one.
    const float centre_y =
        std::fmax(window.y + window.w - STATUS_BOTTOM_GAP_PIXELS, window.y - window.w + half.y + STATUS_PAD_PIXELS);
    const vec2 centre{window.x, centre_y};
    const vec2 box{std::fmin(half.x + STATUS_PAD_PIXELS, window.z), half.y + STATUS_PAD_PIXELS};
    constexpr vec4 background{0, 0, 0, 0.7f}, text_color{1, 1, 1, 1};
    gfx_camera_set_enabled(false);
    gfx_draw_begin(nullptr);
    gfx_draw_texture_rect(gfx_white_texture(), &centre, &box, 0, &background);
    const vec2 origin{centre.x - half.x, centre.y - half.y};
    gfx_draw_font2(STATUS_FONT, &origin, STATUS_TEXT_SCALE, &text_color, "%.*s%s%s", (int)head, status_text, ellipsis,
                   tail > head ? status_text + tail : "");
    gfx_draw_end();
}

}  // namespace

void GAME_STATE_LEVEL_EDIT_render() {
    if (current_mode()->render) current_mode()->render();
    // The objects show in every mode, faint where they are not edited, so
    // painting and walls are laid out around them.
    if (editor.mode != EDITOR_MODE_OBJECTS) editor_view_draw_objects(editor.map, EDITOR_OBJECTS_FAINT);
}

void editor_draw_overlay() {
    // Only a started editor has a mode to describe (the loop may draw this row's overlay before).
    if (state_started) {
        editor_status_bar_info info;
        if (current_mode()->describe) current_mode()->describe(&info);
        editor_status_bar_draw(&info);
    }
    draw_status();
    editor_help_draw(1u << editor.mode);
}

// A key released over a window, or after a mode switch, would otherwise stay
// held for the mode that saw it go down (left Ctrl: the wheel would zoom on
// its own), so every release reaches both modes; presses follow the UI rule.
namespace {

// Ctrl shortcuts. None acts while a text field has focus: the keys are the
// field's then (no field here gives Ctrl keys a meaning, so they do nothing),
// nor while "Unsaved changes" waits for its answer. They act wherever the
// pointer is, as the modes' own keys do.
bool editor_shortcut(const SDL_Event* event) {
    if (editor_dialogs_asking() && event->key.keysym.sym == SDLK_ESCAPE) {
        editor_dialogs_cancel_unsaved();  // Escape cancels, as in the other dialogs
        return true;
    }
    const uint16_t mods = event->key.keysym.mod;
    if (!(mods & KMOD_CTRL) || (mods & KMOD_ALT)) return false;
    // Ctrl+A is the field's: its whole text, so typing replaces it.
    if (const uint32_t typing = ui_get_text_active();
        typing && event->key.keysym.sym == SDLK_a && ui_get_type(typing) == UI_TEXT_INPUT) {
        ui_text_input_select_all(typing);
        return true;
    }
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

namespace {

// Plain keys (no Ctrl or Alt) that act in every mode, with the pointer over
// the map or over a window, but never while a field takes the typing or a
// question waits. What they do is told by the help table (editor_help).
void toggle_grid_key(const SDL_Event* event) {
    (void)event;
    editor_view_toggle_grid();
}
void fit_map_key(const SDL_Event* event) {
    (void)event;
    editor_zoom_fit(editor.map);
}
void reset_zoom_key(const SDL_Event* event) {
    (void)event;
    editor_zoom_reset();
}
// Tab goes through the modes in the selector's order, Shift+Tab back (the
// number keys are the zoom's: 1 is 16 pixels a cell).
void next_mode_key(const SDL_Event* event) {
    const bool back = (event->key.keysym.mod & KMOD_SHIFT) != 0;
    if (event->key.repeat) return;
    current_mode()->cancel();  // a stroke or drag under way ends in the mode it began in
    editor_change_state((editor.mode + (back ? EDITOR_MODE_COUNT - 1 : 1)) % EDITOR_MODE_COUNT);
}

// F1 and ? open and close the help; ? is Shift+/ on most layouts, its own key on some.
void help_key(const SDL_Event* event) {
    if (!event->key.repeat) editor_help_toggle();
}
void slash_key(const SDL_Event* event) {
    if (event->key.keysym.mod & KMOD_SHIFT) help_key(event);
}

struct editor_key {
    SDL_Keycode sym;                      // the key
    void (*act)(const SDL_Event* event);  // called on a press (the event tells Shift and repeats)
};
constexpr editor_key editor_keys[] = {
    {SDLK_g, toggle_grid_key}, {SDLK_HOME, fit_map_key},  {SDLK_1, reset_zoom_key}, {SDLK_TAB, next_mode_key},
    {SDLK_F1, help_key},       {SDLK_QUESTION, help_key}, {SDLK_SLASH, slash_key},
};
// The help's rows name the modes by these bits.
static_assert(EDITOR_HELP_TILES == 1u << EDITOR_MODE_TILES && EDITOR_HELP_COLLISION == 1u << EDITOR_MODE_COLLISION &&
              EDITOR_HELP_OBJECTS == 1u << EDITOR_MODE_OBJECTS);

bool editor_plain_key(const SDL_Event* event) {
    if (event->key.keysym.mod & (KMOD_CTRL | KMOD_ALT)) return false;
    if (ui_get_text_active() != 0 || editor_dialogs_asking()) return false;
    for (const editor_key& row : editor_keys) {
        if (row.sym != event->key.keysym.sym) continue;
        row.act(event);
        return true;
    }
    return false;
}

}  // namespace

void GAME_STATE_LEVEL_EDIT_keyboard(SDL_Event* event) {
    if (event->type == SDL_KEYUP) {
        for (const auto& row : editor_mode_rows)
            if (row.keyboard) row.keyboard(event);
        return;
    }
    if (editor_shortcut(event)) return;
    // Escape closes the help before it reaches a dialog or a tool.
    if (editor_help_shown() && event->key.keysym.sym == SDLK_ESCAPE) {
        editor_help_close();
        return;
    }
    // Return and Escape answer the dialog in front, wherever the pointer is.
    // Return and Escape end a layer name being typed first: the field has the
    // keyboard, whatever dialog is open.
    if (editor_layers_key(event)) return;
    if (editor_dialogs_key(event)) return;
    if (editor_plain_key(event)) return;
    // The mode's keys act wherever the pointer is, as a desktop editor's
    // shortcuts do: B over the tile picker still takes the pencil. Only a drag
    // held by a widget keeps them (a slider being dragged owns the moment);
    // keys that act on what is under the pointer check for a window themselves.
    if (ui_get_active() != 0) return;
    if (current_mode()->keyboard) current_mode()->keyboard(event);
}

void GAME_STATE_LEVEL_EDIT_mouse_wheel(SDL_Event* event) {
    if (editor_layers_wheel(event)) return;  // over the layers window: its rows scroll
    if (tile_picker_wheel(event)) return;    // over the tile picker: it scrolls
    // Over a slider the wheel moves it a step a notch (up is more): one layer,
    // one pencil size, which a drag along a short track cannot hit reliably.
    if (const uint32_t hot = ui_get_hot(); hot && ui_get_type(hot) == UI_SLIDER && ui_get_active() == 0) {
        ui_slider_step(hot, event->wheel.y);
        return;
    }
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
    // A press closes the help over the map and does nothing else: the user
    // clicked to get the map back, not to paint on what the help hid.
    if (editor_help_shown()) {
        if (event->type == SDL_MOUSEBUTTONDOWN) editor_help_close();
        if (!ui_is_active()) return;
    }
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
