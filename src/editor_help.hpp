// The table of the editor's and the level's controls, and the help overlay
// that shows the current mode's rows over the window (F1 or ?). The README's
// keys table and `tilecast --help` print the same rows, so the three never
// disagree. Relies on the renderer and its font for the overlay only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Where a row applies: a bit per editor mode (1 << the mode's row in the
// editor's mode table), and the level's own bit.
enum : uint32_t {
    EDITOR_HELP_TILES = 1u << 0,                                                           // tile painting
    EDITOR_HELP_COLLISION = 1u << 1,                                                       // collision editing
    EDITOR_HELP_OBJECTS = 1u << 2,                                                         // objects
    EDITOR_HELP_EDITOR = EDITOR_HELP_TILES | EDITOR_HELP_COLLISION | EDITOR_HELP_OBJECTS,  // every editor mode
    EDITOR_HELP_PLAY = 1u << 3,                                                            // the level (Play)
};

struct editor_help_row {
    uint32_t where;      // EDITOR_HELP_* bits
    const char* keys;    // what the user presses, as the help shows it ("Ctrl + wheel")
    const char* action;  // what it does, one short line
};

// --- the table ---
extern const editor_help_row editor_help_rows[];
extern const size_t editor_help_row_count;
const char* editor_help_where_name(uint32_t where);  // "every mode", "tiles", "collision", "objects", "play"
void editor_help_print_table(FILE* to);              // the Markdown table the README holds, header first
void editor_help_print_text(FILE* to);               // plain columns, for --help

// --- the overlay ---
void editor_help_toggle();                 // F1 or ?: shown or hidden
void editor_help_close();                  // Escape: hidden
bool editor_help_shown();                  // the overlay is up
void editor_help_draw(uint32_t mode_bit);  // camera off, over everything: the rows of EDITOR_HELP_* mode_bit
