// Undo history: steps as differences in a ring of at most HIST_MAX_STEPS
// steps and HIST_MAX_BYTES bytes, oldest dropped first. Owns the steps and
// the scratch buffers of the step being recorded; relies on the map record.
// Every state of the map has an id (the id of the step that led to it), which
// is how "unsaved" is answered without comparing maps.
#include "edit_history.hpp"

#include <cassert>
#include <cstdlib>
#include <cstring>

namespace {

// Cell indices are stored in 32 bits: every tile of the largest map fits.
static_assert((uint64_t)MAP_LAYERS * (uint64_t)MAP_MAX_CELLS <= UINT32_MAX);

struct hist_cell {
    uint32_t index;     // into map::tiles
    int32_t old_value;  // before the step
    int32_t new_value;  // after it
};

struct hist_rect {
    uint32_t is_add;    // 1 added by the step, 0 removed by it
    uint32_t position;  // place in the map's list (0 = head) where it was added or removed
    vec2 pos;           // centre
    vec2 half_size;     // half extents
};

// One change to the objects. The layer change keeps its values in `index`
// (the new layer) and `kind` (the old one).
enum : uint32_t {
    HIST_OBJECT_ADD = 0,     // inserted at index
    HIST_OBJECT_REMOVE = 1,  // removed from index
    HIST_OBJECT_MOVE = 2,    // from -> to
    HIST_OBJECT_LAYER = 3,   // objects_layer kind -> index
};
struct hist_object {
    uint32_t op;    // HIST_OBJECT_*
    int32_t index;  // place in the map's list
    int32_t kind;   // MAP_OBJECT_*
    vec2 from;      // position before the change (add: unused)
    vec2 to;        // position after it (remove: unused)
};

struct hist_layer {
    int32_t layer;        // 0 to MAP_LAYERS - 1
    map_layer old_value;  // name and marks before the step
    map_layer new_value;  // after it
};

struct hist_painted {
    uint32_t index;  // into map::tiles
    int32_t value;   // non-zero
};

struct hist_shape {
    vec2 pos;
    vec2 half_size;
};

// A whole map without its empty cells: what a New or Load step needs to go
// back to the map it replaced.
struct hist_image {
    int32_t width, height;
    uint64_t cell_count;
    hist_painted* cells;  // painted cells only, in index order
    uint64_t rect_count;
    hist_shape* rects;  // in list order, head first
    int32_t object_count;
    map_object* objects;  // in list order
    int32_t objects_layer;
    map_layer layers[MAP_LAYERS];  // names and marks
    char* terrains;                // the map's terrain definitions, or null
    // The cell size and tile sheets: without them the map's values would draw from the terrain sheet.
    int32_t tile_width, tile_height;
    int32_t sheet_count;
    map_sheet sheets[MAP_MAX_SHEETS];
};

}  // namespace

struct hist_step {
    uint64_t id;     // id of the state the step leads to
    uint64_t bytes;  // what the step holds, counted against HIST_MAX_BYTES
    uint64_t cell_count;
    hist_cell* cells;  // changes in the order they were made
    uint64_t rect_count;
    hist_rect* rects;  // changes in the order they were made
    uint64_t object_count;
    hist_object* objects;  // changes in the order they were made
    uint64_t layer_count;
    hist_layer* layers;  // name and mark changes in the order they were made
    hist_image* other;   // replacement steps: the map on the other side of the step (before it while done)
};

namespace {

template <typename T>
T* copy_block(const arrbuf* buf, uint64_t* count) {
    *count = arrbuf_length(buf, sizeof(T));
    if (*count == 0) return nullptr;
    auto* block = static_cast<T*>(emalloc(buf->size));
    memcpy(block, buf->data, buf->size);
    return block;
}

uint64_t image_bytes(const hist_image* image) {
    return image ? sizeof(hist_image) + image->cell_count * sizeof(hist_painted) +
                       image->rect_count * sizeof(hist_shape) + (uint64_t)image->object_count * sizeof(map_object) +
                       (image->terrains ? strlen(image->terrains) + 1 : 0)
                 : 0;
}

uint64_t step_bytes(const hist_step* step) {
    return sizeof(hist_step) + step->cell_count * sizeof(hist_cell) + step->rect_count * sizeof(hist_rect) +
           step->object_count * sizeof(hist_object) + step->layer_count * sizeof(hist_layer) + image_bytes(step->other);
}

void free_image(hist_image* image) {
    if (!image) return;
    free(image->cells);
    free(image->rects);
    free(image->objects);
    free(image->terrains);
    free(image);
}

void free_step(hist_step* step) {
    free(step->cells);
    free(step->rects);
    free(step->objects);
    free(step->layers);
    free_image(step->other);
    free(step);
}

hist_step*& slot(edit_history* h, uint32_t i) {
    return h->ring[(h->first + i) % HIST_MAX_STEPS];
}

uint64_t current_id(const edit_history* h) {
    if (h->done == 0) return h->base_id;
    return h->ring[(h->first + h->done - 1) % HIST_MAX_STEPS]->id;
}

bool open_has_changes(const edit_history* h) {
    return h->is_open && (h->open_cells.size != 0 || h->open_rects.size != 0 || h->open_objects.size != 0 ||
                          h->open_layers.size != 0);
}

void drop_oldest(edit_history* h) {
    assert(h->count > 0);
    hist_step* step = slot(h, 0);
    // The state before the dropped step is gone; ids are never reused, so a
    // saved id naming it simply matches no state any more.
    h->base_id = step->id;
    h->bytes -= step->bytes;
    free_step(step);
    slot(h, 0) = nullptr;
    h->first = (h->first + 1) % HIST_MAX_STEPS;
    h->count--;
    if (h->done > 0) h->done--;
}

void drop_redo(edit_history* h) {
    while (h->count > h->done) {
        hist_step*& step = slot(h, h->count - 1);
        h->bytes -= step->bytes;
        free_step(step);
        step = nullptr;
        h->count--;
    }
}

// A new step ends the redo branch. The newest step is always kept, even when
// it alone is over the byte bound: dropping it would make the edit just made
// the one that cannot be taken back.
void push_step(edit_history* h, hist_step* step) {
    drop_redo(h);
    if (h->count == HIST_MAX_STEPS) drop_oldest(h);
    step->id = h->next_id++;
    step->bytes = step_bytes(step);
    slot(h, h->count) = step;
    h->count++;
    h->done++;
    h->bytes += step->bytes;
    while (h->bytes > HIST_MAX_BYTES && h->count > 1) drop_oldest(h);
}

hist_image* capture_image(const map* m) {
    auto* image = static_cast<hist_image*>(emalloc(sizeof(hist_image)));
    *image = {};
    image->width = m->width;
    image->height = m->height;
    image->objects_layer = m->objects_layer;
    if (m->terrains) {
        const size_t length = strlen(m->terrains) + 1;
        image->terrains = static_cast<char*>(emalloc(length));
        memcpy(image->terrains, m->terrains, length);
    }
    memcpy(image->layers, m->layers, sizeof image->layers);
    image->tile_width = m->tile_width;
    image->tile_height = m->tile_height;
    image->sheet_count = m->sheet_count;
    memcpy(image->sheets, m->sheets, sizeof image->sheets);
    const uint64_t total = (uint64_t)MAP_LAYERS * (uint64_t)m->width * (uint64_t)m->height;
    for (uint64_t i = 0; i < total; i++) image->cell_count += m->tiles[i] != 0;
    if (image->cell_count) {
        image->cells = static_cast<hist_painted*>(emalloc(image->cell_count * sizeof(hist_painted)));
        uint64_t k = 0;
        for (uint64_t i = 0; i < total; i++)
            if (m->tiles[i] != 0) image->cells[k++] = {(uint32_t)i, m->tiles[i]};
    }
    for (const map_collision* r = m->collisions; r; r = r->next) image->rect_count++;
    if (image->rect_count) {
        image->rects = static_cast<hist_shape*>(emalloc(image->rect_count * sizeof(hist_shape)));
        uint64_t k = 0;
        for (const map_collision* r = m->collisions; r; r = r->next) image->rects[k++] = {r->pos, r->half_size};
    }
    if (m->object_count) {
        image->object_count = m->object_count;
        image->objects = static_cast<map_object*>(emalloc((size_t)m->object_count * sizeof(map_object)));
        memcpy(image->objects, m->objects, (size_t)m->object_count * sizeof(map_object));
    }
    return image;
}

// Null (map_alloc has printed why) when the heap cannot hold the map again.
map* build_image(const hist_image* image) {
    map* m = map_alloc(image->width, image->height);
    if (!m) return nullptr;
    memcpy(m->layers, image->layers, sizeof m->layers);
    for (uint64_t i = 0; i < image->cell_count; i++) m->tiles[image->cells[i].index] = image->cells[i].value;
    // From the tail up, so each new head leaves the list in the image's order.
    for (uint64_t i = image->rect_count; i-- > 0;) map_add_collision(m, image->rects[i].pos, image->rects[i].half_size);
    for (int32_t i = 0; i < image->object_count; i++)
        map_insert_object(m, i, image->objects[i].kind, image->objects[i].pos);
    m->objects_layer = image->objects_layer;
    m->tile_width = image->tile_width;
    m->tile_height = image->tile_height;
    m->sheet_count = image->sheet_count;
    memcpy(m->sheets, image->sheets, sizeof m->sheets);
    if (image->terrains) map_set_terrains(m, image->terrains, strlen(image->terrains));
    return m;
}

void insert_rect(map* m, uint32_t position, vec2 pos, vec2 half_size) {
    map_insert_collision(m, position, pos, half_size);
}

void remove_rect(map* m, uint32_t position) {
    map_collision* rect = m->collisions;
    for (uint32_t i = 0; i < position && rect; i++) rect = rect->next;
    assert(rect);  // history and map went out of step
    map_remove_collision(m, rect);
}

// One object change done (forward) or taken back.
void apply_object(map* m, const hist_object& change, bool forward) {
    switch (change.op) {
        case HIST_OBJECT_ADD:
        case HIST_OBJECT_REMOVE:
            if ((change.op == HIST_OBJECT_ADD) == forward)
                map_insert_object(m, change.index, change.kind, change.to);
            else
                map_remove_object(m, change.index);
            break;
        case HIST_OBJECT_MOVE: m->objects[change.index].pos = forward ? change.to : change.from; break;
        case HIST_OBJECT_LAYER: m->objects_layer = forward ? change.index : change.kind; break;
        default: assert(false);
    }
}

// A replacement swaps the map with the image the step holds, which then holds
// the map it replaced: one image per step, whichever way it was last applied.
bool swap_image(edit_history* h, hist_step* step, map** m) {
    map* rebuilt = build_image(step->other);
    if (!rebuilt) return false;
    hist_image* replaced = capture_image(*m);
    map_free(*m);
    *m = rebuilt;
    free_image(step->other);
    step->other = replaced;
    h->bytes -= step->bytes;
    step->bytes = step_bytes(step);
    h->bytes += step->bytes;
    return true;
}

// One box of written cells per layer, reported once the step is applied: a
// drawing cache rebuilds those cells rather than the whole map.
struct touched_boxes {
    int32_t x0[MAP_LAYERS], y0[MAP_LAYERS], x1[MAP_LAYERS], y1[MAP_LAYERS];
    bool any[MAP_LAYERS];
};

void report_touched(const hist_step* step, const map* m, hist_touch_fn touched) {
    if (!touched || step->cell_count == 0 || m->width == 0 || m->height == 0) return;
    touched_boxes boxes{};
    const uint64_t width = (uint64_t)m->width, layer_cells = width * (uint64_t)m->height;
    for (uint64_t i = 0; i < step->cell_count; i++) {
        const uint64_t index = step->cells[i].index;
        const int32_t layer = (int32_t)(index / layer_cells);
        const int32_t x = (int32_t)(index % layer_cells % width), y = (int32_t)(index % layer_cells / width);
        if (!boxes.any[layer]) {
            boxes.any[layer] = true;
            boxes.x0[layer] = boxes.x1[layer] = x;
            boxes.y0[layer] = boxes.y1[layer] = y;
            continue;
        }
        if (x < boxes.x0[layer]) boxes.x0[layer] = x;
        if (x > boxes.x1[layer]) boxes.x1[layer] = x;
        if (y < boxes.y0[layer]) boxes.y0[layer] = y;
        if (y > boxes.y1[layer]) boxes.y1[layer] = y;
    }
    for (int32_t layer = 0; layer < MAP_LAYERS; layer++)
        if (boxes.any[layer]) touched(layer, boxes.x0[layer], boxes.y0[layer], boxes.x1[layer], boxes.y1[layer]);
}

bool revert(edit_history* h, hist_step* step, map** m) {
    if (step->other) return swap_image(h, step, m);
    int32_t* tiles = (*m)->tiles;
    for (uint64_t i = step->cell_count; i-- > 0;) tiles[step->cells[i].index] = step->cells[i].old_value;
    for (uint64_t i = step->rect_count; i-- > 0;) {
        const hist_rect& r = step->rects[i];
        if (r.is_add)
            remove_rect(*m, r.position);
        else
            insert_rect(*m, r.position, r.pos, r.half_size);
    }
    for (uint64_t i = step->object_count; i-- > 0;) apply_object(*m, step->objects[i], false);
    for (uint64_t i = step->layer_count; i-- > 0;) (*m)->layers[step->layers[i].layer] = step->layers[i].old_value;
    return true;
}

bool reapply(edit_history* h, hist_step* step, map** m) {
    if (step->other) return swap_image(h, step, m);
    int32_t* tiles = (*m)->tiles;
    for (uint64_t i = 0; i < step->cell_count; i++) tiles[step->cells[i].index] = step->cells[i].new_value;
    for (uint64_t i = 0; i < step->rect_count; i++) {
        const hist_rect& r = step->rects[i];
        if (r.is_add)
            insert_rect(*m, r.position, r.pos, r.half_size);
        else
            remove_rect(*m, r.position);
    }
    for (uint64_t i = 0; i < step->object_count; i++) apply_object(*m, step->objects[i], true);
    for (uint64_t i = 0; i < step->layer_count; i++) (*m)->layers[step->layers[i].layer] = step->layers[i].new_value;
    return true;
}

}  // namespace

// --- lifecycle ---

void hist_init(edit_history* h) {
    memset(h->ring, 0, sizeof h->ring);
    h->first = h->count = h->done = 0;
    h->bytes = 0;
    h->is_open = false;
    arrbuf_init(&h->open_cells);
    arrbuf_init(&h->open_rects);
    arrbuf_init(&h->open_objects);
    arrbuf_init(&h->open_layers);
    h->next_id = 1;
    h->base_id = 0;
    h->saved_id = 0;
}

void hist_free(edit_history* h) {
    hist_clear(h);
    arrbuf_free(&h->open_cells);
    arrbuf_free(&h->open_rects);
    arrbuf_free(&h->open_objects);
    arrbuf_free(&h->open_layers);
}

void hist_clear(edit_history* h) {
    const bool had_open_changes = open_has_changes(h);
    const uint64_t now = current_id(h);
    arrbuf_clear(&h->open_cells);
    arrbuf_clear(&h->open_rects);
    arrbuf_clear(&h->open_objects);
    arrbuf_clear(&h->open_layers);
    h->is_open = false;
    for (uint32_t i = 0; i < h->count; i++) {
        free_step(slot(h, i));
        slot(h, i) = nullptr;
    }
    h->first = h->count = h->done = 0;
    h->bytes = 0;
    // The map as it is becomes the base; it is saved only if it was before
    // (changes of a dropped open step are unsaved changes still).
    h->base_id = h->next_id++;
    h->saved_id = (h->saved_id == now && !had_open_changes) ? h->base_id : HIST_UNREACHABLE;
}

// --- recording ---

void hist_begin(edit_history* h) {
    if (h->is_open) return;
    h->is_open = true;
    arrbuf_clear(&h->open_cells);
    arrbuf_clear(&h->open_rects);
    arrbuf_clear(&h->open_objects);
    arrbuf_clear(&h->open_layers);
}

bool hist_commit(edit_history* h) {
    if (!h->is_open) return false;
    h->is_open = false;
    if (h->open_cells.size == 0 && h->open_rects.size == 0 && h->open_objects.size == 0 && h->open_layers.size == 0)
        return false;
    auto* step = static_cast<hist_step*>(emalloc(sizeof(hist_step)));
    *step = {};
    step->cells = copy_block<hist_cell>(&h->open_cells, &step->cell_count);
    step->rects = copy_block<hist_rect>(&h->open_rects, &step->rect_count);
    step->objects = copy_block<hist_object>(&h->open_objects, &step->object_count);
    arrbuf_clear(&h->open_cells);
    arrbuf_clear(&h->open_rects);
    arrbuf_clear(&h->open_objects);
    step->layers = copy_block<hist_layer>(&h->open_layers, &step->layer_count);
    arrbuf_clear(&h->open_layers);
    push_step(h, step);
    return true;
}

// Newest first, so a cell changed twice in the step gets its first old value back.
void hist_cancel(edit_history* h, map* m) {
    if (!h->is_open) return;
    assert(h->open_rects.size == 0 && h->open_objects.size == 0 && h->open_layers.size == 0);
    for (uint64_t i = arrbuf_length(&h->open_cells, sizeof(hist_cell)); i-- > 0;) {
        hist_cell change;
        memcpy(&change, h->open_cells.data + i * sizeof change, sizeof change);
        m->tiles[change.index] = change.old_value;
    }
    arrbuf_clear(&h->open_cells);
    h->is_open = false;
}

void hist_set_tile(edit_history* h, map* m, int64_t index, int32_t value) {
    assert(index >= 0 && index < (int64_t)MAP_LAYERS * m->width * m->height);
    int32_t* cell = &m->tiles[index];
    // Unchanged cells are not recorded: a stroke passing a cell again, or
    // over cells that already hold the tile, adds nothing to the step.
    if (*cell == value) return;
    const bool own_step = !h->is_open;
    if (own_step) hist_begin(h);
    const hist_cell change{(uint32_t)index, *cell, value};
    arrbuf_insert(&h->open_cells, sizeof change, &change);
    *cell = value;
    if (own_step) hist_commit(h);
}

// One reservation for the whole run and the records written in place: a
// paste of a whole layer records 65536 cells, a call per cell was most of it.
void hist_set_run(edit_history* h, map* m, int64_t index, const int32_t* values, int32_t count) {
    assert(index >= 0 && count >= 0 && index + count <= (int64_t)MAP_LAYERS * m->width * m->height);
    const bool own_step = !h->is_open;
    if (own_step) hist_begin(h);
    arrbuf_reserve(&h->open_cells, (uint64_t)count * sizeof(hist_cell));
    int32_t* cells = &m->tiles[index];
    for (int32_t i = 0; i < count; i++) {
        if (cells[i] == values[i]) continue;
        const hist_cell change{(uint32_t)(index + i), cells[i], values[i]};
        memcpy(h->open_cells.data + h->open_cells.size, &change, sizeof change);
        h->open_cells.size += sizeof change;
        cells[i] = values[i];
    }
    if (own_step) hist_commit(h);
}

void hist_add_collision(edit_history* h, map* m, vec2 pos, vec2 half_size) {
    const bool own_step = !h->is_open;
    if (own_step) hist_begin(h);
    const hist_rect change{1, 0, pos, half_size};
    arrbuf_insert(&h->open_rects, sizeof change, &change);
    insert_rect(m, 0, pos, half_size);
    if (own_step) hist_commit(h);
}

void hist_remove_collision(edit_history* h, map* m, map_collision* rect) {
    uint32_t position = 0;
    const map_collision* at = m->collisions;
    for (; at && at != rect; at = at->next) position++;
    assert(at);  // not a rectangle of this map
    const bool own_step = !h->is_open;
    if (own_step) hist_begin(h);
    const hist_rect change{0, position, rect->pos, rect->half_size};
    arrbuf_insert(&h->open_rects, sizeof change, &change);
    map_remove_collision(m, rect);
    if (own_step) hist_commit(h);
}

namespace {
// The change is made, then recorded, in a step of its own unless one is open.
void record_object(edit_history* h, map* m, const hist_object& change) {
    const bool own_step = !h->is_open;
    if (own_step) hist_begin(h);
    apply_object(m, change, true);
    arrbuf_insert(&h->open_objects, sizeof change, &change);
    if (own_step) hist_commit(h);
}
}  // namespace

bool hist_add_object(edit_history* h, map* m, int32_t kind, vec2 pos) {
    if (m->object_count >= MAP_MAX_OBJECTS) return false;
    record_object(h, m, {HIST_OBJECT_ADD, m->object_count, kind, pos, pos});
    return true;
}

void hist_remove_object(edit_history* h, map* m, int32_t index) {
    assert(index >= 0 && index < m->object_count);
    const map_object& object = m->objects[index];
    record_object(h, m, {HIST_OBJECT_REMOVE, index, object.kind, object.pos, object.pos});
}

void hist_move_object(edit_history* h, map* m, int32_t index, vec2 pos) {
    assert(index >= 0 && index < m->object_count);
    const map_object& object = m->objects[index];
    if (object.pos.x == pos.x && object.pos.y == pos.y) return;
    record_object(h, m, {HIST_OBJECT_MOVE, index, object.kind, object.pos, pos});
}

void hist_set_objects_layer(edit_history* h, map* m, int32_t layer) {
    if (m->objects_layer == layer) return;
    record_object(h, m, {HIST_OBJECT_LAYER, layer, m->objects_layer, {}, {}});
}
void hist_set_layer(edit_history* h, map* m, int32_t layer, const map_layer* value) {
    assert(layer >= 0 && layer < MAP_LAYERS);
    map_layer fresh{};
    fresh.flags = value->flags;
    memcpy(fresh.name, value->name, strnlen(value->name, MAP_LAYER_NAME_BYTES - 1));
    if (fresh.flags == m->layers[layer].flags && strcmp(fresh.name, m->layers[layer].name) == 0) return;
    const bool own_step = !h->is_open;
    if (own_step) hist_begin(h);
    const hist_layer change{layer, m->layers[layer], fresh};
    arrbuf_insert(&h->open_layers, sizeof change, &change);
    m->layers[layer] = fresh;
    if (own_step) hist_commit(h);
}

void hist_replace_map(edit_history* h, map** m, map* fresh) {
    hist_commit(h);  // whatever was being recorded ends before the map goes
    auto* step = static_cast<hist_step*>(emalloc(sizeof(hist_step)));
    *step = {};
    step->other = capture_image(*m);
    map_free(*m);
    *m = fresh;
    push_step(h, step);
}

// --- undo and redo ---

bool hist_undo(edit_history* h, map** m, hist_touch_fn touched) {
    if (h->is_open || h->done == 0) return false;
    hist_step* step = slot(h, h->done - 1);
    if (!revert(h, step, m)) return false;
    report_touched(step, *m, touched);
    h->done--;
    return true;
}

bool hist_redo(edit_history* h, map** m, hist_touch_fn touched) {
    if (h->is_open || h->done == h->count) return false;
    hist_step* step = slot(h, h->done);
    if (!reapply(h, step, m)) return false;
    report_touched(step, *m, touched);
    h->done++;
    return true;
}

uint32_t hist_undo_count(const edit_history* h) {
    return h->done;
}

uint32_t hist_redo_count(const edit_history* h) {
    return h->count - h->done;
}

// --- unsaved changes ---

// Saved in the middle of a step (Ctrl+S while a stroke is held), the file has
// a state the history never names; the map stays unsaved, which errs safe.
void hist_mark_saved(edit_history* h) {
    h->saved_id = open_has_changes(h) ? HIST_UNREACHABLE : current_id(h);
}

bool hist_is_dirty(const edit_history* h) {
    return open_has_changes(h) || current_id(h) != h->saved_id;
}
