// The map view both editing modes share: the editor camera (pan and zoom),
// left-Ctrl tracking for the zoom wheel, the map's layers on the GPU, the
// grid, the cells in view and the world <-> cell conversions.
#pragma once

#include "graphics.hpp"
#include "map.hpp"
#include "util.hpp"

#include <SDL.h>

#include <cstdint>

// What a mode's pointer is doing between a press and the next release.
enum editor_pointer : uint32_t {
    EDITOR_POINTER_IDLE = 0,  // no button held over the map
    EDITOR_POINTER_TOOL = 1,  // left press: the mode's tool is in use (painting, dragging)
    EDITOR_POINTER_PAN = 2,   // right press: the view follows the pointer
};

// One mode's view input. Each mode keeps its own: a Ctrl press reaches only the
// mode that is current, so a mode switched to with Ctrl held does not zoom
// until Ctrl is pressed there (every release reaches both modes).
struct editor_view_input {
    bool left_ctrl_held, right_ctrl_held;    // either Ctrl down, as this mode saw it: the wheel zooms
    bool left_shift_held, right_shift_held;  // either Shift down: the wheel scrolls sideways
    vec2 pan_from;                           // window pixel of the last pan event
};

// The cells a frame can show, inclusive; empty (x0 > x1) when the map is out of view.
struct editor_cell_range {
    int32_t x0, y0, x1, y1;
};

// The world rectangle the window shows, corners ordered (x0 <= x1, y0 <= y1);
// not clipped to the map, so it may reach past it on any side or below 0.
struct editor_world_box {
    float x0, y0, x1, y1;
};

// --- camera ---
void editor_view_apply_camera();             // hands the camera to the renderer (every start of the state)
void editor_move_camera(const vec2* delta);  // camera offset -= delta (pixels); the world follows the pointer
void editor_delta_zoom(float dz);            // zoom += dz, floor 1 pixel per tile; the world origin stays put
void editor_zoom_at(float dz, vec2 pixel);   // the same zoom, keeping the world point under the pixel in place
void editor_zoom_at_pointer(float dz);       // editor_zoom_at the pointer's last position
void editor_zoom_steps_at(int32_t notches,
                          vec2 pixel);  // Ctrl + wheel: whole-pixel zoom steps about 1.25x apart, about the pixel
void editor_zoom_reset();               // the key 1: back to 16 pixels a cell, about the pointer
void editor_zoom_fit(const map* m);     // Home: the whole map in the view area, centred, at a whole zoom
// The window's band the editor's top windows (mode buttons, read-out, status
// bar, menu) cover, and its bottom bar's: Home fits the map between them.
constexpr float EDITOR_VIEW_TOP_PIXELS = 96;
constexpr float EDITOR_VIEW_BOTTOM_PIXELS = 56;
float editor_get_zoom();          // pixels per world unit
vec2 editor_get_camera_offset();  // pixel position of the world origin

// --- input both modes handle alike ---
void editor_view_keyboard(editor_view_input* input, const SDL_Event* event);  // tracks both Ctrl and both Shift keys
void editor_view_wheel(const editor_view_input* input,
                       const SDL_Event* event);  // Ctrl: zoom at the pointer; else scroll (Shift: sideways)
void editor_view_pan_begin(editor_view_input* input, int32_t px, int32_t py);  // a right press at this pixel
void editor_view_pan_move(editor_view_input* input, int32_t px,
                          int32_t py);  // moves the camera by the pointer's motion

// --- world <-> cell ---
vec2 editor_view_world_of(int32_t px, int32_t py);  // world position under a window pixel
int32_t editor_view_cell_of(float world);           // cell column or row by truncation, clamped first to stay defined
editor_world_box editor_view_world_box();           // the window's corners in the world, ordered, unclipped
editor_cell_range
editor_view_visible_cells(const map* m);  // the window's corners in cells, one cell of margin, clipped to m

// --- the map's layers on the GPU, and the grid ---
// The map is passed in rather than read from the editor, so the view depends
// on nothing above it; the editor passes editor.map.
void editor_view_draw_layers(
    const map* m, int32_t current, float after_alpha,
    uint64_t shown =
        ~0ull);  // the shown layers (bit per layer), <= current opaque, the rest at after_alpha; chunks in view, drawn now
// Objects as the level shows them: the kind's sprite, two cells a side,
// centred on the object; faint in the modes that do not edit them (half
// strength: at a third the wizard was lost on busy grass).
constexpr float EDITOR_OBJECT_HALF_SIZE = 1.0f;            // half the sprite's side, in cells (the bodies' half size)
constexpr float EDITOR_OBJECTS_FAINT = 0.5f;               // their alpha outside the objects mode
sprite editor_object_sprite(int32_t kind);                 // the sprite the level draws for a MAP_OBJECT_* kind
void editor_view_draw_objects(const map* m, float alpha);  // every object of m, oldest first, in one batch
void editor_view_draw_grid(const map* m);  // the cell grid (faded by zoom, unless off), then the map's border
void editor_view_toggle_grid();            // G: the cell grid off or on again (the border always shows)
bool editor_view_grid_shown();             // the cell grid is on
float editor_view_grid_alpha();  // the grid's strength now: 0 when off or zoomed far out, its faint whole from 8 pixels per cell
// Whoever changes cells of the map drawn (the tools, undo) reports them here;
// the drawing rebuilds only the chunks holding them. A new map needs no call.
void editor_view_touch(const map* m, int32_t layer, int32_t x0, int32_t y0, int32_t x1,
                       int32_t y1);  // cells [x0, x1] x [y0, y1] of m changed
void editor_view_release_layers();   // frees the layers' GPU copies (rebuilt when next drawn)
