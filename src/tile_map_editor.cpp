// Tile map editor game state: the `editor` record and the map it owns, the
// fixed screen windows (mode selector, pointer read-out, main menu, tool bar
// and its pop-up panels), the New/Load/Save dialogs, the status line, the
// editor camera, and the table of editing modes that input and drawing are
// forwarded to.
#include "tile_map_editor.hpp"

#include "edit_collision.hpp"
#include "edit_history.hpp"
#include "edit_tiles.hpp"
#include "graphics.hpp"
#include "init.hpp"
#include "widgets/ui_style.hpp"
#include "widgets/widgets.hpp"

#include <unistd.h>

#include <cassert>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

editor_record editor;

// The mode table lives in its own namespace: the game-state table of init.hpp
// already owns the plain name.
namespace editor_modes {
constexpr editor_mode_handlers state_vtable[EDITOR_MODE_COUNT] = {
    // EDITOR_MODE_TILES
    {edit_init, edit_terminate, edit_render, edit_wheel, edit_mouse_button, edit_mouse_motion, edit_keyboard,
     edit_enter, edit_exit, edit_cancel},
    // EDITOR_MODE_COLLISION
    {collision_init, collision_terminate, collision_render, collision_wheel, collision_mouse_button,
     collision_mouse_motion, collision_keyboard, collision_enter, collision_exit, collision_cancel},
};
}  // namespace editor_modes

namespace {

constexpr float EDITOR_START_ZOOM = 16.0f;  // pixels per tile at start
constexpr float EDITOR_MIN_ZOOM = 1.0f;     // a tile never gets smaller than one pixel
constexpr int32_t EDITOR_START_MAP_SIZE = 16;
// Most significant digits the New dialog accepts: ten could wrap the 32-bit
// parser into a small, wrong size. Leading zeros do not count.
constexpr int64_t EDITOR_MAX_SIZE_DIGITS = 9;

constexpr vec4 EDITOR_YELLOW = {1, 1, 0, 1};
constexpr float EDITOR_DIALOG_HALF_WIDTH = 120, EDITOR_DIALOG_HALF_HEIGHT = 90;  // pixels
constexpr float EDITOR_UNSAVED_HALF_WIDTH = 170;  // "Unsaved changes", pixels
constexpr vec4 EDITOR_CLEAR = {0, 0, 0, 0};
constexpr float EDITOR_TOOL_GAP_PIXELS = 4;  // inset of each tool's group: a gap between the tools
constexpr float EDITOR_PANEL_HALF_WIDTH = 130;  // pop-up panels

float camera_zoom = EDITOR_START_ZOOM;
vec2 camera_offset = {0, 0};
arrbuf cursor_pos_str;
uint32_t cursor_position;  // UI label of the read-out
uint32_t new_window, new_width, new_height;
uint32_t load_window, load_path;
uint32_t save_window, save_path;
uint32_t extra_window;
uint32_t mode_buttons[EDITOR_MODE_COUNT];  // UI handles: the mode selector's buttons
int32_t menu_shown = 0;  // 0 none, 1 context panel, 2 general panel

// Status line. The text is a fixed buffer: a message is one line, and one
// longer than the window is shortened at the front anyway when drawn.
constexpr size_t STATUS_TEXT_BYTES = 512;
constexpr float STATUS_TEXT_SCALE = 0.375f;    // the UI's text scale
constexpr float STATUS_BOTTOM_GAP_PIXELS = 50;  // centre above the bottom edge, clear of the tool bar row
constexpr float STATUS_PAD_PIXELS = 6;
constexpr float STATUS_SIDE_MARGIN_PIXELS = 10;  // kept free between the box and the window's sides
constexpr int32_t STATUS_FONT = 1;
char status_text[STATUS_TEXT_BYTES] = "";
float status_seconds_left = 0;

// The history outlives the state (Play and back keeps it) as the map does;
// it starts over whenever the editor starts without a map.
edit_history history;
bool history_ready = false;
char* last_path = nullptr;                 // malloc'd: where the map was last saved or loaded; null when none
const char* start_map_path = nullptr;      // command line's map, loaded at the first start
uint32_t unsaved_window;                   // UI handle: the "Unsaved changes" dialog
bool asking = false;                       // that dialog is open
bool ask_when_started = false;             // a close in the level asks here once the editor is back

// What waits on the answer to "Unsaved changes".
enum pending_action : uint32_t { PENDING_NONE, PENDING_NEW, PENDING_LOAD, PENDING_QUIT };
pending_action pending = PENDING_NONE;

const editor_mode_handlers* current_mode() { return &editor_modes::state_vtable[editor.mode]; }

// The current mode's button is framed.
void mark_mode() {
    for (uint32_t mode = 0; mode < EDITOR_MODE_COUNT; mode++)
        if (mode_buttons[mode]) ui_button_set_marked(mode_buttons[mode], mode == editor.mode);
}

void ensure_history() {
    if (history_ready) return;
    hist_init(&history);
    history_ready = true;
}

void remember_path(const char* path) {
    free(last_path);
    last_path = nullptr;
    if (!path) return;
    const size_t bytes = strlen(path) + 1;
    last_path = static_cast<char*>(emalloc(bytes));
    memcpy(last_path, path, bytes);
}

void apply_camera() {
    const vec2 zoom{camera_zoom, camera_zoom};
    gfx_set_camera(&camera_offset, &zoom);
}

// --- widget builders ---

uint32_t make_button(const char* text, const vec4* color, void* user_data, ui_callback callback) {
    uint32_t button = ui_button_new();
    ui_button_set_label(button, editor_make_label(text, color, UI_ALIGN_CENTER));
    ui_button_set_callback(button, user_data, callback);
    return button;
}

uint32_t make_row(uint32_t first, uint32_t second) {
    uint32_t row = ui_layout_new();
    ui_layout_set_order(row, UI_LAYOUT_HORIZONTAL);
    ui_layout_set_border(row, 5, 5, 5, 5);
    ui_layout_append(row, first);
    ui_layout_append(row, second);
    return row;
}

// --- callbacks ---

void select_mode_cbk(uint32_t h, void* user_data) {
    (void)h;
    const auto* row = static_cast<const editor_mode_handlers*>(user_data);
    editor_change_state((uint32_t)(row - editor_modes::state_vtable));
}

// --- dialogs ---

void newbtn_new_cbk(uint32_t h, void* user_data);
void loadbtn_load_cbk(uint32_t h, void* user_data);
void save_btn_cbk(uint32_t h, void* user_data);

// Each dialog: its window, the field that takes the typing first, and its
// main button's action (what Return does too).
struct dialog_row {
    uint32_t* window;
    uint32_t* first_field;
    uint32_t* second_field;  // 0 slot when the dialog has one field
    ui_callback ok;
};
uint32_t no_field = 0;
const dialog_row dialogs[] = {
    {&new_window, &new_width, &new_height, newbtn_new_cbk},  // New
    {&load_window, &load_path, &no_field, loadbtn_load_cbk},  // Load
    {&save_window, &save_path, &no_field, save_btn_cbk},      // Save
};

const dialog_row* dialog_of(uint32_t window) {
    for (const dialog_row& d : dialogs)
        if (*d.window == window) return &d;
    return nullptr;
}

// The typing goes to a field of the dialog without a click on it first.
void focus_field(uint32_t field) { ui_set_text_active(field); }

void close_dialog(uint32_t window) {
    ui_deparent(window);
    const dialog_row* d = dialog_of(window);
    const uint32_t typing = ui_get_text_active();
    if (d && typing && (typing == *d->first_field || typing == *d->second_field)) ui_set_text_active(0);
}

// The open dialog in front (the root's children run front to back), or 0.
uint32_t front_dialog() {
    for (uint32_t c = ui_child(ui_root()); c; c = ui_child_next(c))
        if (dialog_of(c)) return c;
    return 0;
}

void open_cbk(uint32_t h, void* user_data) {
    (void)h;
    const uint32_t window = *static_cast<uint32_t*>(user_data);
    ui_child_prepend(ui_root(), window);
    if (const dialog_row* d = dialog_of(window)) focus_field(*d->first_field);
}

void cancel_cbk(uint32_t h, void* user_data) {
    (void)h;
    close_dialog(*static_cast<uint32_t*>(user_data));
}

void play_cbk(uint32_t h, void* user_data) {
    (void)h;
    (void)user_data;
    gstate_set(GAME_STATE_LEVEL);
}

// A size typed into the New dialog; the field takes digits only.
bool parse_size(uint32_t input, int32_t* out) {
    strview text;
    ui_text_input_get_str(&text, input);
    const char* significant = (const char*)text.begin;
    while (significant + 1 < (const char*)text.end && *significant == '0') significant++;
    if ((const char*)text.end - significant > EDITOR_MAX_SIZE_DIGITS) {
        printf("map size %.*s is too large\n", (int)(text.end - text.begin), (const char*)text.begin);
        editor_status("map size %.*s is too large", (int)(text.end - text.begin), (const char*)text.begin);
        return false;
    }
    return strview_int(&text, out) == 1;
}

void newbtn_new_cbk(uint32_t h, void* user_data) {
    (void)h;
    (void)user_data;
    int32_t width = 0, height = 0;
    // A refused size keeps the dialog, with the typing back in the field to mend.
    if (!parse_size(new_width, &width)) return focus_field(new_width);
    if (!parse_size(new_height, &height)) return focus_field(new_height);
    // Allocate before replacing: map_alloc refuses sizes it cannot hold (and
    // says so), and the map being edited must survive that.
    map* fresh = map_alloc(width, height);
    if (!fresh) {
        editor_status("%s", map_last_problem());
        return focus_field(new_width);
    }
    hist_replace_map(&history, &editor.map, fresh);
    // An empty new map holds nothing to lose, like the one at start-up: it is
    // clean until edited (an undo back to the replaced map is unsaved again).
    hist_mark_saved(&history);
    // A new map has no file yet: Ctrl+S asks for a path rather than writing
    // it over the file of the map it replaced.
    remember_path(nullptr);
    close_dialog(new_window);
    ui_text_input_clear(new_width);
    ui_text_input_clear(new_height);
}

// The path typed into a dialog as a C string (malloc'd).
char* dialog_path(uint32_t input) {
    strview text;
    ui_text_input_get_str(&text, input);
    return strview_str(&text);
}

void loadbtn_load_cbk(uint32_t h, void* user_data) {
    (void)h;
    (void)user_data;
    char* path = dialog_path(load_path);
    map* loaded = editor_open_file(path);
    if (loaded) {
        hist_replace_map(&history, &editor.map, loaded);
        hist_mark_saved(&history);
        remember_path(path);
    }
    free(path);
    if (!loaded) return focus_field(load_path);  // the dialog stays open with its text, the map stays
    close_dialog(load_window);
    ui_text_input_clear(load_path);
}

void run_pending();

// Saved to the last path (true), or no path yet (false: the caller opens the
// Save dialog). A failed write has printed its line and leaves the map unsaved.
bool save_to_last_path(bool* saved) {
    *saved = false;
    if (!last_path) return false;
    if (export_map(last_path) == 1) {
        hist_mark_saved(&history);
        *saved = true;
    }
    return true;
}

void save_btn_cbk(uint32_t h, void* user_data) {
    (void)h;
    (void)user_data;
    char* path = dialog_path(save_path);
    if (export_map(path) == 1) {
        hist_mark_saved(&history);
        remember_path(path);
        close_dialog(save_window);
        ui_text_input_clear(save_path);
        run_pending();  // a Save chosen in "Unsaved changes" goes on with what was asked
    } else {
        focus_field(save_path);
    }
    free(path);
}

void save_cancel_cbk(uint32_t h, void* user_data) {
    (void)h;
    (void)user_data;
    pending = PENDING_NONE;  // no save, so what waited on it does not happen
    close_dialog(save_window);
}

void open_save_dialog() { open_cbk(0, &save_window); }

void run_pending() {
    const pending_action action = pending;
    pending = PENDING_NONE;
    switch (action) {
        case PENDING_NEW: open_cbk(0, &new_window); break;
        case PENDING_LOAD: open_cbk(0, &load_window); break;
        case PENDING_QUIT: init_request_quit(); break;
        case PENDING_NONE: break;
    }
}

// New, Load and closing go through here: with unsaved changes the user is
// asked first. Asked when the dialog would open rather than when its button
// is pressed, so the answer comes before any typing.
void ask_then(pending_action action) {
    pending = action;
    if (!editor_is_unsaved()) {
        run_pending();
        return;
    }
    asking = true;
    ui_child_prepend(ui_root(), unsaved_window);
}

void close_unsaved() {
    asking = false;
    ui_deparent(unsaved_window);
}

void unsaved_save_cbk(uint32_t h, void* user_data) {
    (void)h;
    (void)user_data;
    bool saved = false;
    if (!save_to_last_path(&saved)) {
        close_unsaved();
        open_save_dialog();  // pending waits for that save
        return;
    }
    if (!saved) return;  // the write failed: still asking
    close_unsaved();
    run_pending();
}

void unsaved_discard_cbk(uint32_t h, void* user_data) {
    (void)h;
    (void)user_data;
    close_unsaved();
    run_pending();
}

void unsaved_cancel_cbk(uint32_t h, void* user_data) {
    (void)h;
    (void)user_data;
    pending = PENDING_NONE;
    close_unsaved();
}

void ask_new_cbk(uint32_t h, void* user_data) {
    (void)h;
    (void)user_data;
    ask_then(PENDING_NEW);
}

void ask_load_cbk(uint32_t h, void* user_data) {
    (void)h;
    (void)user_data;
    ask_then(PENDING_LOAD);
}

void process_open_menu() {
    const vec2 offset = menu_shown != 0 ? vec2{60, -160} : vec2{60, -40};
    ui_window_set_position(extra_window, UI_ANCHOR_BOTTOM_LEFT, &offset);
    ui_deparent(editor.context_window);
    ui_deparent(editor.general_window);
    if (menu_shown == 1) ui_child_append(ui_root(), editor.context_window);
    if (menu_shown == 2) ui_child_append(ui_root(), editor.general_window);
}

void context_btn_cbk(uint32_t h, void* user_data) {
    (void)h;
    (void)user_data;
    menu_shown = menu_shown == 1 ? 0 : 1;
    process_open_menu();
}

void general_btn_cbk(uint32_t h, void* user_data) {
    (void)h;
    (void)user_data;
    menu_shown = menu_shown == 2 ? 0 : 2;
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
        ui_button_set_callback(button, const_cast<editor_mode_handlers*>(&editor_modes::state_vtable[mode]), select_mode_cbk);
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
    ui_layout_append(layout, make_button("Save", &EDITOR_YELLOW, &save_window, open_cbk));
    ui_layout_append(layout, make_button("Load", &EDITOR_YELLOW, nullptr, ask_load_cbk));
    ui_layout_append(layout, make_button("New", &EDITOR_YELLOW, nullptr, ask_new_cbk));
    ui_layout_append(layout, make_button("Play", &EDITOR_YELLOW, nullptr, play_cbk));
    uint32_t w = editor_make_window({40, 40}, UI_ANCHOR_TOP_RIGHT, {-40, 40}, false);
    ui_window_append_child(w, layout);
    ui_child_append(ui_root(), w);
}

// A decorated dialog window in the screen centre around a column of rows.
uint32_t build_dialog(const char* title, uint32_t first_row, uint32_t second_row, uint32_t third_row) {
    uint32_t column = ui_layout_new();
    ui_layout_set_order(column, UI_LAYOUT_VERTICAL);
    ui_layout_set_border(column, 30, 30, 20, 20);
    ui_layout_set_fixed_size(column, 20);
    ui_layout_append(column, first_row);
    ui_layout_append(column, second_row);
    if (third_row) ui_layout_append(column, third_row);
    uint32_t w = editor_make_window({EDITOR_DIALOG_HALF_WIDTH, EDITOR_DIALOG_HALF_HEIGHT}, UI_ANCHOR_CENTER, {0, 0}, true);
    ui_window_set_title(w, title);
    ui_window_append_child(w, column);
    return w;
}

void build_dialogs() {
    new_width = ui_text_input_new();
    new_height = ui_text_input_new();
    ui_text_input_set_filter(new_width, ui_text_filter_digit);
    ui_text_input_set_filter(new_height, ui_text_filter_digit);
    new_window = build_dialog("New", make_row(editor_make_label("Width: ", &EDITOR_YELLOW, UI_ALIGN_CENTER), new_width),
                              make_row(editor_make_label("Height: ", &EDITOR_YELLOW, UI_ALIGN_CENTER), new_height),
                              make_row(make_button("New", nullptr, nullptr, newbtn_new_cbk),
                                       make_button("Cancel", nullptr, &new_window, cancel_cbk)));

    load_path = ui_text_input_new();
    ui_text_input_set_filter(load_path, ui_text_filter_drawable);
    load_window = build_dialog("Load", make_row(editor_make_label("Path: ", &EDITOR_YELLOW, UI_ALIGN_CENTER), load_path),
                               make_row(make_button("Load", nullptr, nullptr, loadbtn_load_cbk),
                                        make_button("Cancel", nullptr, &load_window, cancel_cbk)),
                               0);

    save_path = ui_text_input_new();
    ui_text_input_set_filter(save_path, ui_text_filter_drawable);
    save_window = build_dialog("Save", make_row(editor_make_label("Path: ", &EDITOR_YELLOW, UI_ALIGN_CENTER), save_path),
                               make_row(make_button("Save", nullptr, nullptr, save_btn_cbk),
                                        make_button("Cancel", nullptr, nullptr, save_cancel_cbk)),
                               0);

    uint32_t answers = ui_layout_new();
    ui_layout_set_order(answers, UI_LAYOUT_HORIZONTAL);
    ui_layout_set_border(answers, 5, 5, 5, 5);
    ui_layout_append(answers, make_button("Save", nullptr, nullptr, unsaved_save_cbk));
    ui_layout_append(answers, make_button("Discard", nullptr, nullptr, unsaved_discard_cbk));
    ui_layout_append(answers, make_button("Cancel", nullptr, nullptr, unsaved_cancel_cbk));
    unsaved_window = build_dialog("Unsaved changes",
                                  editor_make_label("Save the map first?", &EDITOR_YELLOW, UI_ALIGN_CENTER), answers, 0);
    // Wider than the other dialogs: three answers side by side keep their words whole.
    const vec2 unsaved_half_size{EDITOR_UNSAVED_HALF_WIDTH, EDITOR_DIALOG_HALF_HEIGHT};
    ui_window_set_size(unsaved_window, &unsaved_half_size);
}

void build_tool_bar() {
    uint32_t layout = ui_layout_new();
    ui_layout_append(layout, make_button("ctx", &EDITOR_YELLOW, nullptr, context_btn_cbk));
    ui_layout_append(layout, make_button("gen", &EDITOR_YELLOW, nullptr, general_btn_cbk));
    extra_window = editor_make_window({60, 10}, UI_ANCHOR_BOTTOM_LEFT, {60, -40}, false);
    ui_window_append_child(extra_window, layout);

    editor.cursor_window = editor_make_window({90, 15}, UI_ANCHOR_BOTTOM_LEFT, {90, -15}, false);
    // The panels are wider than the tool bar beneath them: at half width 90
    // a row's label cell is narrower than "Cursor Size: " or "Alpha After: "
    // and the labels were cut off.
    editor.context_window = editor_make_window({EDITOR_PANEL_HALF_WIDTH, 60}, UI_ANCHOR_BOTTOM_LEFT,
                                        {EDITOR_PANEL_HALF_WIDTH, -90}, false);
    editor.general_window = editor_make_window({EDITOR_PANEL_HALF_WIDTH, 60}, UI_ANCHOR_BOTTOM_LEFT,
                                        {EDITOR_PANEL_HALF_WIDTH, -90}, false);
}

// The read-out shows the world position of the last pointer event the editor saw.
void update_read_out(vec2 world) {
    arrbuf_clear(&cursor_pos_str);
    arrbuf_printf(&cursor_pos_str, "%0.2f,%0.2f\n", (double)world.x, (double)world.y);
    // printing may move the block; the label keeps a pointer, so set it again
    ui_label_set_text(cursor_position, reinterpret_cast<const char*>(cursor_pos_str.data));
}

vec2 event_world_position(int32_t x, int32_t y) {
    const vec2 pixel{(float)x, (float)y};
    vec2 world;
    gfx_pixel_to_world(&pixel, &world);
    return world;
}

}  // namespace

// --- game-state handlers ---

void GAME_STATE_LEVEL_EDIT_init() {
    arrbuf_init(&cursor_pos_str);
    build_mode_selector();
    build_read_out();
    build_main_menu();
    build_dialogs();
    build_tool_bar();
    ensure_history();
    if (!editor.map) {
        remember_path(nullptr);
        if (start_map_path) {
            // A map that fails to load has printed its line; the editor then
            // starts with the empty map, as without a path.
            editor.map = editor_open_file(start_map_path);
            if (editor.map) remember_path(start_map_path);
            start_map_path = nullptr;
        }
        if (!editor.map) editor.map = map_alloc(EDITOR_START_MAP_SIZE, EDITOR_START_MAP_SIZE);
        // The map it starts with is the saved state, and nothing before it
        // can be taken back.
        hist_clear(&history);
        hist_mark_saved(&history);
    }
    asking = false;
    pending = PENDING_NONE;
    for (const auto& row : editor_modes::state_vtable) row.init();
    current_mode()->enter();
    mark_mode();
    ui_child_append(ui_root(), editor.cursor_window);
    ui_child_append(ui_root(), extra_window);
    // The panels are rebuilt closed, so the remembered open panel is dropped
    // too; otherwise the first press of that panel's button would show nothing.
    menu_shown = 0;
    apply_camera();
    if (ask_when_started) {
        ask_when_started = false;
        ask_then(PENDING_QUIT);
    }
}

void GAME_STATE_LEVEL_EDIT_end() {
    hist_commit(&history);  // a stroke cannot outlive the state that draws it
    for (const auto& row : editor_modes::state_vtable) row.terminate();
    arrbuf_free(&cursor_pos_str);
    ui_reset();
    cursor_position = 0;  // the label went with the UI
    for (uint32_t& button : mode_buttons) button = 0;
}

void GAME_STATE_LEVEL_EDIT_update(float dt) {
    if (status_seconds_left <= 0) return;
    status_seconds_left -= dt;
    if (status_seconds_left <= 0) status_text[0] = 0;
}

namespace {

// The status line over the map, beneath the windows (the UI is drawn later),
// in window pixels: the camera is switched off for it and on again.
void draw_status() {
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

namespace {

// Return does what the front dialog's main button does, Escape cancels it.
// A held key's repeats do nothing: one press, one answer.
bool handle_dialog_key(const SDL_Event* event) {
    const SDL_Keycode key = event->key.keysym.sym;
    const bool confirm = key == SDLK_RETURN || key == SDLK_KP_ENTER, escape = key == SDLK_ESCAPE;
    if (!confirm && !escape) return false;
    const uint32_t window = front_dialog();
    if (!window) return false;
    if (event->key.repeat) return true;
    if (confirm)
        dialog_of(window)->ok(0, nullptr);
    else
        close_dialog(window);
    return true;
}

}  // namespace

// A key released over a window, or after a mode switch, would otherwise stay
// held for the mode that saw it go down (left Ctrl: the wheel would zoom on
// its own), so every release reaches both modes; presses follow the UI rule.
namespace {

// Ctrl shortcuts. None acts while a text field has focus: the keys are the
// field's then (no field here gives Ctrl keys a meaning, so they do nothing),
// nor while "Unsaved changes" waits for its answer. They act with the
// pointer over a window, where other keys do not reach the modes.
bool editor_shortcut(const SDL_Event* event) {
    if (asking && event->key.keysym.sym == SDLK_ESCAPE) {
        unsaved_cancel_cbk(0, nullptr);  // Escape cancels, as in the other dialogs
        return true;
    }
    const uint16_t mods = event->key.keysym.mod;
    if (!(mods & KMOD_CTRL) || (mods & KMOD_ALT)) return false;
    if (ui_get_text_active() != 0 || asking) return false;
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
            if (shift) {
                open_save_dialog();
            } else {
                bool saved = false;
                if (!save_to_last_path(&saved)) open_save_dialog();
            }
            return true;
        case SDLK_o:
            if (!repeat) ask_then(PENDING_LOAD);
            return true;
        case SDLK_n:
            if (!repeat) ask_then(PENDING_NEW);
            return true;
        default: return false;
    }
}

}  // namespace

void GAME_STATE_LEVEL_EDIT_keyboard(SDL_Event* event) {
    if (event->type == SDL_KEYUP) {
        for (const auto& row : editor_modes::state_vtable)
            if (row.keyboard) row.keyboard(event);
        return;
    }
    if (editor_shortcut(event)) return;
    // Return and Escape answer the dialog in front, wherever the pointer is.
    if (handle_dialog_key(event)) return;
    if (ui_is_active()) return;
    if (current_mode()->keyboard) current_mode()->keyboard(event);
}

void GAME_STATE_LEVEL_EDIT_mouse_wheel(SDL_Event* event) {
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

void editor_move_camera(const vec2* delta) {
    camera_offset = {camera_offset.x - delta->x, camera_offset.y - delta->y};
    apply_camera();
}

void editor_delta_zoom(float dz) {
    float zoom = camera_zoom + dz;
    if (EDITOR_MIN_ZOOM > zoom) zoom = EDITOR_MIN_ZOOM;
    camera_zoom = zoom;
    apply_camera();
}

// The world point under the pixel before the zoom is put back under it:
// offset' = pixel - world * zoom'.
void editor_zoom_at(float dz, vec2 pixel) {
    const float before = camera_zoom;
    const vec2 world{(pixel.x - camera_offset.x) / before, (pixel.y - camera_offset.y) / before};
    editor_delta_zoom(dz);
    camera_offset = {pixel.x - world.x * camera_zoom, pixel.y - world.y * camera_zoom};
    apply_camera();
}

// A wheel event carries no position in the SDL versions this builds with
// everywhere, so the pointer is where the last motion left it (the UI sees
// every motion, windows or not).
void editor_zoom_at_pointer(float dz) { editor_zoom_at(dz, ui_get_mouse_pos()); }

float editor_get_zoom() { return camera_zoom; }

vec2 editor_get_camera_offset() { return camera_offset; }

void editor_change_state(uint32_t mode) {
    if (mode >= EDITOR_MODE_COUNT) return;
    current_mode()->exit();
    editor_modes::state_vtable[mode].enter();
    editor.mode = mode;
    mark_mode();
}

// map_save writes through a temporary file and a rename, keeping the old file
// whole on failure; every outcome prints one line naming the path.
int export_map(const char* path) {
    const char* reason = map_save(editor.map, path);
    if (reason) {
        printf("Error saving file: %s: %s\n", path, reason);
        editor_status("Error saving file: %s: %s", path, reason);
    } else {
        printf("File saved at %s\n", path);
        editor_status("File saved at %s", path);
#ifdef __EMSCRIPTEN__
        // The browser keeps files only in memory: copy the saves folder to
        // IndexedDB now, so a reload (or a closed tab) keeps this map.
        EM_ASM({
            FS.syncfs(false, function(err) {
                if (err) console.log('saving maps to the browser failed: ' + err);
                else console.log('maps stored in the browser');
            });
        });
#endif
    }
    return reason ? 0 : 1;
}

map* editor_open_file(const char* path) {
    // map_load is silent about a file it cannot open (it reports bad
    // contents itself); say that one here so every failed load prints a line.
    // access, not fopen: opening a FIFO would block until a writer comes.
    if (access(path, R_OK) != 0) {
        printf("cannot open map file %s\n", path);
        editor_status("cannot open map file %s", path);
        return nullptr;
    }
    map* loaded = map_load(path);
    if (!loaded) editor_status("%s", map_last_problem());
    return loaded;
}

// --- changes to the map ---

void editor_edit_begin() { hist_begin(&history); }

void editor_edit_end() { hist_commit(&history); }

void editor_set_tile(int32_t layer, int32_t x, int32_t y, int32_t value) {
    const map* m = editor.map;
    assert(layer >= 0 && layer < MAP_LAYERS && x >= 0 && y >= 0 && x < m->width && y < m->height);
    hist_set_tile(&history, editor.map, (int64_t)layer * m->width * m->height + (int64_t)y * m->width + x, value);
}

void editor_add_collision(vec2 pos, vec2 half_size) { hist_add_collision(&history, editor.map, pos, half_size); }

void editor_remove_collision(map_collision* rect) { hist_remove_collision(&history, editor.map, rect); }

bool editor_undo() {
    const bool undone = hist_undo(&history, &editor.map, edit_tiles_touch);
    editor_status(undone ? "Undo" : "Nothing to undo");
    return undone;
}

bool editor_redo() {
    const bool redone = hist_redo(&history, &editor.map, edit_tiles_touch);
    editor_status(redone ? "Redo" : "Nothing to redo");
    return redone;
}

bool editor_is_unsaved() { return history_ready && hist_is_dirty(&history); }

const char* editor_last_path() { return last_path ? last_path : ""; }

// --- start-up and closing ---

void editor_set_start_map(const char* path) { start_map_path = path; }

// From the level the editor comes back first, so the question is asked
// where the map is shown and can be saved.
bool editor_close_requested() {
    if (!editor_is_unsaved()) return true;
    if (gstate_current() != GAME_STATE_LEVEL_EDIT) {
        ask_when_started = true;
        gstate_set(GAME_STATE_LEVEL_EDIT);
        return false;
    }
    ask_then(PENDING_QUIT);
    return false;
}

#ifdef __EMSCRIPTEN__
// The page's "Open map from disk" writes the chosen file into the file system
// and calls this: the map is loaded as the Load dialog loads one. Only in the
// editor: the level borrows the map while it runs.
extern "C" EMSCRIPTEN_KEEPALIVE int web_open_map(const char* path) {
    if (gstate_current() != GAME_STATE_LEVEL_EDIT || asking) {
        printf("cannot open map file %s: back in the editor, with no question open, first\n", path);
        return 0;
    }
    map* loaded = editor_open_file(path);
    if (!loaded) return 0;
    // No "Unsaved changes" question: the file is already chosen, and the
    // replaced map is one undo step away. The opened map counts as unsaved
    // (it lives only in the page's memory) and has no path for Ctrl+S yet.
    hist_replace_map(&history, &editor.map, loaded);
    remember_path(nullptr);
    printf("Map opened from %s\n", path);
    editor_status("Map opened from %s (Ctrl+Z brings the previous map back)", path);
    return 1;
}

// The page's "Download map": the map being edited, written to `path` (its
// extension picks the format) for the page to hand to the browser.
extern "C" EMSCRIPTEN_KEEPALIVE int web_download_map(const char* path) {
    const char* reason = map_save(editor.map, path);
    if (reason) printf("Error saving file: %s: %s\n", path, reason);
    return reason ? 0 : 1;
}
#endif

void load_map(const char* path) {
    map* loaded = map_load(path);
    if (!loaded) die("failed loading file %s\n", path);
    ensure_history();
    hist_replace_map(&history, &editor.map, loaded);
    hist_mark_saved(&history);
    remember_path(path);
}

void editor_status(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(status_text, sizeof status_text, format, args);
    va_end(args);
    // One line: a trailing line break (as printed lines have) is dropped.
    status_text[strcspn(status_text, "\n")] = 0;
    status_seconds_left = EDITOR_STATUS_SECONDS;
}

const char* editor_status_text() { return status_text; }

const char* editor_cursor_text() {
    return cursor_position ? static_cast<const ui_label*>(ui_data(cursor_position))->text : "";
}

// --- widget builders ---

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
    ui_layout_set_border(row, 2, 2, 2, 2);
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

// The checkboxes act as radio buttons: the chosen one is on and its group lit.
void editor_mark_tool(const uint32_t* checkboxes, int32_t tool_count, int32_t chosen) {
    for (int32_t tool = 0; tool < tool_count; tool++) {
        ui_checkbox_set_toggled(checkboxes[tool], tool == chosen);
        const uint32_t group = ui_get_parent(checkboxes[tool]);
        if (group && ui_get_type(group) == UI_LAYOUT)
            ui_layout_set_background(group, tool == chosen ? &UI_COLOR_MARKED : &EDITOR_CLEAR);
    }
}
