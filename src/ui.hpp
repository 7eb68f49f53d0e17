// UI toolkit core: the pool of UI objects linked into a tree under a root, the
// per-type procedure table, event dispatch, hot/active/text-active tracking and
// the queue of tree changes applied once a frame by ui_cleanup.
#pragma once

#include <cstddef>
#include <cstdint>

#include "util.hpp"

// --- UI types: rows of the procedure table `procs` ---
enum ui_type : uint32_t {
    UI_ROOT = 0,
    UI_WINDOW = 1,
    UI_LAYOUT = 2,
    UI_LABEL = 3,
    UI_BUTTON = 4,
    UI_SLIDER = 5,
    UI_TEXT_INPUT = 6,
    UI_IMAGE = 7,
    UI_CHECKBOX = 8,
    UI_TILESET_SEL = 9,
    UI_TYPE_COUNT = 10,
};

// --- events ---
enum ui_event_code : uint32_t {
    UI_EVENT_MOUSE_MOTION = 0,  // the pointer moved to pos
    UI_EVENT_MOUSE_BUTTON = 1,  // button went down (pressed 1) or up (0) at pos
    UI_EVENT_DRAW = 2,          // draw yourself inside the rectangle
    UI_EVENT_TEXT = 3,          // text typed; only while something is text-active
    UI_EVENT_KEY = 4,           // editing key; only while something is text-active
    UI_EVENT_DELETE = 5,        // the object's deletion completes: release what it owns
};

// Editing keys (the main loop maps the arrow, Backspace and Return scancodes).
enum ui_key_code : uint32_t {
    UI_KEY_LEFT = 0,
    UI_KEY_RIGHT = 1,
    UI_KEY_UP = 2,
    UI_KEY_DOWN = 3,
    UI_KEY_BACKSPACE = 4,
    UI_KEY_RETURN = 5,
};

// Mouse buttons (SDL buttons 1, 2 and 3).
enum ui_mouse_button_code : uint32_t {
    UI_MOUSE_LEFT = 0,
    UI_MOUSE_MIDDLE = 1,
    UI_MOUSE_RIGHT = 2,
};

struct ui_event {
    uint32_t code;  // ui_event_code
    union {
        struct {
            uint32_t button;   // button events only
            uint32_t pressed;  // 1 press, 0 release; button events only
            vec2 pos;          // pointer position in window pixels
        } mouse;               // codes 0 and 1
        struct {
            const char* text;  // UTF-8 bytes, not necessarily NUL-terminated
            uint64_t length;   // byte count
        } text;                // code 3
        struct {
            uint32_t key;  // ui_key_code
        } key;             // code 4
    };
};

// A procedure: (object handle, event, rectangle allotted to the object).
// Rectangles are (centre x, centre y, half width, half height) in window pixels.
using ui_proc = void (*)(uint32_t h, const ui_event* event, const vec4* rect);
// The per-type procedure table, indexed by ui_type; defined with the widgets
// (widgets/widgets.cpp), so the core includes none of them.
extern const ui_proc ui_procs[UI_TYPE_COUNT];

// Widgets that call back all use this: (object handle, user data).
using ui_callback = void (*)(uint32_t h, void* user_data);

// --- anchored positions ---
enum ui_anchor : uint32_t {
    UI_ANCHOR_TOP_LEFT = 0,
    UI_ANCHOR_TOP_RIGHT = 1,
    UI_ANCHOR_BOTTOM_LEFT = 2,
    UI_ANCHOR_BOTTOM_RIGHT = 3,
    UI_ANCHOR_CENTER = 4,
    UI_ANCHOR_ABSOLUTE = 5,  // the offset is the result
};

struct ui_position {
    float x, y;       // offset from the anchor's reference point
    uint32_t anchor;  // ui_anchor
};

// --- the object record ---

// Room for the largest widget record; ui.cpp checks it is exactly that. The
// records hold pointers, so 32-bit targets (WebAssembly) need less.
constexpr size_t UI_DATA_BYTES = sizeof(void*) == 8 ? 80 : 68;

struct ui_object {
    uint32_t type;                                 // ui_type
    uint32_t parent;                               // UI handle; 0 for a root or a detached object
    uint32_t new_parent;                           // UI handle the queued request moves to; 0 detaches
    uint32_t next;                                 // UI handle of the next sibling
    uint32_t prev;                                 // UI handle of the previous sibling
    uint32_t first_child;                          // UI handle
    uint32_t last_child;                           // UI handle
    uint64_t child_count;                          // linked children, dead ones included until cleanup
    bool pending;                                  // a re-parent request is queued
    uint32_t attach_mode;                          // 0 front of the new parent's children, 1 end
    alignas(8) unsigned char data[UI_DATA_BYTES];  // the type's widget record
};

// --- lifecycle ---
void ui_init();     // pool and queue, then ui_reset
void ui_reset();    // destroy every object (delete events included), fresh root
void ui_cleanup();  // apply queued re-parent requests, complete deletions, text input on while fields show; once a frame
void ui_terminate();  // ui_reset, ui_cleanup, release the queue and the pool

// --- text input: SDL's, on only while a field is text-active ---
void enable_text_input();   // SDL_StartTextInput
void disable_text_input();  // SDL_StopTextInput

// --- input and drawing (called by the main loop) ---
void ui_mouse_motion(float x, float y);               // hot = 0, dispatch motion
void ui_mouse_button(uint32_t button, bool pressed);  // dispatch at the last motion's position
void ui_key(uint32_t key);                            // dispatch only while something is text-active
void ui_text(const char* text, uint64_t length);      // dispatch only while something is text-active
void ui_draw();                                       // one batch: begin, dispatch draw, end

// --- tree ---
uint32_t ui_new_object(uint32_t parent, uint32_t type);  // zero-filled; linked at parent's front now
void ui_del_object(uint32_t h);                          // delete h and its subtree (deferred)
void ui_child_append(uint32_t parent, uint32_t child);   // queue: move child to parent's end
void ui_child_prepend(uint32_t parent, uint32_t child);  // queue: move child to parent's front
void ui_deparent(uint32_t h);                            // queue: detach h
void ui_map(uint32_t h);                                 // queue: move h to the root's end
uint32_t ui_root();                                      // the root's handle
uint32_t ui_get_parent(uint32_t h);                      // parent handle (0 none)
uint32_t ui_get_type(uint32_t h);                        // ui_type of h
uint32_t ui_count_child(uint32_t h);                     // linked children
void* ui_data(uint32_t h);                               // the widget record; valid until the next ui_new_object
uint32_t ui_child(uint32_t h);                           // first live child or 0
uint32_t ui_child_next(uint32_t c);                      // next live sibling or 0
uint32_t ui_last_child(uint32_t h);                      // raw last_child link (dead included)
uint32_t ui_child_prev(uint32_t c);                      // raw prev link (dead included)
bool ui_is_dead(uint32_t h);                             // deleted in this frame, not yet cleaned
uint32_t ui_object_count();                              // live objects in the pool (diagnostics)
void ui_call_event(uint32_t h, const ui_event* event, const vec4* rect);  // the type's procedure

// --- interaction state ---
uint32_t ui_get_hot();           // object under the pointer, 0 none
void ui_set_hot(uint32_t h);     // set hot
uint32_t ui_get_active();        // object holding the pointer, 0 none
void ui_set_active(uint32_t h);  // set active
uint32_t ui_get_text_active();   // object receiving text and keys, 0 none
void ui_set_text_active(
    uint32_t h);          // set it; a field switches the platform's text input on (cleanup: off without fields)
bool ui_is_active();      // hot or active is set: input is meant for the UI
vec2 ui_get_mouse_pos();  // last position given to ui_mouse_motion

// --- helpers for procedures ---
void ui_default_mouse_handle(uint32_t h, const ui_event* event, const vec4* rect);     // hot tracking
void ui_position_translate(const ui_position* position, const vec4* rect, vec2* out);  // anchor point + offset
bool ui_rect_contains(const vec4* rect, vec2 p);                                       // strictly inside
bool ui_is_mouse_event(const ui_event* event);                                         // motion or button
bool ui_is_left_press(const ui_event* event);                                          // button 0, pressed 1
bool ui_is_left_release(const ui_event* event);                                        // button 0, pressed 0
void ui_fill_rect(const vec4* rect, const vec4* color);                                // solid box with the white cell
void ui_push_clip_rect(const vec4* rect);                                              // gfx_push_clip of a rectangle
