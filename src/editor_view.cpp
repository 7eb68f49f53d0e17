// The map view both editing modes share: the editor camera and its pan and
// zoom, Ctrl tracking, the cells in view, and the edited map's 64 layers as
// chunked GPU tile maps with the grid over them. Relies on the renderer only.
#include "editor_view.hpp"

#include "graphics.hpp"
#include "graphics_tmap.hpp"
#include "ui.hpp"

#include <algorithm>
#include <iterator>
#include <cmath>

namespace {

constexpr float EDITOR_START_ZOOM = 16.0f;  // pixels per tile at start
constexpr float EDITOR_MIN_ZOOM = 1.0f;     // a tile never gets smaller than one pixel
// The wheel's zoom steps: about 1.25 times apart, and whole pixels a cell so
// the 16-pixel sheet's tiles stay crisp (the small ones further apart, as
// no whole numbers lie between them). 16, the start, is one of them.
constexpr float ZOOM_STEPS[] = {1, 2, 3, 4, 5, 6, 8, 10, 12, 16, 20, 24, 32, 40, 48, 64, 80, 96, 128, 160, 192, 256};
// The plain wheel scrolls this many pixels a notch: three 16-pixel rows, as
// a text editor scrolls three lines.
constexpr float SCROLL_PIXELS_PER_NOTCH = 48;
// Fitting the map leaves this much of the window free around it.
constexpr float FIT_MARGIN_PIXELS = 24;
// Grid lines are one window pixel wide at any zoom, the pixel just right of
// / below each cell edge: a band of 0.8 pixels centred on that pixel's
// centre covers exactly it (crisp), and no band edge nor line end falls on
// a pixel centre, so the one-rectangle grid draws the same pixels. Below a few pixels per cell
// the grid fades out, as the cells then blur into lines; the map's border
// stays, so even an empty map shows where it is.
constexpr float GRID_LINE_HALF_PIXELS = 0.4f;
constexpr float GRID_FADE_FROM_ZOOM = 3;  // no grid at or below this many pixels per cell
constexpr float GRID_FULL_AT_ZOOM = 8;    // the whole grid from this many on
// The grid's strength once whole: faint white, so it marks the cells over
// painted art without hiding it (at full strength the lines outshone the
// tiles), and still shows plainly over an empty map's dark background.
constexpr float GRID_STRENGTH = 0.35f;
// Cells are found by truncating world positions; far-off positions are
// clamped first so the conversion to an integer stays defined.
constexpr float CELL_COORD_LIMIT = 1e9f;
constexpr vec4 WHITE = {1, 1, 1, 1};

// The camera survives leaving and re-entering the editor, as the map does.
float camera_zoom = EDITOR_START_ZOOM;
vec2 camera_offset = {0, 0};
bool grid_shown = true;  // G turns the cell grid off and on; the border stays

// The layers as chunked static tile maps, built from the editor's map when it is
// first drawn and rebuilt chunk by chunk where the tools change cells.
struct drawn_layers {
    // The map they were built from; another map rebuilds them. The editor
    // allocates a new map before it frees the old one, so a new map never
    // shows up at the address of the one drawn last.
    const map* source;
    int32_t width, height;
    gfx_tmap layers[MAP_LAYERS];
    bool built;
};
drawn_layers drawn;

void drawn_release() {
    if (!drawn.built) return;
    for (gfx_tmap& layer : drawn.layers) gfx_tmap_free(&layer);
    drawn = {};
}

// Brings the layers up to date with the map: whole when the map is another
// one, otherwise only the chunks touched since the last frame.
void drawn_sync(const map* m) {
    if (drawn.built && (drawn.source != m || drawn.width != m->width || drawn.height != m->height)) drawn_release();
    const int64_t cells = (int64_t)m->width * m->height;
    if (!drawn.built) {
        map_set_gfx_sheets(m);
        for (int32_t layer = 0; layer < MAP_LAYERS; layer++)
            drawn.layers[layer] = gfx_tmap_new_editable(SPRITE_TERRAIN, m->width, m->height, m->tiles + layer * cells);
        drawn.source = m;
        drawn.width = m->width;
        drawn.height = m->height;
        drawn.built = true;
        return;
    }
    for (int32_t layer = 0; layer < MAP_LAYERS; layer++) gfx_tmap_sync(&drawn.layers[layer], m->tiles + layer * cells);
}

}  // namespace

// --- camera ---

void editor_view_apply_camera() {
    const gfx_camera camera{{camera_zoom, camera_zoom}, camera_offset};
    gfx_camera_set(&camera);
}

void editor_move_camera(const vec2* delta) {
    camera_offset = {camera_offset.x - delta->x, camera_offset.y - delta->y};
    editor_view_apply_camera();
}

void editor_delta_zoom(float dz) {
    float zoom = camera_zoom + dz;
    if (EDITOR_MIN_ZOOM > zoom) zoom = EDITOR_MIN_ZOOM;
    camera_zoom = zoom;
    editor_view_apply_camera();
}

// The world point under the pixel before the zoom is put back under it:
// offset' = pixel - world * zoom'.
void editor_zoom_at(float dz, vec2 pixel) {
    const float before = camera_zoom;
    const vec2 world{(pixel.x - camera_offset.x) / before, (pixel.y - camera_offset.y) / before};
    editor_delta_zoom(dz);
    camera_offset = {pixel.x - world.x * camera_zoom, pixel.y - world.y * camera_zoom};
    editor_view_apply_camera();
}

// A wheel event carries no position in the SDL versions this builds with
// everywhere, so the pointer is where the last motion left it (the UI sees
// every motion, windows or not).
void editor_zoom_at_pointer(float dz) {
    editor_zoom_at(dz, ui_get_mouse_pos());
}

void editor_zoom_steps_at(int32_t notches, vec2 pixel) {
    float zoom = camera_zoom;
    for (; notches > 0; notches--) {
        const float* next = std::upper_bound(std::begin(ZOOM_STEPS), std::end(ZOOM_STEPS), zoom);
        if (next != std::end(ZOOM_STEPS)) zoom = *next;
    }
    for (; notches < 0; notches++) {
        const float* below = std::lower_bound(std::begin(ZOOM_STEPS), std::end(ZOOM_STEPS), zoom);
        if (below != std::begin(ZOOM_STEPS)) zoom = below[-1];
    }
    editor_zoom_at(zoom - camera_zoom, pixel);
}

void editor_zoom_reset() {
    editor_zoom_at(EDITOR_START_ZOOM - camera_zoom, ui_get_mouse_pos());
}

// The largest whole zoom at which the map fits (a fractional one would blur
// the tiles), never below the floor; the map's centre on the view area's,
// between the top windows and the bottom bar, so none of it lies under them.
void editor_zoom_fit(const map* m) {
    vec4 window;
    gfx_window_rectangle(&window);
    const float top = window.y - window.w + EDITOR_VIEW_TOP_PIXELS;
    const float bottom = window.y + window.w - EDITOR_VIEW_BOTTOM_PIXELS;
    const float room_x = std::fmax(2 * window.z - 2 * FIT_MARGIN_PIXELS, 1.0f);
    const float room_y = std::fmax(bottom - top, 1.0f);
    const float width = (float)std::max(m->width, 1), height = (float)std::max(m->height, 1);
    camera_zoom = std::fmax(std::floor(std::fmin(room_x / width, room_y / height)), EDITOR_MIN_ZOOM);
    const float middle_y = room_y > 1.0f ? 0.5f * (top + bottom) : window.y;  // a window too short: its middle
    camera_offset = {std::round(window.x - 0.5f * width * camera_zoom),
                     std::round(middle_y - 0.5f * height * camera_zoom)};
    editor_view_apply_camera();
}

float editor_get_zoom() {
    return camera_zoom;
}

vec2 editor_get_camera_offset() {
    return camera_offset;
}

// --- input both modes handle alike ---

// Either Ctrl zooms: each key is tracked on its own, so letting go of one
// while the other is held keeps the zoom.
void editor_view_keyboard(editor_view_input* input, const SDL_Event* event) {
    const bool down = event->type == SDL_KEYDOWN;
    switch (event->key.keysym.sym) {
        case SDLK_LCTRL: input->left_ctrl_held = down; break;
        case SDLK_RCTRL: input->right_ctrl_held = down; break;
        case SDLK_LSHIFT: input->left_shift_held = down; break;
        case SDLK_RSHIFT: input->right_shift_held = down; break;
        default: break;
    }
}

// Ctrl + wheel zooms a step a notch about the pointer; the plain wheel
// scrolls the map up and down (wheel up shows what is above), with Shift
// left and right, as every editor's does; a sideways wheel scrolls sideways.
void editor_view_wheel(const editor_view_input* input, const SDL_Event* event) {
    if (input->left_ctrl_held || input->right_ctrl_held) {
        editor_zoom_steps_at(event->wheel.y, ui_get_mouse_pos());
        return;
    }
    const bool shift = input->left_shift_held || input->right_shift_held;
    const float across = (float)event->wheel.x, along = (float)event->wheel.y;
    // SDL's x is positive to the right; the view moves the other way to show it.
    const vec2 delta{SCROLL_PIXELS_PER_NOTCH * (shift ? -along : across),
                     SCROLL_PIXELS_PER_NOTCH * (shift ? 0 : -along)};
    editor_move_camera(&delta);
}

void editor_view_pan_begin(editor_view_input* input, int32_t px, int32_t py) {
    input->pan_from = {(float)px, (float)py};
}

void editor_view_pan_move(editor_view_input* input, int32_t px, int32_t py) {
    const vec2 pixel{(float)px, (float)py};
    const vec2 delta{input->pan_from.x - pixel.x, input->pan_from.y - pixel.y};
    editor_move_camera(&delta);
    input->pan_from = pixel;
}

// --- world <-> cell ---

vec2 editor_view_world_of(int32_t px, int32_t py) {
    const vec2 pixel{(float)px, (float)py};
    vec2 world;
    gfx_pixel_to_world(&pixel, &world);
    return world;
}

int32_t editor_view_cell_of(float world) {
    return (int32_t)std::fmax(-CELL_COORD_LIMIT, std::fmin(CELL_COORD_LIMIT, world));
}

editor_world_box editor_view_world_box() {
    vec4 window;
    gfx_window_rectangle(&window);
    const vec2 corner_a{window.x - window.z, window.y - window.w}, corner_b{window.x + window.z, window.y + window.w};
    vec2 a, b;
    gfx_pixel_to_world(&corner_a, &a);
    gfx_pixel_to_world(&corner_b, &b);
    // Ordered whatever the camera's sign, so callers compare against x0..x1 alone.
    return {std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmax(a.x, b.x), std::fmax(a.y, b.y)};
}

editor_cell_range editor_view_visible_cells(const map* m) {
    const editor_world_box box = editor_view_world_box();
    editor_cell_range r;
    r.x0 = std::max(editor_view_cell_of(std::floor(box.x0)) - 1, 0);
    r.y0 = std::max(editor_view_cell_of(std::floor(box.y0)) - 1, 0);
    r.x1 = std::min(editor_view_cell_of(std::floor(box.x1)) + 1, m->width - 1);
    r.y1 = std::min(editor_view_cell_of(std::floor(box.y1)) + 1, m->height - 1);
    return r;
}

// --- the map's layers on the GPU, and the grid ---

// Both modes draw the map the same way: layers up to `current` opaque, the
// ones above it with `after_alpha`, hidden ones left out of the stack (so a
// hidden opaque layer hides nothing beneath it). The chunks in view are drawn
// at once, beneath the sprites the caller's batch records afterwards.
void editor_view_draw_layers(const map* m, int32_t current, float after_alpha, uint64_t shown) {
    drawn_sync(m);
    const gfx_tmap* layers[MAP_LAYERS];
    float alphas[MAP_LAYERS];
    int32_t count = 0;
    for (int32_t layer = 0; layer < MAP_LAYERS; layer++) {
        if (!(shown >> layer & 1)) continue;
        layers[count] = &drawn.layers[layer];
        alphas[count++] = layer <= current ? 1.0f : after_alpha;
    }
    gfx_tmap_draw_layers(layers, alphas, count);
}

void editor_view_touch(const map* m, int32_t layer, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (drawn.built && drawn.source == m) gfx_tmap_touch(&drawn.layers[layer], x0, y0, x1, y1);
}

void editor_view_release_layers() {
    drawn_release();
}

// Cells of textures/entities.png (16 x 16 cells): the player's standing
// frame (0, 0) and the dummy (0, 2), as the level draws them.
sprite editor_object_sprite(int32_t kind) {
    constexpr float CELL = 1.0f / 16.0f;
    const float row = kind == MAP_OBJECT_DUMMY ? 2.0f : 0.0f;
    return sprite{SPRITE_ENTITIES, {0.0f, row * CELL}, {CELL, CELL}};
}

void editor_view_draw_objects(const map* m, float alpha) {
    if (m->object_count == 0) return;
    const vec4 tint{1, 1, 1, alpha};
    const vec2 half{EDITOR_OBJECT_HALF_SIZE, EDITOR_OBJECT_HALF_SIZE};
    gfx_draw_begin(nullptr);
    for (int32_t i = 0; i < m->object_count; i++) {
        const sprite look = editor_object_sprite(m->objects[i].kind);
        gfx_draw_texture_rect(&look, &m->objects[i].pos, &half, 0, &tint);
    }
    gfx_draw_end();
}

void editor_view_toggle_grid() {
    grid_shown = !grid_shown;
}
bool editor_view_grid_shown() {
    return grid_shown;
}

float editor_view_grid_alpha() {
    if (!grid_shown) return 0;
    return GRID_STRENGTH *
           std::fmin(std::fmax((camera_zoom - GRID_FADE_FROM_ZOOM) / (GRID_FULL_AT_ZOOM - GRID_FADE_FROM_ZOOM), 0.0f),
                     1.0f);
}

// The cell grid, then the map's border over it at full strength.
void editor_view_draw_grid(const map* m) {
    const float half = GRID_LINE_HALF_PIXELS / camera_zoom;
    const float shift = -0.5f / camera_zoom;  // a line's centre half a pixel past its edge
    const float width = (float)m->width, height = (float)m->height;
    const float alpha = editor_view_grid_alpha();
    if (alpha > 0) {
        const vec4 color{1, 1, 1, alpha};
        // One rectangle drawn at once where the view gives it exactly these pixels.
        if (!gfx_draw_grid_now(m->width, m->height, shift, half, &color)) {
            // Only the lines in view, each whole: a line is cut by the
            // window, not shortened, so it lands on the same pixels.
            const editor_cell_range view = editor_view_visible_cells(m);
            for (int32_t c = std::max(view.x0, 1); c <= std::min(view.x1 + 1, m->width - 1); c++) {
                const vec2 from{(float)c - shift, 0}, to{(float)c - shift, height};
                gfx_draw_line(&from, &to, half, &color);
            }
            // Rows go in pieces between the columns: the grid is faint, and a
            // crossing drawn twice would show brighter than the one-rectangle grid's.
            const int32_t first = std::max(view.x0 - 1, 0), last = std::min(view.x1 + 1, m->width - 1);
            for (int32_t r = std::max(view.y0, 1); r <= std::min(view.y1 + 1, m->height - 1); r++)
                for (int32_t c = first; c <= last; c++) {
                    // A line runs on by its half width past each end (as the grid's does);
                    // the map's ends have no column, so the row runs to them whole.
                    const float x0 = c == 0 ? 0 : (float)c - shift + 2 * half;
                    const float x1 = c == m->width - 1 ? width : (float)(c + 1) - shift - 2 * half;
                    const vec2 from{x0, (float)r - shift}, to{x1, (float)r - shift};
                    gfx_draw_line(&from, &to, half, &color);
                }
        }
    }
    // The border on the same pixels as the grid's outer lines would be, at
    // full strength: it shows at any zoom and with the grid off.
    const vec2 centre{0.5f * width - shift, 0.5f * height - shift}, size{0.5f * width, 0.5f * height};
    gfx_draw_rect(&centre, &size, half, &WHITE);
}
