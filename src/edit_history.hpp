// Undo history of the map being edited: every change is a step kept as a
// difference (cells with their old and new values, rectangles added or
// removed, objects placed, moved or removed, the objects' layer, layer names
// and marks, or a whole-map replacement by New or Load), in a bounded ring that
// drops its oldest steps first. Also knows whether the map differs from the
// state last saved or loaded.
#pragma once

#include "map.hpp"
#include "util.hpp"

#include <cstdint>

// Steps the ring holds at most; small steps (a stroke, a rectangle) stay
// cheap, so this is well above the 256 a user may want to take back.
constexpr uint32_t HIST_MAX_STEPS = 1024;
// Bytes of recorded differences the history holds at most (64 MiB).
constexpr uint64_t HIST_MAX_BYTES = 64ull << 20;

struct hist_step;  // one recorded step; private to the module

struct edit_history {
    hist_step* ring[HIST_MAX_STEPS];  // steps, oldest at `first`, wrapping
    uint32_t first;                   // ring slot of the oldest step
    uint32_t count;                   // steps stored: done ones, then undone ones (redo)
    uint32_t done;                    // steps applied to the map; the rest can be redone
    uint64_t bytes;                   // bytes held by the stored steps
    bool is_open;                     // a step is being recorded (between begin and commit)
    arrbuf open_cells;                // the open step's cell changes
    arrbuf open_rects;                // the open step's rectangle changes
    arrbuf open_objects;              // the open step's object changes
    arrbuf open_layers;               // the open step's layer name and mark changes
    uint64_t next_id;                 // id the next committed step gets; ids only grow
    uint64_t base_id;                 // id of the state before the oldest stored step
    uint64_t saved_id;                // id of the state last saved or loaded; HIST_UNREACHABLE when lost
};

constexpr uint64_t HIST_UNREACHABLE = UINT64_MAX;  // saved state no longer in the history

// --- lifecycle ---
void hist_init(edit_history* h);   // empty, clean
void hist_free(edit_history* h);   // releases every step
void hist_clear(edit_history* h);  // drops every step (the open one too); the unsaved flag stays as it is

// --- recording (each call outside begin/commit is a step of its own) ---
void hist_begin(edit_history* h);  // opens a step; no-op if one is open
void hist_set_tile(edit_history* h, map* m, int64_t index,
                   int32_t value);  // tiles[index] = value, recorded if it changes
void hist_set_run(edit_history* h, map* m, int64_t index, const int32_t* values,
                  int32_t count);  // tiles[index + i] = values[i] for i < count, each change recorded
void hist_add_collision(edit_history* h, map* m, vec2 pos, vec2 half_size);  // new rectangle at the head of the list
void hist_remove_collision(edit_history* h, map* m, map_collision* rect);    // unlinks and frees a rectangle of m
bool hist_add_object(edit_history* h, map* m, int32_t kind, vec2 pos);       // appended to the objects; false when full
void hist_remove_object(edit_history* h, map* m, int32_t index);             // the later ones move up
void hist_move_object(edit_history* h, map* m, int32_t index, vec2 pos);     // recorded if it moves
void hist_set_objects_layer(edit_history* h, map* m, int32_t layer);         // recorded if it changes
void hist_set_layer(edit_history* h, map* m, int32_t layer,
                    const map_layer* value);                  // a layer's name and marks, recorded if they change
void hist_replace_map(edit_history* h, map** m, map* fresh);  // New/Load: *m = fresh, the old map freed; its own step
bool hist_commit(edit_history* h);          // closes the step; false (nothing kept) if it changed nothing
void hist_cancel(edit_history* h, map* m);  // drops the open step (cell changes only), m's cells as before it

// --- undo and redo (ignored while a step is open) ---
// Told, per layer, the box of cells an undo or redo wrote (a replaced map is a new map, not told).
using hist_touch_fn = void (*)(int32_t layer, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
bool hist_undo(edit_history* h, map** m,
               hist_touch_fn touched = nullptr);  // reverts the newest done step; false if none
bool hist_redo(edit_history* h, map** m,
               hist_touch_fn touched = nullptr);  // re-applies the oldest undone step; false if none
uint32_t hist_undo_count(const edit_history* h);  // steps that can be undone
uint32_t hist_redo_count(const edit_history* h);  // steps that can be redone

// --- unsaved changes ---
void hist_mark_saved(edit_history* h);      // the map as it is now is what the file holds
bool hist_is_dirty(const edit_history* h);  // the map differs from the state last marked saved
