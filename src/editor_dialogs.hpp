// The editor's dialogs and file operations: New (with the sheets the new map
// paints with), Add tile sheet, Load and Save, the
// "Unsaved changes" question and the action that waits on its answer, saving
// and opening map files, and the path the map was last saved to or loaded from.
#pragma once

#include "map.hpp"

#include <SDL.h>

#include <cstdint>

// What waits on the answer to "Unsaved changes".
enum editor_pending : uint32_t {
    EDITOR_PENDING_NONE = 0,
    EDITOR_PENDING_NEW = 1,   // open the New dialog
    EDITOR_PENDING_LOAD = 2,  // open the Load dialog
    EDITOR_PENDING_QUIT = 3,  // end the program
};

// --- lifecycle (with the editor state) ---
void editor_dialogs_build();    // every start of the state: the four windows, closed; no question, nothing pending
void editor_dialogs_started();  // end of the start: a close asked for in the level is asked here now

// --- opening and answering ---
void editor_dialogs_ask(editor_pending action);  // "Unsaved changes" first when the map is unsaved, then the action
void editor_dialogs_open_save();                 // the Save dialog in front, the typing in its field
void editor_dialogs_save();                      // to the last path, or the Save dialog when there is none (Ctrl+S)
void editor_dialogs_open_add_sheet(bool for_new_map);  // "Add tile sheet", for the map New makes or the one edited
const char* editor_dialogs_add_sheet_line();           // its line: why the last sheet typed was not added, or ""
bool editor_dialogs_asking();                          // "Unsaved changes" waits for its answer
void editor_dialogs_cancel_unsaved();                  // its Cancel: nothing pending happens
bool editor_dialogs_key(
    const SDL_Event* event);  // Return/Escape answer the front dialog, Tab steps its fields; true if taken

// --- file operations ---
int export_map(const char* path);             // map text to the file (via a temporary and a rename); 1 ok, 0 failed
map* editor_open_file(const char* path);      // map_load; its refusal, with the reason, on the status line; or null
void load_map(const char* path);              // editor.map = map_load(path), dies on failure (nothing calls it)
void editor_remember_path(const char* path);  // the path Ctrl+S writes to (copied); null forgets it
void editor_note_unkept(
    const char*
        path);  // after a load of path: what it held that the map does not keep (map_last_dropped), asked about before a save over it; null forgets
const char* editor_last_path();  // path of the last save or load, "" when none

uint32_t editor_dialogs_recent_window();  // the recent maps' window (UI handle), under Load while it is open

// --- closing ---
bool editor_close_requested();  // window close: true to quit now; else "Unsaved changes" is asked first
