// Rectangle selection of the tile mode: the selected rectangle and its layers,
// the drag that makes or moves it, the paste that follows the pointer, and
// their drawing (a marching outline, the lifted or pasted cells). Changes go
// through the editor's undo history; the copied block is tile_clipboard's.
#include "edit_select.hpp"

#include "editor_layers.hpp"
#include "editor_view.hpp"
#include "graphics_tmap.hpp"
#include "tile_map_editor.hpp"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr float PASTE_PREVIEW_ALPHA = 0.75f;
constexpr float MOVE_PREVIEW_ALPHA = 0.9f;  // lifted cells look nearly as they will lie
// The outline: dashes of this many pixels, whatever the zoom, walking along
// the border at this speed, black and white so it shows on any tile.
constexpr float OUTLINE_DASH_PIXELS = 5.0f;
constexpr float OUTLINE_HALF_THICKNESS_PIXELS = 1.0f;
constexpr float OUTLINE_PIXELS_PER_SECOND = 20.0f;
constexpr vec4 OUTLINE_DARK = {0, 0, 0, 1};
constexpr vec4 OUTLINE_LIGHT = {1, 1, 1, 1};

enum drag_kind : uint32_t {
    DRAG_NONE = 0,       // no press under way
    DRAG_SELECTING = 1,  // a new rectangle from the press's cell to the pointer's
    DRAG_MOVING = 2,     // the selected cells lifted, following the pointer
};

struct select_state {
    bool has_selection = false;
    editor_cell_range rect = {0, 0, -1, -1};  // selected cells, inclusive, inside the map
    bool all_layers = false;                  // every shown layer, else the current one
    const map* made_on = nullptr;             // the map selected on; another map drops the selection
    drag_kind drag = DRAG_NONE;
    int32_t anchor_x = 0, anchor_y = 0;    // the press's cell
    int32_t pointer_x = 0, pointer_y = 0;  // the cell the drag has reached
    tile_block lifted;                     // DRAG_MOVING: the cells taken up, as they lay
    bool pasting = false;
    tile_block paste;  // the copy that follows the pointer (flipped there, the clipboard left as copied)
};
select_state state;

// --- map access ---

// A New, a Load or their undo gives another map: a rectangle of the old one means nothing there.
void follow_map() {
    if (state.made_on == editor.map) return;
    state.has_selection = false;
    state.drag = DRAG_NONE;
    state.made_on = editor.map;
}

editor_cell_range clip_to_map(editor_cell_range r) {
    const map* m = editor.map;
    return {std::max(r.x0, 0), std::max(r.y0, 0), std::min(r.x1, m->width - 1), std::min(r.y1, m->height - 1)};
}

bool is_empty(const editor_cell_range& r) {
    return r.x0 > r.x1 || r.y0 > r.y1;
}

int32_t* cell_of_map(int32_t layer, int32_t x, int32_t y) {
    const map* m = editor.map;
    return &m->tiles[(int64_t)layer * m->width * m->height + (int64_t)y * m->width + x];
}

// The layers a selection covers now: its own layer follows the current one,
// as the pencil does, and "every layer" means those the editor shows.
uint64_t selected_layers(int32_t layer) {
    return state.all_layers ? editor_layers_shown(editor.map) : 1ull << layer;
}

// Of those, the ones holding a tile inside the rectangle: the only layers a
// change can alter, so an empty locked layer in a Shift selection is no obstacle.
uint64_t layers_with_tiles(uint64_t layers, const editor_cell_range& r) {
    uint64_t holding = 0;
    for (int32_t layer = 0; layer < MAP_LAYERS; layer++) {
        if (!(layers >> layer & 1u)) continue;
        for (int32_t y = r.y0; y <= r.y1 && !(holding >> layer & 1u); y++)
            for (int32_t x = r.x0; x <= r.x1; x++)
                if (*cell_of_map(layer, x, y) > 0) {
                    holding |= 1ull << layer;
                    break;
                }
    }
    return holding;
}

// Asks the layers window about each layer, lowest first; it names the first locked one.
bool any_refuses(uint64_t layers) {
    for (int32_t layer = 0; layer < MAP_LAYERS; layer++)
        if ((layers >> layer & 1u) && editor_layers_refuses(layer)) return true;
    return false;
}

int32_t layer_of_slot(const tile_block* b, int32_t slot) {
    uint64_t bits = b->layers;
    for (int32_t i = 0; i < slot; i++) bits &= bits - 1;
    return __builtin_ctzll(bits);
}

void clear_cells(uint64_t layers, const editor_cell_range& r) {
    const std::vector<int32_t> empty_row((size_t)(r.x1 - r.x0 + 1), 0);
    for (int32_t layer = 0; layer < MAP_LAYERS; layer++) {
        if (!(layers >> layer & 1u)) continue;
        for (int32_t y = r.y0; y <= r.y1; y++) editor_set_run(layer, r.x0, y, empty_row.data(), r.x1 - r.x0 + 1);
        editor_view_touch(editor.map, layer, r.x0, r.y0, r.x1, r.y1);
    }
}

// The cells of the selection on the layers holding tiles there, lifted into `out`.
void take_selection(tile_block* out, uint64_t layers) {
    const editor_cell_range& r = state.rect;
    tile_block_take(out, editor.map, r.x0, r.y0, r.x1 - r.x0 + 1, r.y1 - r.y0 + 1, layers);
}

// Lifted cells go back to the layers they came from (a one-layer block too), whatever is current by then.
bool put_own_layers(const tile_block* b, int32_t x0, int32_t y0) {
    if (tile_block_layer_count(b) == 0) return true;
    return edit_select_put(b, x0, y0, layer_of_slot(b, 0));
}

// --- drawing ---

// One side of the outline as dashes alternating dark and light, numbered
// along the whole border from `start` (where this side begins on it, less
// the phase), so the dashes run on round the corners. Only the part of the
// side within [lo, hi] (its distance from `from`) is drawn.
void draw_dashed_side(vec2 from, vec2 to, float start, float dash, float thickness, float lo, float hi) {
    const float length = std::fabs(to.x - from.x) + std::fabs(to.y - from.y);
    lo = std::max(lo, 0.0f);
    hi = std::min(hi, length);
    if (length <= 0 || hi <= lo) return;
    const vec2 dir{(to.x - from.x) / length, (to.y - from.y) / length};
    const auto first = (int64_t)std::floor((start + lo) / dash), last = (int64_t)std::floor((start + hi) / dash);
    for (int64_t k = first; k <= last; k++) {
        const float a = std::max((float)k * dash - start, lo), b = std::min((float)(k + 1) * dash - start, hi);
        if (b <= a) continue;
        const vec2 p{from.x + dir.x * a, from.y + dir.y * a}, q{from.x + dir.x * b, from.y + dir.y * b};
        gfx_draw_line(&p, &q, thickness, (k & 1) == 0 ? &OUTLINE_DARK : &OUTLINE_LIGHT);
    }
}

// The marching outline around cells r (any part may lie outside the map).
void draw_outline(const editor_cell_range& r) {
    if (is_empty(r)) return;
    const float zoom = editor_get_zoom();
    const float dash = OUTLINE_DASH_PIXELS / zoom, thickness = OUTLINE_HALF_THICKNESS_PIXELS / zoom;
    // Kept within one dark and light pair, so hours of ticks lose no float precision.
    const float phase =
        std::fmod((float)(SDL_GetTicks() % 1000000u) / 1000.0f * OUTLINE_PIXELS_PER_SECOND / zoom, 2 * dash);
    const float x0 = (float)r.x0, y0 = (float)r.y0, x1 = (float)r.x1 + 1, y1 = (float)r.y1 + 1;
    const float w = x1 - x0, h = y1 - y0;
    // Only the dashes in view are drawn.
    const editor_world_box v = editor_view_world_box();
    // Clockwise from the top-left corner, so the dashes walk round the rectangle.
    if (y0 >= v.y0 && y0 <= v.y1) draw_dashed_side({x0, y0}, {x1, y0}, -phase, dash, thickness, v.x0 - x0, v.x1 - x0);
    if (x1 >= v.x0 && x1 <= v.x1)
        draw_dashed_side({x1, y0}, {x1, y1}, w - phase, dash, thickness, v.y0 - y0, v.y1 - y0);
    if (y1 >= v.y0 && y1 <= v.y1)
        draw_dashed_side({x1, y1}, {x0, y1}, w + h - phase, dash, thickness, x1 - v.x1, x1 - v.x0);
    if (x0 >= v.x0 && x0 <= v.x1)
        draw_dashed_side({x0, y1}, {x0, y0}, 2 * w + h - phase, dash, thickness, y1 - v.y1, y1 - v.y0);
}

editor_cell_range block_footprint(const tile_block* b, int32_t x0, int32_t y0) {
    return {x0, y0, x0 + b->width - 1, y0 + b->height - 1};
}

// The rectangle from the press's cell to the pointer's.
editor_cell_range dragged_rect() {
    return {std::min(state.anchor_x, state.pointer_x), std::min(state.anchor_y, state.pointer_y),
            std::max(state.anchor_x, state.pointer_x), std::max(state.anchor_y, state.pointer_y)};
}

bool inside_selection(int32_t x, int32_t y) {
    const editor_cell_range& r = state.rect;
    return state.has_selection && x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1;
}

void select(editor_cell_range r, bool all_layers) {
    r = clip_to_map(r);
    state.has_selection = !is_empty(r);
    state.rect = r;
    state.all_layers = all_layers;
    state.made_on = editor.map;
}

// Cells of a block that would land outside the map, said on the status line:
// the map maker sees why part of a move or turn is gone (undo brings it back).
void say_cut_off(const tile_block* b, int32_t x0, int32_t y0) {
    const editor_cell_range inside = clip_to_map(block_footprint(b, x0, y0));
    int64_t dropped = 0;
    for (int32_t slot = 0; slot < tile_block_layer_count(b); slot++)
        for (int32_t y = 0; y < b->height; y++)
            for (int32_t x = 0; x < b->width; x++) {
                const bool in = x0 + x >= inside.x0 && x0 + x <= inside.x1 && y0 + y >= inside.y0 &&
                                y0 + y <= inside.y1;
                if (!in && tile_block_cell_at(b, slot, x, y) > 0) dropped++;
            }
    if (dropped) editor_status("%lld tiles past the map's edge were left out", (long long)dropped);
}

// The selected cells rearranged in place by `turn` (a flip or the quarter
// turn), keeping the top-left cell: one undo step.
bool transform_selection(int32_t layer, void (*turn)(tile_block*)) {
    follow_map();
    if (!state.has_selection || state.drag != DRAG_NONE) return false;
    const uint64_t layers = layers_with_tiles(selected_layers(layer), state.rect);
    tile_block block;
    take_selection(&block, layers);
    turn(&block);
    const editor_cell_range turned = block_footprint(&block, state.rect.x0, state.rect.y0);
    const map* m = editor.map;
    if (turned.x1 >= m->width || turned.y1 >= m->height) {
        editor_status("the turned selection would not fit in the map");
        return true;
    }
    if (any_refuses(layers)) return true;
    editor_edit_begin();
    clear_cells(layers, state.rect);
    put_own_layers(&block, state.rect.x0, state.rect.y0);
    editor_edit_end();
    state.rect = turned;
    return true;
}

}  // namespace

// --- putting a block down ---

bool edit_select_put(const tile_block* b, int32_t x0, int32_t y0, int32_t layer) {
    const int32_t slots = tile_block_layer_count(b);
    if (slots == 0) return true;
    const editor_cell_range r = clip_to_map(block_footprint(b, x0, y0));
    if (is_empty(r)) return true;
    // Only layers that would get a tile are asked: a block's empty layer changes nothing.
    uint64_t writes = 0;
    for (int32_t slot = 0; slot < slots; slot++) {
        const int32_t into = slots == 1 ? layer : layer_of_slot(b, slot);
        for (int32_t y = r.y0; y <= r.y1 && !(writes >> into & 1u); y++)
            for (int32_t x = r.x0; x <= r.x1; x++)
                if (tile_block_cell_at(b, slot, x - x0, y - y0) > 0) {
                    writes |= 1ull << into;
                    break;
                }
    }
    if (any_refuses(writes)) return false;
    for (int32_t slot = 0; slot < slots; slot++) {
        const int32_t into = slots == 1 ? layer : layer_of_slot(b, slot);
        if (!(writes >> into & 1u)) continue;
        // Each row goes down in runs of non-empty cells: the empty ones leave what is under them.
        for (int32_t y = r.y0; y <= r.y1; y++) {
            const int32_t* row = &b->cells[((size_t)slot * (size_t)b->height + (size_t)(y - y0)) * (size_t)b->width];
            for (int32_t x = r.x0; x <= r.x1;) {
                if (row[x - x0] <= 0) {
                    x++;
                    continue;
                }
                int32_t end = x;
                while (end <= r.x1 && row[end - x0] > 0) end++;
                editor_set_run(into, x, y, &row[x - x0], end - x);
                x = end;
            }
        }
        editor_view_touch(editor.map, into, r.x0, r.y0, r.x1, r.y1);
    }
    return true;
}

void edit_select_draw_block(const tile_block* b, int32_t x0, int32_t y0, float alpha) {
    const editor_cell_range view = editor_view_visible_cells(editor.map);
    const editor_cell_range footprint = block_footprint(b, x0, y0);
    const editor_cell_range r = {std::max(view.x0, footprint.x0), std::max(view.y0, footprint.y0),
                                 std::min(view.x1, footprint.x1), std::min(view.y1, footprint.y1)};
    const vec4 color{1, 1, 1, alpha};
    const vec2 cell{1, 1};
    for (int32_t slot = 0; slot < tile_block_layer_count(b); slot++)
        for (int32_t y = r.y0; y <= r.y1; y++)
            for (int32_t x = r.x0; x <= r.x1; x++) {
                const int32_t value = tile_block_cell_at(b, slot, x - x0, y - y0);
                if (value <= 0) continue;
                const vec2 corner{(float)x, (float)y};
                gfx_draw_tile(map_tile_id(value), map_tile_orientation(value), &corner, &cell, &color);
            }
}

// --- pointer ---

void edit_select_press(int32_t x, int32_t y, int32_t layer, bool all_layers) {
    follow_map();
    if (state.drag != DRAG_NONE) return;
    if (state.pasting) {
        // A paste that a locked layer refuses stays under the pointer: unlock, or Escape.
        editor_edit_begin();
        const bool put = edit_select_put(&state.paste, x, y, layer);
        editor_edit_end();
        if (!put) return;
        const bool many = tile_block_layer_count(&state.paste) > 1;
        select(block_footprint(&state.paste, x, y), many);
        state.pasting = false;
        return;
    }
    state.anchor_x = state.pointer_x = x;
    state.anchor_y = state.pointer_y = y;
    if (inside_selection(x, y)) {
        const uint64_t layers = layers_with_tiles(selected_layers(layer), state.rect);
        if (any_refuses(layers)) return;
        state.drag = DRAG_MOVING;
        take_selection(&state.lifted, layers);
        // The cells leave their place at once, so the map shows the hole they leave.
        editor_edit_begin();
        clear_cells(layers, state.rect);
        return;
    }
    state.drag = DRAG_SELECTING;
    state.all_layers = all_layers;
    state.has_selection = false;
}

void edit_select_motion(int32_t x, int32_t y) {
    state.pointer_x = x;
    state.pointer_y = y;
}

void edit_select_release(int32_t x, int32_t y, int32_t layer) {
    (void)layer;
    follow_map();
    state.pointer_x = x;
    state.pointer_y = y;
    if (state.drag == DRAG_SELECTING) {
        state.drag = DRAG_NONE;
        select(dragged_rect(), state.all_layers);
    } else if (state.drag == DRAG_MOVING) {
        const int32_t dx = x - state.anchor_x, dy = y - state.anchor_y;
        if (dx == 0 && dy == 0) {
            edit_select_cancel();  // put back where they were: no step at all
            return;
        }
        state.drag = DRAG_NONE;
        const editor_cell_range& r = state.rect;
        say_cut_off(&state.lifted, r.x0 + dx, r.y0 + dy);
        put_own_layers(&state.lifted, r.x0 + dx, r.y0 + dy);
        editor_edit_end();
        select({r.x0 + dx, r.y0 + dy, r.x1 + dx, r.y1 + dy}, state.all_layers);
        state.lifted = {};
    }
}

void edit_select_cancel() {
    if (state.drag == DRAG_MOVING) {
        editor_edit_cancel();
        const editor_cell_range& r = state.rect;
        for (int32_t slot = 0; slot < tile_block_layer_count(&state.lifted); slot++)
            editor_view_touch(editor.map, layer_of_slot(&state.lifted, slot), r.x0, r.y0, r.x1, r.y1);
        state.lifted = {};
    }
    // A rectangle being drawn was never made: any earlier selection was dropped at the press.
    state.drag = DRAG_NONE;
}

// --- keys ---

bool edit_select_copy(int32_t layer) {
    follow_map();
    if (!state.has_selection || state.drag != DRAG_NONE) return false;
    tile_block block;
    // A Shift selection keeps only the layers that hold something there, so a paste writes no more than that.
    take_selection(&block, state.all_layers ? layers_with_tiles(selected_layers(layer), state.rect) : 1ull << layer);
    if (tile_block_is_empty(&block)) {
        editor_status("the selection holds no tiles; nothing copied");
        return true;
    }
    tile_clipboard_set(&block);
    editor_status("copied %d x %d cells", block.width, block.height);
    return true;
}

bool edit_select_cut(int32_t layer) {
    follow_map();
    if (!state.has_selection || state.drag != DRAG_NONE) return false;
    const uint64_t layers = layers_with_tiles(selected_layers(layer), state.rect);
    if (any_refuses(layers)) return true;  // nothing copied either: a cut is one act
    edit_select_copy(layer);
    editor_edit_begin();
    clear_cells(layers, state.rect);
    editor_edit_end();
    return true;
}

bool edit_select_clear(int32_t layer) {
    follow_map();
    if (!state.has_selection || state.drag != DRAG_NONE) return false;
    const uint64_t layers = layers_with_tiles(selected_layers(layer), state.rect);
    if (any_refuses(layers)) return true;
    editor_edit_begin();
    clear_cells(layers, state.rect);
    editor_edit_end();
    return true;
}

bool edit_select_paste() {
    follow_map();
    const tile_block* copied = tile_clipboard_get();
    if (!copied || state.drag != DRAG_NONE) return false;
    state.paste = *copied;
    state.pasting = true;
    return true;
}

bool edit_select_escape() {
    if (state.drag != DRAG_NONE) {
        edit_select_cancel();
        return true;
    }
    if (state.pasting) {
        state.pasting = false;
        state.paste = {};
        return true;
    }
    if (state.has_selection) {
        state.has_selection = false;
        return true;
    }
    return false;
}

bool edit_select_flip_h(int32_t layer) {
    if (state.pasting) {
        tile_block_flip_h(&state.paste);
        return true;
    }
    return transform_selection(layer, tile_block_flip_h);
}

bool edit_select_flip_v(int32_t layer) {
    if (state.pasting) {
        tile_block_flip_v(&state.paste);
        return true;
    }
    return transform_selection(layer, tile_block_flip_v);
}

bool edit_select_turn_cw(int32_t layer) {
    if (state.pasting) {
        tile_block_turn_cw(&state.paste);
        return true;
    }
    return transform_selection(layer, tile_block_turn_cw);
}

// --- drawing and queries ---

void edit_select_draw(int32_t x, int32_t y) {
    follow_map();
    if (state.drag == DRAG_SELECTING) {
        draw_outline(clip_to_map(dragged_rect()));
    } else if (state.drag == DRAG_MOVING) {
        const int32_t dx = state.pointer_x - state.anchor_x, dy = state.pointer_y - state.anchor_y;
        const editor_cell_range& r = state.rect;
        edit_select_draw_block(&state.lifted, r.x0 + dx, r.y0 + dy, MOVE_PREVIEW_ALPHA);
        draw_outline({r.x0 + dx, r.y0 + dy, r.x1 + dx, r.y1 + dy});
    } else if (state.pasting) {
        edit_select_draw_block(&state.paste, x, y, PASTE_PREVIEW_ALPHA);
        draw_outline(block_footprint(&state.paste, x, y));
    } else if (state.has_selection) {
        draw_outline(state.rect);
    }
}

bool edit_select_has_selection() {
    follow_map();
    return state.has_selection;
}

editor_cell_range edit_select_rect() {
    follow_map();
    return state.has_selection ? state.rect : editor_cell_range{0, 0, -1, -1};
}

bool edit_select_is_pasting() {
    return state.pasting;
}

bool edit_select_is_dragging() {
    return state.drag != DRAG_NONE;
}

void edit_select_drop() {
    if (state.drag == DRAG_MOVING) edit_select_cancel();
    state = select_state{};
}
