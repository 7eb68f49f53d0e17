// The maps opened or saved last, newest first, kept for the next run in the
// user's config folder: $XDG_CONFIG_HOME/tilecast/recent, or
// ~/.config/tilecast/recent. One path a line. A missing, unreadable or
// broken file is ignored with one line; a failed write says so and loses
// nothing but the list. No GL, no UI.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int32_t RECENT_FILES_MAX = 8;  // paths kept

// --- the list ---
void recent_files_load();                 // reads the file (once a run is enough); a bad one leaves the list empty
void recent_files_add(const char* path);  // to the front (absolute when it can be), once; the file written at once
int32_t recent_files_count();             // paths in the list, 0 to RECENT_FILES_MAX
const char* recent_files_get(int32_t i);  // the i-th, newest first
void recent_files_clear();                // forgets the list in memory (tests)

// --- where ---
bool recent_files_path(char* out, size_t size);  // the file's path; false without XDG_CONFIG_HOME or HOME
