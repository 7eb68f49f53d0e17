// The controls table and the help overlay. The overlay is drawn after the UI
// with the camera off: a dark box over the window, a title naming the mode,
// then two columns (keys, action) of the rows for every mode and the mode's
// own. A window too small for the text at the UI's scale gets it smaller.
#include "editor_help.hpp"

#include "graphics.hpp"
#include "graphics_font.hpp"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t TILES = EDITOR_HELP_TILES, COLLISION = EDITOR_HELP_COLLISION, OBJECTS = EDITOR_HELP_OBJECTS;
constexpr uint32_t EDITOR = EDITOR_HELP_EDITOR, PLAY = EDITOR_HELP_PLAY;

}  // namespace

// Every row a user can act on; the README's keys table is this table (a test
// compares them), so a change here is a change there.
const editor_help_row editor_help_rows[] = {
    {EDITOR, "F1 or ?", "this help; F1 or Escape closes it"},
    {EDITOR, "Tab / Shift+Tab", "next / previous mode; in a dialog, its next / previous field"},
    {EDITOR, "right drag", "pan: the map follows the pointer"},
    {EDITOR, "wheel / Shift + wheel", "scroll up and down / left and right"},
    {EDITOR, "Ctrl + wheel", "zoom about the pointer"},
    {EDITOR, "Home", "fit the whole map in the window"},
    {EDITOR, "1", "16 pixels a cell"},
    {EDITOR, "G", "grid on or off (the map's border stays)"},
    {EDITOR, "Ctrl+Z / Ctrl+Shift+Z or Ctrl+Y", "undo / redo"},
    {EDITOR, "Ctrl+S / Ctrl+Shift+S", "save / save as"},
    {EDITOR, "Ctrl+O / Ctrl+N", "load / new map"},
    {EDITOR, "Return / Escape", "confirm / cancel the dialog in front"},
    {EDITOR, "Ctrl+A (typing in a field)", "select its text: typing replaces it, Backspace empties it"},
    {TILES, "left drag", "paint with the tool"},
    {TILES, "B / F / T / R", "pencil / fill / terrain brush / selection"},
    {TILES, "L", "the layers window"},
    {TILES, "Shift + left drag", "fill a rectangle with the pencil's tile"},
    {TILES, "left drag over the tile picker", "pick a block of tiles: the pencil paints it"},
    {TILES, "Alt + left click", "take the tile under the pointer"},
    {TILES, "X / Y / Z", "mirror sideways / mirror up and down / turn a quarter"},
    {TILES, "Ctrl+C / Ctrl+X / Ctrl+V", "copy / cut the selection / paste"},
    {TILES, "Delete", "empty the selected cells"},
    {TILES, "Escape", "drop the move, the paste or the selection"},
    {COLLISION, "left drag", "draw a rectangle (B) / cover the region clicked (F)"},
    {COLLISION, "B / F", "rectangle / fill tool"},
    // After both modes' own tools, so each mode's help lists its drawing rows first.
    {TILES | COLLISION, "Page Up / Page Down", "layer up / down (or the wheel over the Layer slider)"},
    {COLLISION | OBJECTS, "Delete or middle click", "remove the one under the pointer"},
    {OBJECTS, "left click", "place the palette's kind"},
    {OBJECTS, "left drag on an object", "move it"},
    {PLAY, "W, A, S, D or arrows", "walk"},
    {PLAY, "left click", "cast a fireball towards the pointer"},
    {PLAY, "M", "mute or unmute"},
    {PLAY, "R", "play the level again from the map"},
    {PLAY, "Escape or Edit", "back to the editor"},
};
const size_t editor_help_row_count = sizeof editor_help_rows / sizeof editor_help_rows[0];

const char* editor_help_where_name(uint32_t where) {
    if (where == EDITOR) return "every mode";
    if (where == (TILES | COLLISION)) return "tiles, collision";
    if (where == (COLLISION | OBJECTS)) return "collision, objects";
    if (where == TILES) return "tiles";
    if (where == COLLISION) return "collision";
    if (where == OBJECTS) return "objects";
    if (where == PLAY) return "play";
    return "";
}

void editor_help_print_table(FILE* to) {
    fprintf(to, "| where | keys | action |\n|---|---|---|\n");
    for (size_t i = 0; i < editor_help_row_count; i++) {
        const editor_help_row& row = editor_help_rows[i];
        fprintf(to, "| %s | %s | %s |\n", editor_help_where_name(row.where), row.keys, row.action);
    }
}

void editor_help_print_text(FILE* to) {
    for (size_t i = 0; i < editor_help_row_count; i++) {
        const editor_help_row& row = editor_help_rows[i];
        fprintf(to, "  %-18s %-32s %s\n", editor_help_where_name(row.where), row.keys, row.action);
    }
}

// --- the overlay ---

namespace {

bool shown = false;

constexpr int32_t HELP_FONT = 1;
constexpr float HELP_TEXT_SCALE = 0.375f;  // the UI's
constexpr float HELP_MIN_SCALE = 0.2f;     // smaller is unreadable: a tiny window cuts the rows off instead
constexpr float HELP_PAD_PIXELS = 16;
constexpr float HELP_COLUMN_GAP_PIXELS = 24;
constexpr float HELP_LINE_SPACING = 1.15f;  // of a line's height
constexpr vec4 HELP_BACKGROUND{0, 0, 0, 0.9f}, HELP_TITLE{1, 1, 0, 1}, HELP_KEYS{1, 0.8f, 0.2f, 1},
    HELP_TEXT{1, 1, 1, 1};

const char* mode_title(uint32_t mode_bit) {
    if (mode_bit == TILES) return "Tile painting";
    if (mode_bit == COLLISION) return "Collision editing";
    if (mode_bit == OBJECTS) return "Objects";
    return "Editor";
}

}  // namespace

void editor_help_toggle() {
    shown = !shown;
}
void editor_help_close() {
    shown = false;
}
bool editor_help_shown() {
    return shown;
}

void editor_help_draw(uint32_t mode_bit) {
    if (!shown) return;
    char title[96];
    snprintf(title, sizeof title, "%s: keys and mouse (F1 or Escape closes)", mode_title(mode_bit));
    // Measured at the UI's scale, then scaled down as a whole if the window is smaller.
    float keys_width = 0, action_width = 0, line = 0;
    float lines = 2.5f;  // the title, a gap after it and half a line between the shared rows and the mode's
    for (size_t i = 0; i < editor_help_row_count; i++) {
        const editor_help_row& row = editor_help_rows[i];
        if (!(row.where & mode_bit)) continue;
        vec2 half;
        gfx_font_size(&half, HELP_FONT, HELP_TEXT_SCALE, "%s", row.keys);
        keys_width = std::fmax(keys_width, 2 * half.x);
        line = std::fmax(line, 2 * half.y);
        gfx_font_size(&half, HELP_FONT, HELP_TEXT_SCALE, "%s", row.action);
        action_width = std::fmax(action_width, 2 * half.x);
        lines += 1;
    }
    vec2 title_half;
    gfx_font_size(&title_half, HELP_FONT, HELP_TEXT_SCALE, "%s", title);
    line = std::fmax(line, 2 * title_half.y) * HELP_LINE_SPACING;
    const float width = std::fmax(keys_width + HELP_COLUMN_GAP_PIXELS + action_width, 2 * title_half.x);
    const float height = line * lines;
    vec4 window;
    gfx_window_rectangle(&window);
    const float room_x = std::fmax(2 * window.z - 2 * HELP_PAD_PIXELS, 1.0f);
    const float room_y = std::fmax(2 * window.w - 2 * HELP_PAD_PIXELS, 1.0f);
    const float fit = std::fmin(1.0f, std::fmin(room_x / width, room_y / height));
    const float factor = std::fmax(fit, HELP_MIN_SCALE / HELP_TEXT_SCALE);
    const float scale = HELP_TEXT_SCALE * factor;

    gfx_camera_set_enabled(false);
    gfx_draw_begin(nullptr);
    const vec2 centre{window.x, window.y};
    const vec2 box{std::fmin(0.5f * width * factor + HELP_PAD_PIXELS, window.z),
                   std::fmin(0.5f * height * factor + HELP_PAD_PIXELS, window.w)};
    gfx_draw_texture_rect(gfx_white_texture(), &centre, &box, 0, &HELP_BACKGROUND);
    const float left = std::round(window.x - 0.5f * width * factor);
    float y = std::round(window.y - 0.5f * height * factor);
    const vec2 title_at{left, y};
    gfx_draw_font2(HELP_FONT, &title_at, scale, &HELP_TITLE, "%s", title);
    y += 2 * line * factor;
    const float action_x = std::round(left + (keys_width + HELP_COLUMN_GAP_PIXELS) * factor);
    bool shared = true;  // the rows of every mode come first in the table; the mode's own follow a gap
    for (size_t i = 0; i < editor_help_row_count; i++) {
        const editor_help_row& row = editor_help_rows[i];
        if (!(row.where & mode_bit)) continue;
        if (shared && row.where != EDITOR_HELP_EDITOR) {
            shared = false;
            y += 0.5f * line * factor;
        }
        const vec2 keys_at{left, std::round(y)}, action_at{action_x, std::round(y)};
        gfx_draw_font2(HELP_FONT, &keys_at, scale, &HELP_KEYS, "%s", row.keys);
        gfx_draw_font2(HELP_FONT, &action_at, scale, &HELP_TEXT, "%s", row.action);
        y += line * factor;
    }
    gfx_draw_end();
}
