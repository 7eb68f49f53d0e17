// The editor's status bar: a strip along the window's top, between the mode
// buttons and the main menu, in view whatever panels are closed. It shows
// the picture of what the pencil paints (a tile, the eraser or a block), the
// mode's tool, its layer, the zoom and the map cell under the pointer. Each
// mode says what it has through its row's describe function; the bar adds
// the view's part. (The status line, editor_status, is the passing message.)
#pragma once

#include "tile_clipboard.hpp"

#include <cstddef>
#include <cstdint>

struct editor_status_bar_info {
    const char* tool = "";              // the mode's tool, as a user would name it
    int32_t layer = -1;                 // the layer it works on; -1: none
    int32_t tile = -1;                  // the tile it paints, orientation bits and all; 0 erases; -1: none
    const tile_block* stamp = nullptr;  // the block painted instead of the tile; null for none
};

// --- what it shows ---
// The bar's words for the view as it is now, as long as fits max_pixels
// (parts at the end go first: zoom, then layer); returns the words' width.
float editor_status_bar_text(const editor_status_bar_info* info, float max_pixels, char* out, size_t size);
void editor_status_bar_draw(const editor_status_bar_info* info);  // after the UI, camera off, in window pixels

// --- where ---
constexpr float EDITOR_STATUS_BAR_LEFT_PIXELS = 248;  // right of the mode buttons
constexpr float EDITOR_STATUS_BAR_RIGHT_PIXELS = 88;  // kept free for the main menu at the top right
constexpr float EDITOR_STATUS_BAR_HEIGHT_PIXELS = 28;
