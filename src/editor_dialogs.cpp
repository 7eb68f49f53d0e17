// The editor's dialogs (New, Load, Save, "Unsaved changes"), the action that
// waits on the question's answer, and the file operations behind them. Relies
// on the editor state for the map, its history, the status line and the
// widget builders.
#include "editor_dialogs.hpp"

#include "game_state.hpp"
#include "assets.hpp"
#include "editor_core.hpp"
#include "recent_files.hpp"
#include "sheet_add.hpp"
#include "widgets/widgets.hpp"

#include <sys/stat.h>
#include <unistd.h>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Most significant digits the New dialog accepts: ten could wrap the 32-bit
// parser into a small, wrong size. Leading zeros do not count.
constexpr int64_t EDITOR_MAX_SIZE_DIGITS = 9;

constexpr vec4 EDITOR_YELLOW = {1, 1, 0, 1};
constexpr float EDITOR_DIALOG_HALF_WIDTH = 120, EDITOR_DIALOG_HALF_HEIGHT = 90;  // pixels
constexpr float EDITOR_UNSAVED_HALF_WIDTH = 170;                                 // "Unsaved changes", pixels
constexpr float EDITOR_KEEP_HALF_WIDTH = 380;                                    // "Save would drop", pixels
// Load and Save: the path field has the row to itself, wide enough for a
// path of 40 characters at the UI's text size (about 330 pixels).
constexpr float EDITOR_PATH_DIALOG_HALF_WIDTH = 220;

uint32_t new_window, new_width, new_height;  // UI handles
uint32_t load_window, load_path;             // UI handles
uint32_t save_window, save_path;             // UI handles
uint32_t unsaved_window;                     // UI handle: the "Unsaved changes" dialog
uint32_t recent_window;                      // UI handle: the recent maps, under the Load dialog while it is open
uint32_t recent_list;                        // UI handle: its column of buttons, rebuilt at each opening
// What the recent list's buttons fill in, as shown at the opening.
char recent_shown[RECENT_FILES_MAX][4096];
char recent_labels[RECENT_FILES_MAX][64];  // the buttons' labels keep pointers to these
bool recent_read = false;                  // the list is read from its file once a run
bool asking = false;                       // that dialog is open
bool ask_when_started = false;             // a close in the level asks here once the editor is back
editor_pending pending = EDITOR_PENDING_NONE;
char* last_path = nullptr;  // malloc'd: where the map was last saved or loaded; null when none
uint32_t keep_window;       // UI handle: the question before a save that would drop things

// "Add tile sheet": a path, a tile size, and a line saying what was wrong.
uint32_t add_sheet_window, add_sheet_path, add_sheet_size;  // UI handles
char add_sheet_line[MAP_SHEET_PATH_BYTES + 200];            // its label keeps the pointer
// What the line says until something was refused: the form of both fields.
constexpr const char* ADD_SHEET_HINT = "as tiles/forest.png, tile size 16 or 16 x 24";
bool add_sheet_for_new = false;  // the sheet is for the map New makes, not the one being edited
// The sheets the New dialog gives its map, in a map of no cells: map_add_sheet
// checks the limit and chooses their first values as it will for the new map.
map* new_sheets = nullptr;
char new_sheets_line[200];                           // the New dialog's line naming them
constexpr float EDITOR_ADD_SHEET_HALF_HEIGHT = 110;  // four rows: path, size, the line, the buttons
constexpr float EDITOR_NEW_EXTRA_HALF_HEIGHT = 20;   // the New dialog's row of sheets, below its buttons

// The file the map was opened from, when that file held things the map does
// not keep (map_last_dropped): a save over it asks first. Cleared once it is
// overwritten, or when another map replaces this one.
std::string unkept_path, unkept_list;
int32_t unkept_count = 0;
// The question's texts (labels keep the pointer) and what it is about.
char keep_question[320], keep_list[320], keep_copy_label[160];
std::string keep_target;        // the file that would lose things
bool keep_from_dialog = false;  // asked from the Save dialog (closed once saved)

// A path field alone in its row: the title says what it is, and the label's
// half of the row goes to the path.
uint32_t path_row(uint32_t field) {
    uint32_t row = ui_layout_new();
    ui_layout_set_order(row, UI_LAYOUT_HORIZONTAL);
    ui_layout_set_border(row, 5, 5, 5, 5);
    ui_layout_append(row, field);
    return row;
}

uint32_t make_row(uint32_t first, uint32_t second) {
    uint32_t row = ui_layout_new();
    ui_layout_set_order(row, UI_LAYOUT_HORIZONTAL);
    ui_layout_set_border(row, 5, 5, 5, 5);
    ui_layout_append(row, first);
    ui_layout_append(row, second);
    return row;
}

void newbtn_new_cbk(uint32_t h, void* user_data);
void add_sheet_ok_cbk(uint32_t h, void* user_data);
void keep_copy_cbk(uint32_t h, void* user_data);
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
    {&new_window, &new_width, &new_height, newbtn_new_cbk},   // New
    {&load_window, &load_path, &no_field, loadbtn_load_cbk},  // Load
    {&save_window, &save_path, &no_field, save_btn_cbk},      // Save
    {&keep_window, &no_field, &no_field, keep_copy_cbk},      // the save that would drop things: Return keeps them
    {&add_sheet_window, &add_sheet_path, &add_sheet_size, add_sheet_ok_cbk},  // Add tile sheet
};

const dialog_row* dialog_of(uint32_t window) {
    for (const dialog_row& d : dialogs)
        if (*d.window == window) return &d;
    return nullptr;
}

// The typing goes to a field of the dialog without a click on it first.
void focus_field(uint32_t field) {
    ui_set_text_active(field);
}

void close_dialog(uint32_t window) {
    ui_deparent(window);
    if (window == load_window) ui_deparent(recent_window);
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

// New proposes the size of the map being edited, selected so typing
// replaces it: a map "like this one, but wider" needs one number typed.
void propose_size() {
    char number[16];
    snprintf(number, sizeof number, "%d", (int)editor.map->width);
    ui_text_input_set_text(new_width, number);
    snprintf(number, sizeof number, "%d", (int)editor.map->height);
    ui_text_input_set_text(new_height, number);
    ui_text_input_select_all(new_width);
    ui_text_input_select_all(new_height);
}

void show_recent();

// The New dialog's sheet button says what it adds to: "Add tile sheet" while
// the new map would paint with the terrain sheet, else the sheets' file names
// (their start, as many as fit the dialog) and a "+" for one more.
constexpr size_t NEW_SHEETS_LABEL_CHARS = 14;
void show_new_sheets() {
    if (!new_sheets || new_sheets->sheet_count == 0) {
        snprintf(new_sheets_line, sizeof new_sheets_line, "Add tile sheet");
        return;
    }
    std::string names;
    for (int32_t i = 0; i < new_sheets->sheet_count; i++) {
        const char* slash = strrchr(new_sheets->sheets[i].image, '/');
        std::string name = slash ? slash + 1 : new_sheets->sheets[i].image;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0) name.resize(name.size() - 4);
        names += (i ? ", " : "") + name;
    }
    if (names.size() > NEW_SHEETS_LABEL_CHARS) {
        size_t cut = NEW_SHEETS_LABEL_CHARS;
        while (cut > 0 && ((unsigned char)names[cut] & 0xC0) == 0x80) cut--;  // whole characters only
        names.resize(cut);
        names += "..";
    }
    snprintf(new_sheets_line, sizeof new_sheets_line, "Sheets: %s +", names.c_str());
}

// A new map starts with the terrain sheet until sheets are added for it.
void forget_new_sheets() {
    map_free(new_sheets);
    new_sheets = nullptr;
    show_new_sheets();
}

void open_cbk(uint32_t h, void* user_data) {
    (void)h;
    const uint32_t window = *static_cast<uint32_t*>(user_data);
    if (window == new_window) {
        propose_size();
        forget_new_sheets();
    }
    if (window == load_window) show_recent();
    ui_child_prepend(ui_root(), window);
    if (const dialog_row* d = dialog_of(window)) focus_field(*d->first_field);
}

// A recent map clicked: its path in the field, ready to confirm or mend.
void recent_cbk(uint32_t h, void* user_data) {
    (void)h;
    ui_text_input_set_text(load_path, static_cast<const char*>(user_data));
    focus_field(load_path);
}

// The recent list under the Load dialog: the maps opened or saved last, or
// on a first start (no list yet) the demo village, so there is something to open.
constexpr float RECENT_ROW_HALF_HEIGHT = 11;
constexpr size_t RECENT_LABEL_CHARS = 52;  // longer paths lose their start: the file's name is what tells
void show_recent() {
    if (!recent_read) {
        recent_files_load();
        recent_read = true;
    }
    int32_t count = 0;
    for (; count < recent_files_count(); count++)
        snprintf(recent_shown[count], sizeof recent_shown[count], "%s", recent_files_get(count));
    if (count == 0 && assets_demo_map())
        snprintf(recent_shown[count++], sizeof recent_shown[0], "%s", assets_demo_map());
    if (recent_list) ui_del_object(recent_list);
    recent_list = ui_layout_new();
    ui_layout_set_order(recent_list, UI_LAYOUT_VERTICAL);
    ui_layout_set_fixed_size(recent_list, RECENT_ROW_HALF_HEIGHT);
    ui_layout_set_border(recent_list, 8, 8, 6, 6);
    for (int32_t i = 0; i < count; i++) {
        const char* path = recent_shown[i];
        const size_t length = strlen(path);
        char* label = recent_labels[i];
        const size_t label_size = sizeof recent_labels[i];
        if (length > RECENT_LABEL_CHARS) {
            const char* tail = path + length - RECENT_LABEL_CHARS;
            while ((*tail & 0xC0) == 0x80) tail++;  // whole characters only
            snprintf(label, label_size, "...%s", tail);
        } else {
            snprintf(label, label_size, "%s", path);
        }
        ui_layout_append(recent_list, editor_make_button(label, nullptr, recent_shown[i], recent_cbk));
    }
    ui_window_append_child(recent_window, recent_list);
    // Just under the Load dialog, as tall as its rows.
    const float half_height = RECENT_ROW_HALF_HEIGHT * (float)count + 6;
    const vec2 half_size{EDITOR_PATH_DIALOG_HALF_WIDTH, half_height};
    ui_window_set_size(recent_window, &half_size);
    const vec2 offset{0, EDITOR_DIALOG_HALF_HEIGHT + 30 + half_height};
    ui_window_set_position(recent_window, UI_ANCHOR_CENTER, &offset);
    if (count > 0) ui_child_prepend(ui_root(), recent_window);
}

// Tab gives the typing to the front dialog's next field, Shift+Tab to the
// one before, round the ends; a dialog of one field keeps it.
void step_field(const dialog_row* d, bool back) {
    const uint32_t fields[] = {*d->first_field, *d->second_field};
    const int count = fields[1] ? 2 : 1;
    int at = -1;
    for (int i = 0; i < count; i++)
        if (ui_get_text_active() == fields[i]) at = i;
    const int next = at < 0 ? 0 : (at + (back ? count - 1 : 1)) % count;
    focus_field(fields[next]);
}

void cancel_cbk(uint32_t h, void* user_data) {
    (void)h;
    close_dialog(*static_cast<uint32_t*>(user_data));
}

// A size typed into the New dialog; the field takes digits only. The digit
// count is checked here so that the message names the size; the number itself
// is read by the whole-token parser the map reader reads its sizes with.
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
    // A field left empty reads as 0 (a map without cells); the whole-token
    // parser, made for files, refuses an empty token.
    int64_t size = 0;
    if (text.begin != text.end && !strview_parse_int(&text, 0, INT32_MAX, &size)) return false;
    *out = (int32_t)size;
    return true;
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
    if (new_sheets) {
        fresh->sheet_count = new_sheets->sheet_count;
        memcpy(fresh->sheets, new_sheets->sheets, sizeof fresh->sheets);
    }
    forget_new_sheets();
    editor_replace_map(fresh);
    // An empty new map holds nothing to lose, like the one at start-up: it is
    // clean until edited (an undo back to the replaced map is unsaved again).
    editor_mark_saved();
    // A new map has no file yet: Ctrl+S asks for a path rather than writing
    // it over the file of the map it replaced.
    editor_remember_path(nullptr);
    editor_note_unkept(nullptr);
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

// Why a sheet was not added: on the dialog's own line, where the typing is,
// and printed as every refusal is.
void add_sheet_refused(const char* why, uint32_t field) {
    snprintf(add_sheet_line, sizeof add_sheet_line, "%s", why);
    printf("cannot add the tile sheet: %s\n", why);
    focus_field(field);
}

// The sheet typed goes to the map being edited (an undo step: the map
// without it is kept whole in the history, as New and Load keep theirs), or
// to the sheets the New dialog gives its map.
void add_sheet_ok_cbk(uint32_t h, void* user_data) {
    (void)h;
    (void)user_data;
    char* path = dialog_path(add_sheet_path);
    char* size = dialog_path(add_sheet_size);
    map_sheet sheet{};
    // A sheet for a new map, or for one never saved, is found from the
    // working folder; else from the folder of the map's file, where the map
    // file will name it relative to.
    const char* why = sheet_add_describe(add_sheet_for_new ? "" : editor_last_path(), path, size, &sheet);
    const uint32_t field = why && strncmp(why, "tile size", 9) == 0 ? add_sheet_size : add_sheet_path;
    free(path);
    free(size);
    if (why) return add_sheet_refused(why, field);
    if (add_sheet_for_new) {
        if (!new_sheets) new_sheets = map_alloc(0, 0);
        sheet.first = 0;
        if ((why = new_sheets ? map_add_sheet(new_sheets, &sheet) : "out of memory"))
            return add_sheet_refused(why, field);
        show_new_sheets();
        printf("tile sheet %s for the new map\n", sheet.image);
    } else {
        map* with_sheet = sheet_add_to_copy(editor.map, &sheet, &why);
        if (!with_sheet) return add_sheet_refused(why, field);
        editor_replace_map(with_sheet);
        const map_sheet& added = editor.map->sheets[editor.map->sheet_count - 1];
        // Its first tile in the pencil: the picker shows the new sheet's tab.
        editor.current_tile = added.first;
        printf("Tile sheet %s added: tile values %d to %d\n", added.image, added.first,
               added.first + std::max(added.tile_count, 1) - 1);
        editor_status("Tile sheet %s added: tile values %d to %d", added.image, added.first,
                      added.first + std::max(added.tile_count, 1) - 1);
    }
    add_sheet_line[0] = 0;
    close_dialog(add_sheet_window);
    ui_text_input_clear(add_sheet_path);
    ui_text_input_clear(add_sheet_size);
}

void add_sheet_from_new_cbk(uint32_t h, void* user_data) {
    (void)h;
    (void)user_data;
    editor_dialogs_open_add_sheet(true);
}

void loadbtn_load_cbk(uint32_t h, void* user_data) {
    (void)h;
    (void)user_data;
    char* path = dialog_path(load_path);
    map* loaded = editor_open_file(path);
    if (loaded) {
        editor_replace_map(loaded);
        editor_mark_saved();
        editor_remember_path(path);
        editor_note_unkept(path);
    }
    free(path);
    if (!loaded) return focus_field(load_path);  // the dialog stays open with its text, the map stays
    close_dialog(load_window);
    ui_text_input_clear(load_path);
}

void run_pending();

// Whether path names the file the map came from with things it does not
// keep: the same string, or the same file reached another way.
bool save_would_drop(const char* path) {
    if (!unkept_count || unkept_path.empty()) return false;
    if (unkept_path == path) return true;
    struct stat a, b;
    return stat(unkept_path.c_str(), &a) == 0 && stat(path, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// "PATH holds N things Tilecast does not keep: …", with the copy that keeps
// the file as it is and what was made here in our own format.
void ask_before_dropping(const char* path, bool from_dialog) {
    keep_target = path;
    keep_from_dialog = from_dialog;
    snprintf(keep_question, sizeof keep_question, "%s holds %d thing%s Tilecast does not keep:", path, unkept_count,
             unkept_count == 1 ? "" : "s");
    snprintf(keep_list, sizeof keep_list, "%s", unkept_list.c_str());
    const char* slash = strrchr(path, '/');
    snprintf(keep_copy_label, sizeof keep_copy_label, "Save a copy as %s.txt", slash ? slash + 1 : path);
    printf("%s %s; Save a copy as %s.txt / Overwrite / Cancel\n", keep_question, keep_list, path);
    editor_status("%s %s", keep_question, keep_list);
    ui_child_prepend(ui_root(), keep_window);
}

// Saved to the last path (true), or no path yet (false: the caller opens the
// Save dialog). A failed write has printed its line and leaves the map
// unsaved; a save that would drop things asks first (*asked, nothing saved).
bool save_to_last_path(bool* saved, bool* asked = nullptr) {
    *saved = false;
    if (asked) *asked = false;
    if (!last_path) return false;
    if (save_would_drop(last_path)) {
        ask_before_dropping(last_path, false);
        if (asked) *asked = true;
        return true;
    }
    if (export_map(last_path) == 1) {
        editor_mark_saved();
        *saved = true;
    }
    return true;
}

// The save after the question: to the file itself (Overwrite) or beside it.
void keep_save_to(const std::string& path) {
    if (export_map(path.c_str()) != 1) return;  // the question stays: the work is not saved
    editor_mark_saved();
    editor_remember_path(path.c_str());
    if (path == keep_target) unkept_count = 0;  // the file no longer holds them
    ui_deparent(keep_window);
    if (keep_from_dialog) {
        close_dialog(save_window);
        ui_text_input_clear(save_path);
    }
    run_pending();
}

void keep_copy_cbk(uint32_t h, void* user_data) {
    (void)h;
    (void)user_data;
    keep_save_to(keep_target + ".txt");
}

void keep_overwrite_cbk(uint32_t h, void* user_data) {
    (void)h;
    (void)user_data;
    keep_save_to(keep_target);
}

void keep_cancel_cbk(uint32_t h, void* user_data) {
    (void)h;
    (void)user_data;
    pending = EDITOR_PENDING_NONE;  // nothing saved: what waited on the save does not happen
    ui_deparent(keep_window);
    if (keep_from_dialog) focus_field(save_path);
}

void save_btn_cbk(uint32_t h, void* user_data) {
    (void)h;
    (void)user_data;
    char* path = dialog_path(save_path);
    if (save_would_drop(path)) {
        ask_before_dropping(path, true);
    } else if (export_map(path) == 1) {
        editor_mark_saved();
        editor_remember_path(path);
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
    pending = EDITOR_PENDING_NONE;  // no save, so what waited on it does not happen
    close_dialog(save_window);
}

void run_pending() {
    const editor_pending action = pending;
    pending = EDITOR_PENDING_NONE;
    switch (action) {
        case EDITOR_PENDING_NEW: open_cbk(0, &new_window); break;
        case EDITOR_PENDING_LOAD: open_cbk(0, &load_window); break;
        case EDITOR_PENDING_QUIT: gstate_request_quit(); break;
        case EDITOR_PENDING_NONE: break;
    }
}

void close_unsaved() {
    asking = false;
    ui_deparent(unsaved_window);
}

void unsaved_save_cbk(uint32_t h, void* user_data) {
    (void)h;
    (void)user_data;
    bool saved = false, asked = false;
    if (!save_to_last_path(&saved, &asked)) {
        close_unsaved();
        editor_dialogs_open_save();  // pending waits for that save
        return;
    }
    if (asked) {
        close_unsaved();  // pending waits for the answer about what would be dropped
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
    editor_dialogs_cancel_unsaved();
}

// A decorated dialog window in the screen centre around a column of rows.
uint32_t build_dialog(const char* title, uint32_t first_row, uint32_t second_row, uint32_t third_row,
                      uint32_t fourth_row = 0) {
    uint32_t column = ui_layout_new();
    ui_layout_set_order(column, UI_LAYOUT_VERTICAL);
    ui_layout_set_border(column, 30, 30, 20, 20);
    ui_layout_set_fixed_size(column, 20);
    ui_layout_append(column, first_row);
    ui_layout_append(column, second_row);
    if (third_row) ui_layout_append(column, third_row);
    if (fourth_row) ui_layout_append(column, fourth_row);
    uint32_t w =
        editor_make_window({EDITOR_DIALOG_HALF_WIDTH, EDITOR_DIALOG_HALF_HEIGHT}, UI_ANCHOR_CENTER, {0, 0}, true);
    ui_window_set_title(w, title);
    ui_window_append_child(w, column);
    return w;
}

}  // namespace

// --- lifecycle ---

void editor_dialogs_build() {
    new_width = ui_text_input_new();
    new_height = ui_text_input_new();
    // Only the field with the typing shows a caret: with two, a caret in
    // each looked like both being typed in.
    ui_text_input_hide_idle_caret(new_width, true);
    ui_text_input_hide_idle_caret(new_height, true);
    ui_text_input_set_filter(new_width, ui_text_filter_digit);
    ui_text_input_set_filter(new_height, ui_text_filter_digit);
    // The button that adds a sheet for the new map, naming those added, below
    // the buttons, so the rows above stay where they always were.
    forget_new_sheets();
    new_window = build_dialog("New", make_row(editor_make_label("Width: ", &EDITOR_YELLOW, UI_ALIGN_CENTER), new_width),
                              make_row(editor_make_label("Height: ", &EDITOR_YELLOW, UI_ALIGN_CENTER), new_height),
                              make_row(editor_make_button("New", nullptr, nullptr, newbtn_new_cbk),
                                       editor_make_button("Cancel", nullptr, &new_window, cancel_cbk)),
                              path_row(editor_make_button(new_sheets_line, nullptr, nullptr, add_sheet_from_new_cbk)));
    const vec2 new_half_size{EDITOR_DIALOG_HALF_WIDTH, EDITOR_DIALOG_HALF_HEIGHT + EDITOR_NEW_EXTRA_HALF_HEIGHT};
    ui_window_set_size(new_window, &new_half_size);
    const vec2 new_offset{0, EDITOR_NEW_EXTRA_HALF_HEIGHT};
    ui_window_set_position(new_window, UI_ANCHOR_CENTER, &new_offset);

    add_sheet_path = ui_text_input_new();
    add_sheet_size = ui_text_input_new();
    ui_text_input_set_filter(add_sheet_path, ui_text_filter_drawable);
    ui_text_input_set_filter(add_sheet_size, ui_text_filter_drawable);
    ui_text_input_hide_idle_caret(add_sheet_path, true);
    ui_text_input_hide_idle_caret(add_sheet_size, true);
    add_sheet_line[0] = 0;
    uint32_t add_column = ui_layout_new();
    ui_layout_set_order(add_column, UI_LAYOUT_VERTICAL);
    ui_layout_set_border(add_column, 30, 30, 20, 20);
    ui_layout_set_fixed_size(add_column, 20);
    ui_layout_append(add_column, path_row(add_sheet_path));
    ui_layout_append(add_column,
                     make_row(editor_make_label("Tile size: ", &EDITOR_YELLOW, UI_ALIGN_CENTER), add_sheet_size));
    ui_layout_append(add_column, editor_make_label(add_sheet_line, nullptr, UI_ALIGN_CENTER));
    ui_layout_append(add_column, make_row(editor_make_button("Add", nullptr, nullptr, add_sheet_ok_cbk),
                                          editor_make_button("Cancel", nullptr, &add_sheet_window, cancel_cbk)));
    add_sheet_window = editor_make_window({EDITOR_PATH_DIALOG_HALF_WIDTH, EDITOR_ADD_SHEET_HALF_HEIGHT},
                                          UI_ANCHOR_CENTER, {0, 0}, true);
    ui_window_set_title(add_sheet_window, "Add tile sheet: path of its PNG");
    ui_window_append_child(add_sheet_window, add_column);

    load_path = ui_text_input_new();
    ui_text_input_set_filter(load_path, ui_text_filter_drawable);
    ui_text_input_hide_idle_caret(load_path, true);
    load_window = build_dialog("Load: path of the map", path_row(load_path),
                               make_row(editor_make_button("Load", nullptr, nullptr, loadbtn_load_cbk),
                                        editor_make_button("Cancel", nullptr, &load_window, cancel_cbk)),
                               0);
    const vec2 path_half_size{EDITOR_PATH_DIALOG_HALF_WIDTH, EDITOR_DIALOG_HALF_HEIGHT};
    ui_window_set_size(load_window, &path_half_size);

    save_path = ui_text_input_new();
    ui_text_input_set_filter(save_path, ui_text_filter_drawable);
    ui_text_input_hide_idle_caret(save_path, true);
    save_window = build_dialog("Save: path to write", path_row(save_path),
                               make_row(editor_make_button("Save", nullptr, nullptr, save_btn_cbk),
                                        editor_make_button("Cancel", nullptr, nullptr, save_cancel_cbk)),
                               0);
    ui_window_set_size(save_window, &path_half_size);

    recent_window = editor_make_window({EDITOR_PATH_DIALOG_HALF_WIDTH, RECENT_ROW_HALF_HEIGHT}, UI_ANCHOR_CENTER,
                                       {0, EDITOR_DIALOG_HALF_HEIGHT + 40}, true);
    ui_window_set_title(recent_window, "Recent maps");
    recent_list = 0;

    uint32_t answers = ui_layout_new();
    ui_layout_set_order(answers, UI_LAYOUT_HORIZONTAL);
    ui_layout_set_border(answers, 5, 5, 5, 5);
    ui_layout_append(answers, editor_make_button("Save", nullptr, nullptr, unsaved_save_cbk));
    ui_layout_append(answers, editor_make_button("Discard", nullptr, nullptr, unsaved_discard_cbk));
    ui_layout_append(answers, editor_make_button("Cancel", nullptr, nullptr, unsaved_cancel_cbk));
    unsaved_window = build_dialog(
        "Unsaved changes", editor_make_label("Save the map first?", &EDITOR_YELLOW, UI_ALIGN_CENTER), answers, 0);
    // Wider than the other dialogs: three answers side by side keep their words whole.
    const vec2 unsaved_half_size{EDITOR_UNSAVED_HALF_WIDTH, EDITOR_DIALOG_HALF_HEIGHT};
    ui_window_set_size(unsaved_window, &unsaved_half_size);

    keep_question[0] = keep_list[0] = keep_copy_label[0] = 0;
    uint32_t keep_answers = ui_layout_new();
    ui_layout_set_order(keep_answers, UI_LAYOUT_HORIZONTAL);
    ui_layout_set_border(keep_answers, 5, 5, 5, 5);
    ui_layout_append(keep_answers, editor_make_button(keep_copy_label, nullptr, nullptr, keep_copy_cbk));
    ui_layout_append(keep_answers, editor_make_button("Overwrite", nullptr, nullptr, keep_overwrite_cbk));
    ui_layout_append(keep_answers, editor_make_button("Cancel", nullptr, nullptr, keep_cancel_cbk));
    keep_window = build_dialog("Save would drop", editor_make_label(keep_question, &EDITOR_YELLOW, UI_ALIGN_CENTER),
                               editor_make_label(keep_list, nullptr, UI_ALIGN_CENTER), keep_answers);
    // As wide as the window allows: the path and the list are long lines.
    const vec2 keep_half_size{EDITOR_KEEP_HALF_WIDTH, EDITOR_DIALOG_HALF_HEIGHT};
    ui_window_set_size(keep_window, &keep_half_size);
    asking = false;
    pending = EDITOR_PENDING_NONE;
}

void editor_dialogs_started() {
    if (!ask_when_started) return;
    ask_when_started = false;
    editor_dialogs_ask(EDITOR_PENDING_QUIT);
}

// --- opening and answering ---

// New, Load and closing go through here: with unsaved changes the user is
// asked first. Asked when the dialog would open rather than when its button
// is pressed, so the answer comes before any typing.
void editor_dialogs_ask(editor_pending action) {
    pending = action;
    if (!editor_is_unsaved()) {
        run_pending();
        return;
    }
    asking = true;
    ui_child_prepend(ui_root(), unsaved_window);
}

void editor_dialogs_open_save() {
    open_cbk(0, &save_window);
}

void editor_dialogs_open_add_sheet(bool for_new_map) {
    add_sheet_for_new = for_new_map;
    snprintf(add_sheet_line, sizeof add_sheet_line, "%s", ADD_SHEET_HINT);
    ui_window_set_title(add_sheet_window, for_new_map             ? "Add tile sheet: PNG path from the working folder"
                                          : editor_last_path()[0] ? "Add tile sheet: PNG path from the map's folder"
                                                                  : "Add tile sheet: PNG path from the working folder");
    open_cbk(0, &add_sheet_window);
}

const char* editor_dialogs_add_sheet_line() {
    return strcmp(add_sheet_line, ADD_SHEET_HINT) == 0 ? "" : add_sheet_line;
}

void editor_dialogs_save() {
    bool saved = false;
    if (!save_to_last_path(&saved)) editor_dialogs_open_save();
}

bool editor_dialogs_asking() {
    return asking;
}

void editor_dialogs_cancel_unsaved() {
    pending = EDITOR_PENDING_NONE;
    close_unsaved();
}

// Return does what the front dialog's main button does, Escape cancels it.
// A held key's repeats do nothing: one press, one answer.
bool editor_dialogs_key(const SDL_Event* event) {
    const SDL_Keycode key = event->key.keysym.sym;
    if (key == SDLK_TAB) {
        const uint32_t window = front_dialog();
        if (!window) return false;
        step_field(dialog_of(window), (event->key.keysym.mod & KMOD_SHIFT) != 0);
        return true;
    }
    const bool confirm = key == SDLK_RETURN || key == SDLK_KP_ENTER, escape = key == SDLK_ESCAPE;
    if (!confirm && !escape) return false;
    const uint32_t window = front_dialog();
    if (!window) return false;
    if (event->key.repeat) return true;
    if (confirm)
        dialog_of(window)->ok(0, nullptr);
    else if (window == keep_window)
        keep_cancel_cbk(0, nullptr);
    else
        close_dialog(window);
    return true;
}

// --- file operations ---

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
        recent_files_add(path);
#ifdef __EMSCRIPTEN__
        // The browser keeps files only in memory: copy the saves folder to
        // IndexedDB now, so a reload (or a closed tab) keeps this map.
        // JavaScript, not C++: left as written.
        // clang-format off
        EM_ASM({
            FS.syncfs(false, function(err) {
                if (err) console.log('saving maps to the browser failed: ' + err);
                else console.log('maps stored in the browser');
            });
        });
        // clang-format on
#endif
    }
    return reason ? 0 : 1;
}

map* editor_open_file(const char* path) {
    // map_load prints every refusal, a file it cannot open with the system's
    // reason; the status line shows the same words.
    map* loaded = map_load(path);
    if (!loaded) {
        editor_status("%s", map_last_problem());
        return nullptr;
    }
    // A load that says nothing looks like one that did nothing: what came
    // in is counted, so a map whose work is on an upper layer is seen to be there.
    const int64_t cells = (int64_t)MAP_LAYERS * loaded->width * loaded->height;
    int64_t tiles = 0, rectangles = 0;
    for (int64_t i = 0; i < cells; i++) tiles += loaded->tiles[i] != 0;
    for (const map_collision* rect = loaded->collisions; rect; rect = rect->next) rectangles++;
    printf("Loaded %s (%d x %d, %lld tiles, %lld rectangles)\n", path, loaded->width, loaded->height, (long long)tiles,
           (long long)rectangles);
    editor_status("Loaded %s (%d x %d, %lld tiles, %lld rectangles)", path, loaded->width, loaded->height,
                  (long long)tiles, (long long)rectangles);
    editor_note_map_opened();
    recent_files_add(path);
    return loaded;
}

void editor_note_unkept(const char* path) {
    unkept_path = path ? path : "";
    unkept_list = path ? map_last_dropped(&unkept_count) : "";
    if (!path) unkept_count = 0;
}

void load_map(const char* path) {
    map* loaded = map_load(path);
    if (!loaded) die("failed loading file %s\n", path);
    editor_replace_map(loaded);
    editor_mark_saved();
    editor_remember_path(path);
    editor_note_unkept(path);
}

void editor_remember_path(const char* path) {
    free(last_path);
    last_path = nullptr;
    if (!path) return;
    const size_t bytes = strlen(path) + 1;
    last_path = static_cast<char*>(emalloc(bytes));
    memcpy(last_path, path, bytes);
}

const char* editor_last_path() {
    return last_path ? last_path : "";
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
    editor_replace_map(loaded);
    editor_remember_path(nullptr);
    editor_note_unkept(nullptr);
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

uint32_t editor_dialogs_recent_window() {
    return recent_window;
}

// --- closing ---

// From the level the editor comes back first, so the question is asked
// where the map is shown and can be saved.
bool editor_close_requested() {
    if (!editor_is_unsaved()) return true;
    if (gstate_current() != GAME_STATE_LEVEL_EDIT) {
        ask_when_started = true;
        gstate_set(GAME_STATE_LEVEL_EDIT);
        return false;
    }
    editor_dialogs_ask(EDITOR_PENDING_QUIT);
    return false;
}
