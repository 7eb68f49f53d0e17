// Window: a box placed at an anchored offset in its parent's rectangle, with an
// optional frame and title bar (by which it is dragged) around a content area.
#pragma once

#include "ui.hpp"

struct ui_window {
    vec2 border;           // frame width (x left/right, y top/bottom)
    vec2 center;           // current centre, recomputed at every event
    vec2 size;             // half extents of the content area
    uint32_t title;        // UI handle of the title label
    uint32_t title_bar;    // UI handle of the title bar layout
    uint32_t content;      // UI handle of the content container (a UI_ROOT)
    vec2 drag_mouse;       // pointer position when the drag started
    vec2 drag_position;    // position offset when the drag started
    ui_position position;  // centre offset from an anchor of the parent's rectangle
    bool decorated;        // frame with title bar, draggable
};

// Frame and title bar of a window at its current centre.
struct ui_window_geometry {
    vec4 frame;      // F: everything the window covers
    vec4 title_bar;  // T: the 28-pixel bar on top of the content (decorated only)
    vec4 content;    // the content rectangle (centre, size)
};

constexpr float UI_WINDOW_TITLE_HALF_HEIGHT = 14.0f;  // the title bar is 28 pixels high
constexpr float UI_WINDOW_GRAB_PIXELS = 40.0f;        // width of the title bar a drag keeps on screen

uint32_t ui_window_new();                                            // detached, decorated, title "Window"
void ui_window_set_size(uint32_t window, const vec2* half_extents);  // content half extents
void ui_window_set_position(uint32_t window, uint32_t anchor, const vec2* offset);  // anchored centre
void ui_window_set_border(uint32_t window, const vec2* border);                     // frame width
void ui_window_set_title(uint32_t window, const char* text);                        // label keeps the pointer
void ui_window_set_decorated(uint32_t window, bool decorated);                      // frame and title bar on/off
void ui_window_append_child(uint32_t window, uint32_t child);                       // into the content area
ui_window_geometry ui_window_layout(uint32_t window, const vec4* rect);             // places the window in rect
void UI_WINDOW_event(uint32_t h, const ui_event* event, const vec4* rect);          // procedure
