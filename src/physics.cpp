// Physics world: axis-aligned boxes, fixed 1/480 s step, uniform grid broad phase.
// Owns the body pool (recycled at the start of each step), the per-cell spans
// of the dynamic and static lists and the columns they index, filled anew
// every step into a layout that is kept while the lists fit it. Relies on
// util's objalloc/arrbuf.
// Sections: binning, pairs, cell pass, integration.
#include "physics.hpp"

#include <cmath>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// One cell's lists, side by side in the columns: its dynamic bodies from
// first to dynamic_end, then its static bodies up to end, each list oldest
// body first. A dynamic body is tested against the entries after it up to the
// cell's end, which is the order the pairs are tested in: later dynamic
// bodies, then the static ones. The dynamic list is filled from dynamic_end
// down and may start anywhere after block, so the layout of one step holds
// the next step's lists as long as no cell gains more dynamic bodies than its
// room or a static body changes cells; only then is it laid out anew.
// A cell without room has dynamic_end 0.
struct cell_span {
    uint32_t block;        // first entry of the room for the dynamic list
    uint32_t first;        // first entry of the dynamic list; while filling, its cursor
    uint32_t dynamic_end;  // one past the dynamic list's room; the static list starts here
    uint32_t fixed_next;   // while filling, the static list's cursor
    uint32_t end;          // one past the static list
};

// The lists of all cells, one entry per (body, covered cell), in columns so
// that one body is tested against four candidates at a time without branches.
// Only the geometry is in columns: boxes that overlap are rare, so whether
// the two are alive and their layers meet is asked of the records on a hit.
// Empty entries follow the last one, so a wide read never needs a tail.
struct cell_columns {
    float* x;
    float* y;
    float* half_w;
    float* half_h;
    uint32_t* body;   // body handle
    uint8_t* shared;  // the body covers more than one cell
    uint32_t count;
    uint32_t capacity;  // entries allocated in every column, padding included
};

constexpr uint32_t PHX_LANES = 4;
constexpr uint32_t PHX_COLUMN_PADDING = PHX_LANES;  // dead entries after the last one
// Room for a cell's dynamic list beyond the bodies it held when laid out, so
// that bodies crossing between cells seldom force a new layout.
constexpr uint32_t PHX_ROOM_SPARE_ENTRIES = 4;
constexpr uint32_t PHX_ROOM_SPARE_SHIFT = 3;  // and one more per eight bodies

objalloc objects;  // phx_body records
int32_t grid_size_w = 0;
int32_t grid_size_h = 0;
int32_t grid_size = 0;
cell_span* spans = nullptr;  // per cell
// One bit per cell with room for a dynamic list (per cell with a static body),
// so the passes visit those cells in ascending order without reading the
// (mostly empty) spans one by one. Only cells that held a dynamic body when
// laid out have room: a static body alone in a cell meets nothing there.
uint64_t* dynamic_cells = nullptr;
int32_t cell_words = 0;
bool layout_valid = false;  // cleared when the grid or the static bodies change
cell_columns entries;
arrbuf walk_order;              // live dynamic handles, newest first (phx_record_walk_order)
arrbuf walk_next;               // the next walk order while it is recorded
bool walk_order_valid = false;  // cleared by every change of the pool
// Static bodies never move, so they are binned once, when one is created or
// deleted (or the grid changes), not in every step: per cell its static
// entries, oldest first, cell c's from static_first[c] to static_first[c + 1].
// A step copies only the lists of cells that hold a dynamic body, so a map of
// a hundred thousand rectangles costs a step what its rectangles near moving
// bodies cost.
uint32_t* static_first = nullptr;  // grid_size + 1 entries
arrbuf static_boxes;               // binned_box entries in cell order
bool statics_dirty = true;         // the static lists need binning anew
arrbuf fresh_bodies;               // handles made since the walk order was recorded
// A callback ran in this step: it may have changed any body, so every cell
// reloads its entries from the records before its pairs.
bool columns_stale = false;
// A body was deleted since the lists were filled (by a callback: the lists
// hold only bodies alive at the start of the step). Until then no listed body
// can be dead, and the pair tests skip asking.
bool deleted_in_step = false;
float accumulator_time = 0.0f;
phx_pre_solve_fn pre_solve_callback = nullptr;

// The step reads the pool's arrays directly: it touches every body several
// times per step, and a call per access cost more than the work. The pointers
// are taken anew on every access, since a callback may grow the pool.
phx_body* body_of(uint32_t h) {
    return reinterpret_cast<phx_body*>(objects.storage.data) + (h - 1);
}

const objalloc_node* pool_node(uint32_t h) {
    return reinterpret_cast<const objalloc_node*>(objects.nodes.data) + (h - 1);
}

// Deleted and not yet recycled, or a free slot (recycled slots keep the dead
// flag until they are handed out again).
bool phx_slot_dead(uint32_t h) {
    return pool_node(h)->dead;
}

uint32_t phx_slot_count() {
    return (uint32_t)arrbuf_length(&objects.nodes, sizeof(objalloc_node));
}

void phx_free_grid() {
    void* blocks[] = {spans, dynamic_cells, static_first};
    for (void* block : blocks) {
        if (block) efree(block);
    }
    spans = nullptr;
    dynamic_cells = nullptr;
    static_first = nullptr;
}

void phx_free_columns(cell_columns* c) {
    void* blocks[] = {c->x, c->y, c->half_w, c->half_h, c->body, c->shared};
    for (void* block : blocks) {
        if (block) efree(block);
    }
    *c = cell_columns{};
}

// Room for count entries and the padding; the contents are rewritten by the caller.
void phx_reserve_columns(cell_columns* c, uint32_t count) {
    if (count + PHX_COLUMN_PADDING <= c->capacity) return;
    uint32_t capacity = c->capacity ? c->capacity : 256;
    while (capacity < count + PHX_COLUMN_PADDING) capacity *= 2;
    phx_free_columns(c);
    size_t bytes = sizeof(uint32_t) * capacity;
    c->x = static_cast<float*>(emalloc(bytes));
    c->y = static_cast<float*>(emalloc(bytes));
    c->half_w = static_cast<float*>(emalloc(bytes));
    c->half_h = static_cast<float*>(emalloc(bytes));
    c->body = static_cast<uint32_t*>(emalloc(bytes));
    c->shared = static_cast<uint8_t*>(emalloc(capacity));
    c->capacity = capacity;
}

float sign_of(float v) {
    return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f);
}

// --- binning ---

#if !defined(__SSE2__)
// Floors one box edge to a cell index, clamped to one cell outside the grid on
// either side so that far-away (or non-finite) boxes never overflow the int
// conversion; clamped indices outside the grid are skipped like any other.
// The floor is taken by truncation once the value is known to be in range,
// which gives floorf's cell for every input (and spares a library call).
int32_t phx_cell_index(float edge, int32_t cells) {
    float v = edge * PHX_CELL_PER_UNIT;
    if (!(v >= -1.0f)) return -1;
    if (v >= (float)cells + 1.0f) return cells;
    int32_t cell = (int32_t)v;
    return (float)cell > v ? cell - 1 : cell;
}
#endif

// The cell range a box covers, clipped to the grid: {x0, y0, x1, y1}, empty
// (x1 < x0 or y1 < y0) for a box wholly outside. Each edge is floored to its
// cell after a clamp to one cell outside the grid on either side, so that
// far-away (or non-finite, NaN going low) boxes never overflow the int
// conversion; the four edges are done at once, the floor by truncation and a
// step down where truncation rounded up.
inline __attribute__((always_inline)) void phx_cell_range(const phx_body* b, int32_t range[4]) {
#if defined(__SSE2__)
    const __m128 pos = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&b->pos)));
    const __m128 half = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&b->half_size)));
    const __m128 edges = _mm_movelh_ps(_mm_sub_ps(pos, half), _mm_add_ps(pos, half));  // x0 y0 x1 y1
    const __m128 cells = _mm_cvtepi32_ps(_mm_set_epi32(grid_size_h, grid_size_w, grid_size_h, grid_size_w));
    __m128 v = _mm_mul_ps(edges, _mm_set1_ps(PHX_CELL_PER_UNIT));
    v = _mm_min_ps(_mm_max_ps(v, _mm_set1_ps(-1.0f)), cells);  // max(v, -1) is -1 for NaN
    __m128i cell = _mm_cvttps_epi32(v);
    cell = _mm_add_epi32(cell, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(cell), v)));  // true lanes are -1
    // Clip the low ends at cell 0 and the high ends at the last cell.
    const __m128i low = _mm_set_epi32(INT32_MIN, INT32_MIN, 0, 0);
    const __m128i high = _mm_set_epi32(grid_size_h - 1, grid_size_w - 1, INT32_MAX, INT32_MAX);
    const __m128i below = _mm_cmplt_epi32(cell, low);
    cell = _mm_or_si128(_mm_and_si128(below, low), _mm_andnot_si128(below, cell));
    const __m128i beyond = _mm_cmpgt_epi32(cell, high);
    cell = _mm_or_si128(_mm_and_si128(beyond, high), _mm_andnot_si128(beyond, cell));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(range), cell);
#else
    range[0] = phx_cell_index(b->pos.x - b->half_size.x, grid_size_w);
    range[1] = phx_cell_index(b->pos.y - b->half_size.y, grid_size_h);
    range[2] = phx_cell_index(b->pos.x + b->half_size.x, grid_size_w);
    range[3] = phx_cell_index(b->pos.y + b->half_size.y, grid_size_h);
    range[0] = range[0] < 0 ? 0 : range[0];
    range[1] = range[1] < 0 ? 0 : range[1];
    range[2] = range[2] < grid_size_w ? range[2] : grid_size_w - 1;
    range[3] = range[3] < grid_size_h ? range[3] : grid_size_h - 1;
#endif
}

// The entries one box gets: where, and its values.
struct binned_box {
    uint32_t body;
    float x, y, half_w, half_h;  // as the record's pos and half_size, in that order
    uint8_t shared;
};

// Whether the record still has the box it was binned with (bit for bit, so a
// NaN is no change).
bool phx_same_box(const phx_body* b, const float* geometry) {
    const float now[4] = {b->pos.x, b->pos.y, b->half_size.x, b->half_size.y};
    uint32_t now_bits[4], kept_bits[4];  // the bits of both (the browser's library has no std::bit_cast)
    memcpy(now_bits, now, sizeof now_bits);
    memcpy(kept_bits, geometry, sizeof kept_bits);
    for (int i = 0; i < 4; i++)
        if (now_bits[i] != kept_bits[i]) return false;
    return true;
}

inline __attribute__((always_inline)) void phx_write_entry(cell_columns* c, uint32_t i, const binned_box& b) {
    c->x[i] = b.x;
    c->y[i] = b.y;
    c->half_w[i] = b.half_w;
    c->half_h[i] = b.half_h;
    c->body[i] = b.body;
    c->shared[i] = b.shared;
}

// Fills every cell's lists in the current layout, walking the bodies newest
// first and filling each list from its end, so that every list runs oldest
// first. False, with the lists unusable, when the layout has no room for
// them: a cell without room got a dynamic body, a list outgrew its room, or
// the static lists differ in length from the layout's.
bool phx_fill_lists() {
    cell_columns* c = &entries;
    const binned_box* statics = reinterpret_cast<const binned_box*>(static_boxes.data);
    for (int32_t word = 0; word < cell_words; word++) {
        for (uint64_t bits = dynamic_cells[word]; bits; bits &= bits - 1) {
            const int32_t cell = word * 64 + __builtin_ctzll(bits);
            cell_span* span = &spans[cell];
            span->first = span->dynamic_end;
            // The static list as binned: the layout gave it exactly its length.
            // A static body moved since it was binned (a caller may move one
            // between steps) sends the step to binning them anew.
            uint32_t at = span->dynamic_end;
            for (uint32_t i = static_first[cell]; i < static_first[cell + 1]; i++) {
                if (!phx_same_box(body_of(statics[i].body), &statics[i].x)) {
                    statics_dirty = true;
                    return false;
                }
                phx_write_entry(c, at++, statics[i]);
            }
        }
    }
    const uint32_t* order = reinterpret_cast<const uint32_t*>(walk_order.data);
    const uint64_t live_count = arrbuf_length(&walk_order, sizeof(uint32_t));
    for (uint64_t n = 0; n < live_count; n++) {
        const uint32_t h = order[n];
        const phx_body* b = body_of(h);
        int32_t range[4];
        phx_cell_range(b, range);
        const int32_t x0 = range[0], y0 = range[1], x1 = range[2], y1 = range[3];
        if (x1 < x0 || y1 < y0) continue;
        const binned_box box{h, b->pos.x, b->pos.y, b->half_size.x, b->half_size.y, x0 != x1 || y0 != y1};
        for (int32_t cy = y0; cy <= y1; cy++) {
            for (int32_t cx = x0; cx <= x1; cx++) {
                cell_span* span = &spans[cy * grid_size_w + cx];
                if (span->first == span->block) return false;  // no room (or none left)
                phx_write_entry(c, --span->first, box);
            }
        }
    }
    return true;
}

// Every live static body's entries, per cell, oldest first: walked newest
// first and each list filled from its end, as the dynamic lists are.
void phx_bin_statics() {
    const size_t first_bytes = sizeof(uint32_t) * ((size_t)grid_size + 1);
    memset(static_first, 0, first_bytes);
    uint64_t total = 0;
    for (uint32_t h = objects.last; h; h = pool_node(h)->prev) {
        const phx_body* b = body_of(h);
        if (phx_slot_dead(h) || !b->is_static) continue;
        int32_t range[4];
        phx_cell_range(b, range);
        for (int32_t cy = range[1]; cy <= range[3]; cy++)
            for (int32_t cx = range[0]; cx <= range[2]; cx++) static_first[cy * grid_size_w + cx]++;
    }
    // Each cell's count becomes the end of its list; the fill below steps each back to its start.
    for (int32_t cell = 0; cell < grid_size; cell++) {
        total += static_first[cell];
        static_first[cell] = (uint32_t)total;
    }
    static_first[grid_size] = (uint32_t)total;
    arrbuf_clear(&static_boxes);
    arrbuf_reserve(&static_boxes, total * sizeof(binned_box));
    static_boxes.size = total * sizeof(binned_box);
    binned_box* boxes = reinterpret_cast<binned_box*>(static_boxes.data);
    for (uint32_t h = objects.last; h; h = pool_node(h)->prev) {
        const phx_body* b = body_of(h);
        if (phx_slot_dead(h) || !b->is_static) continue;
        int32_t range[4];
        phx_cell_range(b, range);
        const int32_t x0 = range[0], y0 = range[1], x1 = range[2], y1 = range[3];
        const binned_box box{h, b->pos.x, b->pos.y, b->half_size.x, b->half_size.y, x0 != x1 || y0 != y1};
        for (int32_t cy = y0; cy <= y1; cy++)
            for (int32_t cx = x0; cx <= x1; cx++) boxes[--static_first[cy * grid_size_w + cx]] = box;
    }
    statics_dirty = false;
    layout_valid = false;
}

// Empties the spans of the cells in the bit set.
void phx_clear_spans(uint64_t* cells) {
    for (int32_t word = 0; word < cell_words; word++) {
        for (uint64_t bits = cells[word]; bits; bits &= bits - 1) spans[word * 64 + __builtin_ctzll(bits)] = {};
        cells[word] = 0;
    }
}

// A new layout from this step's bodies: counts every cell's dynamic and
// static bodies, then gives each cell holding a dynamic body room for its
// lists, in ascending cell order, with spare room for more dynamic bodies.
void phx_lay_out() {
    phx_clear_spans(dynamic_cells);
    const uint32_t* order = reinterpret_cast<const uint32_t*>(walk_order.data);
    const uint64_t live_count = arrbuf_length(&walk_order, sizeof(uint32_t));
    // Counting: first holds a cell's dynamic bodies; the static ones are binned already.
    for (uint64_t n = 0; n < live_count; n++) {
        const phx_body* b = body_of(order[n]);
        int32_t range[4];
        phx_cell_range(b, range);
        for (int32_t cy = range[1]; cy <= range[3]; cy++) {
            for (int32_t cx = range[0]; cx <= range[2]; cx++) {
                int32_t cell = cy * grid_size_w + cx;
                spans[cell].first++;
                dynamic_cells[cell / 64] |= uint64_t{1} << (cell % 64);
            }
        }
    }
    uint32_t total = 0;
    for (int32_t word = 0; word < cell_words; word++) {
        for (uint64_t bits = dynamic_cells[word]; bits; bits &= bits - 1) {
            const int32_t cell = word * 64 + __builtin_ctzll(bits);
            cell_span* span = &spans[cell];
            const uint32_t dynamic = span->first, fixed = static_first[cell + 1] - static_first[cell];
            span->block = total;
            span->dynamic_end = total + dynamic + PHX_ROOM_SPARE_ENTRIES + (dynamic >> PHX_ROOM_SPARE_SHIFT);
            span->end = span->dynamic_end + fixed;
            total = span->end;
        }
    }
    phx_reserve_columns(&entries, total);
    entries.count = total;
    // Spare room is read (and ignored) by the four-wide tests: give it values.
    cell_columns* c = &entries;
    for (uint32_t i = 0; i < total + PHX_COLUMN_PADDING; i++) {
        c->x[i] = c->y[i] = c->half_w[i] = c->half_h[i] = 0.0f;
        c->body[i] = 0;
        c->shared[i] = 0;
    }
    layout_valid = true;
}

// The pool's newest-first order of the live dynamic bodies, kept between
// steps while no body is created or deleted: following the links costs a
// dependent load per body, reading this array does not. is_static is read
// here, so a body is set up (static or not) before the step after phx_new; a
// new static body starts at rest and gets the static lists binned anew.
// The pool links a new body (in a recycled slot too) as its newest, so the
// order is the bodies made since the last one, newest first, then the last
// order's bodies still alive and dynamic: making or deleting a body costs the
// moving bodies, not the map's rectangles. A slot is recycled only at the
// start of a step, just before this runs, so a live handle of the last order
// still names the body it named then. Only when the static lists change is
// the whole pool walked, as binning them walks it anyway.
void phx_record_walk_order() {
    const uint32_t* fresh = reinterpret_cast<const uint32_t*>(fresh_bodies.data);
    const uint64_t fresh_count = arrbuf_length(&fresh_bodies, sizeof(uint32_t));
    const uint32_t slots = phx_slot_count();
    for (uint64_t i = 0; i < fresh_count; i++) {
        const uint32_t h = fresh[i];
        if (h > slots || phx_slot_dead(h) || !body_of(h)->is_static) continue;
        body_of(h)->vel = body_of(h)->force = vec2{0.0f, 0.0f};
        statics_dirty = true;
    }
    arrbuf_clear(&walk_next);
    if (statics_dirty) {
        for (uint32_t h = objects.last; h; h = pool_node(h)->prev) {
            if (!phx_slot_dead(h) && !body_of(h)->is_static) arrbuf_insert(&walk_next, sizeof(uint32_t), &h);
        }
    } else {
        for (uint64_t i = fresh_count; i-- > 0;) {
            const uint32_t h = fresh[i];
            if (h <= slots && !phx_slot_dead(h) && !body_of(h)->is_static)
                arrbuf_insert(&walk_next, sizeof(uint32_t), &h);
        }
        const uint32_t* order = reinterpret_cast<const uint32_t*>(walk_order.data);
        const uint64_t count = arrbuf_length(&walk_order, sizeof(uint32_t));
        for (uint64_t n = 0; n < count; n++) {
            const uint32_t h = order[n];
            if (phx_slot_dead(h)) continue;
            phx_body* b = body_of(h);
            if (!b->is_static) {
                arrbuf_insert(&walk_next, sizeof(uint32_t), &h);
                continue;
            }
            b->vel = b->force = vec2{0.0f, 0.0f};  // turned static: at rest from now on
            statics_dirty = true;
        }
    }
    std::swap(walk_order, walk_next);
    arrbuf_clear(&fresh_bodies);
    walk_order_valid = true;
    if (statics_dirty) phx_bin_statics();
}

// The lists of this step, in the last step's layout when it has room for them.
void phx_bin_all() {
    if (!walk_order_valid || statics_dirty) phx_record_walk_order();
    if (!layout_valid || !phx_fill_lists()) {
        if (statics_dirty) phx_record_walk_order();
        phx_lay_out();
        phx_fill_lists();  // fits: the layout was made for these bodies
    }
    columns_stale = false;
    deleted_in_step = false;
}

// --- pairs ---

// Overlap on one axis deeper than the tolerance; sums in float, compared in double.
bool phx_axis_overlaps(float d, float s) {
    return (double)(d - s) < -PHX_CONTACT_TOLERANCE && (double)(d + s) > PHX_CONTACT_TOLERANCE;
}

// Fills the geometric part of a contact; false when the boxes do not overlap enough.
bool phx_make_contact(uint32_t ha, uint32_t hb, phx_contact* c) {
    const phx_body* a = body_of(ha);
    const phx_body* b = body_of(hb);
    float dx = b->pos.x - a->pos.x, sx = a->half_size.x + b->half_size.x;
    float dy = b->pos.y - a->pos.y, sy = a->half_size.y + b->half_size.y;
    if (!phx_axis_overlaps(dx, sx) || !phx_axis_overlaps(dy, sy)) return false;
    float px = sx - fabsf(dx), py = sy - fabsf(dy);
    vec2 normal{0.0f, 0.0f};
    if (py > px)
        normal.x = sign_of(dx);
    else if (px > py)
        normal.y = sign_of(dy);
    *c = phx_contact{true, ha, hb, normal, vec2{px * normal.x, py * normal.y}};
    return true;
}

// A dynamic body without mass takes no impulse rather than an infinite one.
float phx_inverse_mass(const phx_body* b) {
    return (b->is_static || b->mass == 0.0f) ? 0.0f : 1.0f / b->mass;
}

void phx_apply_impulse(const phx_contact* c) {
    phx_body* a = body_of(c->body_a);
    phx_body* b = body_of(c->body_b);
    float inv_a = phx_inverse_mass(a), inv_b = phx_inverse_mass(b);
    // Two immovable sides have no defined impulse: leave both velocities alone.
    if (inv_a + inv_b == 0.0f) return;
    const vec2 n = c->normal;
    float vn = (a->vel.x - b->vel.x) * n.x + (a->vel.y - b->vel.y) * n.y;
    // Only a pair closing along the normal bounces. Boxes already moving apart
    // (or at rest) would otherwise gain speed from every contact they keep,
    // which with the pair factor above 2 makes a cluster of particles explode;
    // the position correction still separates them.
    if (!(vn > 0.0f)) return;
    float j = -(1.0f + a->restitution + b->restitution) * vn / (inv_a + inv_b);
    a->vel.x += j * inv_a * n.x;
    a->vel.y += j * inv_a * n.y;
    b->vel.x -= j * inv_b * n.x;
    b->vel.y -= j * inv_b * n.y;
}

void phx_correct_positions(const phx_contact* c) {
    phx_body* a = body_of(c->body_a);
    phx_body* b = body_of(c->body_b);
    const vec2 p = c->penetration;
    if (b->is_static) {
        a->pos.x -= p.x;
        a->pos.y -= p.y;
    } else if (a->is_static) {
        b->pos.x += p.x;
        b->pos.y += p.y;
    } else {
        float total = a->mass + b->mass;
        // Two massless bodies share the correction equally instead of dividing by zero.
        float share_a = total != 0.0f ? b->mass / total : 0.5f;
        float share_b = total != 0.0f ? a->mass / total : 0.5f;
        a->pos.x -= p.x * share_a;
        a->pos.y -= p.y * share_a;
        b->pos.x += p.x * share_b;
        b->pos.y += p.y * share_b;
    }
}

// --- cell pass ---

// The overlap rule compares a float sum against +-tolerance in double. These
// are the float bounds that give the same answers for every float (and NaN):
// x < -tolerance exactly when x < lower, x > tolerance exactly when x > upper.
float overlap_lower;
float overlap_upper;

void phx_set_overlap_bounds() {
    overlap_lower = (float)-PHX_CONTACT_TOLERANCE;
    if ((double)overlap_lower < -PHX_CONTACT_TOLERANCE) overlap_lower = nextafterf(overlap_lower, INFINITY);
    overlap_upper = (float)PHX_CONTACT_TOLERANCE;
    if ((double)overlap_upper > PHX_CONTACT_TOLERANCE) overlap_upper = nextafterf(overlap_upper, -INFINITY);
}

// Entries must equal their records when tested: a response reloads its two
// entries, a callback the whole cell and every later cell, and a body in
// several cells is reloaded at each of them (an earlier cell may have moved it).
void phx_load_entry(cell_columns* c, uint32_t i) {
    const phx_body* b = body_of(c->body[i]);
    c->x[i] = b->pos.x;
    c->y[i] = b->pos.y;
    c->half_w[i] = b->half_size.x;
    c->half_h[i] = b->half_size.y;
}

void phx_load_span(cell_columns* c, cell_span span) {
    for (uint32_t i = span.first; i < span.end; i++) phx_load_entry(c, i);
}

// Dynamic entry a's geometry, spread over four lanes once per scan of its candidates.
struct touch_query {
#if defined(__SSE2__)
    __m128 ax, ay, aw, ah, lower, upper;
#else
    float ax, ay, aw, ah;
#endif
};

inline __attribute__((always_inline)) touch_query phx_touch_query(uint32_t a) {
    const cell_columns* d = &entries;
    touch_query q;
#if defined(__SSE2__)
    q.ax = _mm_set1_ps(d->x[a]);
    q.ay = _mm_set1_ps(d->y[a]);
    q.aw = _mm_set1_ps(d->half_w[a]);
    q.ah = _mm_set1_ps(d->half_h[a]);
    q.lower = _mm_set1_ps(overlap_lower);
    q.upper = _mm_set1_ps(overlap_upper);
#else
    q = touch_query{d->x[a], d->y[a], d->half_w[a], d->half_h[a]};
#endif
    return q;
}

// The first entry in [from, end) whose box overlaps the query's by
// phx_make_contact's rule, in the same float arithmetic; end when there is none.
inline __attribute__((always_inline)) uint32_t phx_first_overlap(const cell_columns* c, uint32_t from, uint32_t end,
                                                                 const touch_query* q) {
#if defined(__SSE2__)
    const __m128 ax = q->ax, ay = q->ay, aw = q->aw, ah = q->ah, lower = q->lower, upper = q->upper;
    for (uint32_t j = from; j < end; j += PHX_LANES) {
        __m128 dx = _mm_sub_ps(_mm_loadu_ps(c->x + j), ax);
        __m128 sx = _mm_add_ps(aw, _mm_loadu_ps(c->half_w + j));
        __m128 dy = _mm_sub_ps(_mm_loadu_ps(c->y + j), ay);
        __m128 sy = _mm_add_ps(ah, _mm_loadu_ps(c->half_h + j));
        __m128 on_x = _mm_and_ps(_mm_cmplt_ps(_mm_sub_ps(dx, sx), lower), _mm_cmpgt_ps(_mm_add_ps(dx, sx), upper));
        __m128 on_y = _mm_and_ps(_mm_cmplt_ps(_mm_sub_ps(dy, sy), lower), _mm_cmpgt_ps(_mm_add_ps(dy, sy), upper));
        int bits = _mm_movemask_ps(_mm_and_ps(on_x, on_y));
        // Lanes past end belong to the next cell (or the padding); the lowest
        // set lane decides, and past end means no hit in this span at all.
        if (bits) {
            uint32_t hit = j + (uint32_t)__builtin_ctz((unsigned)bits);
            return hit < end ? hit : end;
        }
    }
    return end;
#else
    for (uint32_t j = from; j < end; j++) {
        float dx = c->x[j] - q->ax, sx = q->aw + c->half_w[j];
        float dy = c->y[j] - q->ay, sy = q->ah + c->half_h[j];
        if (dx - sx < overlap_lower && dx + sx > overlap_upper && dy - sy < overlap_lower && dy + sy > overlap_upper)
            return j;
    }
    return end;
#endif
}

// The first entry in [from, end) that dynamic entry a touches: overlapping,
// alive and with layers meeting; end when there is none.
inline __attribute__((always_inline)) uint32_t phx_first_touch(const cell_columns* c, uint32_t from, uint32_t end,
                                                               const touch_query* q, uint32_t a) {
    for (uint32_t j = phx_first_overlap(c, from, end, q); j < end; j = phx_first_overlap(c, j + 1, end, q)) {
        const uint32_t hb = c->body[j];
        if (deleted_in_step && phx_slot_dead(hb)) continue;
        const phx_body* pa = body_of(c->body[a]);
        const phx_body* pb = body_of(hb);
        if ((pb->category & pa->mask) != 0 || (pa->category & pb->mask) != 0) return j;
    }
    return end;
}

// The contact of a touching pair, its callback and its response, on the
// records; false once body A is dead, which ends A's tests in this cell.
// The span is a copy: the callback may add bodies, which moves the spans.
// cppcheck-suppress passedByValue
bool phx_resolve(cell_span span, uint32_t a, uint32_t b) {
    cell_columns* c = &entries;
    phx_contact contact;
    if (phx_make_contact(c->body[a], c->body[b], &contact)) {
        if (pre_solve_callback) {
            pre_solve_callback(&contact);
            columns_stale = true;
            phx_load_span(c, span);
        }
        if (contact.enabled) {
            phx_apply_impulse(&contact);
            phx_correct_positions(&contact);
            phx_load_entry(c, a);
            phx_load_entry(c, b);
        }
    }
    return !(deleted_in_step && phx_slot_dead(c->body[a]));
}

// Each dynamic body against the dynamic bodies after it in the cell list, then
// against the cell's static bodies, in list order; a response moves the bodies
// before the next test.
void phx_test_cell(int32_t cell) {
    cell_columns* c = &entries;
    const cell_span span = spans[cell];
    const uint32_t dynamic_end = span.dynamic_end;
    const uint32_t end = span.end;
    if (columns_stale) {
        phx_load_span(c, span);
    } else {
        // Static bodies move only through callbacks; dynamic ones in a single
        // cell only through this cell's responses.
        for (uint32_t i = span.first; i < dynamic_end; i++) {
            if (c->shared[i]) phx_load_entry(c, i);
        }
    }
    for (uint32_t a = span.first; a < dynamic_end; a++) {
        if (deleted_in_step && phx_slot_dead(c->body[a])) continue;
        bool alive = true;
        // A response moves A (and a callback may change it): the query is taken anew after one.
        touch_query q = phx_touch_query(a);
        for (uint32_t b = phx_first_touch(c, a + 1, end, &q, a); alive && b < end;
             b = phx_first_touch(c, b + 1, end, &q, a)) {
            alive = phx_resolve(span, a, b);
            q = phx_touch_query(a);
        }
    }
}

// Cells in ascending index order; only those holding a dynamic body can pair.
void phx_test_cells() {
    for (int32_t word = 0; word < cell_words; word++) {
        for (uint64_t bits = dynamic_cells[word]; bits; bits &= bits - 1)
            phx_test_cell(word * 64 + __builtin_ctzll(bits));
    }
}

// --- integration ---

// Semi-implicit Euler: the new velocity moves the body. Bodies created by
// callbacks in this step are walked too, though they were never binned.
// Each body's update depends on that body alone, so the live slots are walked
// in storage order rather than along the pool's links.
// The last step of a phx_update call also clears the forces, which saves
// phx_update its own walk (nothing runs between that step and the clear).
void phx_integrate_body(phx_body* b, float h, bool clear_forces) {
    b->vel.x += (b->force.x - b->damping * b->vel.x) * h;
    b->vel.y += (b->force.y - b->damping * b->vel.y) * h;
    b->pos.x += b->vel.x * h;
    b->pos.y += b->vel.y * h;
    if (clear_forces) b->force = vec2{0.0f, 0.0f};
}

void phx_integrate(float h, bool clear_forces) {
    // The walk order holds every dynamic body but those made in this step (by
    // a callback) and may hold ones a callback deleted: the static ones,
    // however many, are not visited.
    const uint32_t* order = reinterpret_cast<const uint32_t*>(walk_order.data);
    const uint64_t count = arrbuf_length(&walk_order, sizeof(uint32_t));
    for (uint64_t n = 0; n < count; n++) {
        if (deleted_in_step && phx_slot_dead(order[n])) continue;
        phx_integrate_body(body_of(order[n]), h, clear_forces);
    }
    const uint32_t* fresh = reinterpret_cast<const uint32_t*>(fresh_bodies.data);
    const uint64_t fresh_count = arrbuf_length(&fresh_bodies, sizeof(uint32_t));
    for (uint64_t i = 0; i < fresh_count; i++) {
        if (phx_slot_dead(fresh[i])) continue;
        phx_body* b = body_of(fresh[i]);
        if (b->is_static)
            b->vel = b->force = vec2{0.0f, 0.0f};
        else
            phx_integrate_body(b, h, clear_forces);
    }
}

void phx_step(float h, bool last_of_call) {
    objalloc_clean(&objects);
    phx_bin_all();
    phx_test_cells();
    phx_integrate(h, last_of_call);
}

}  // namespace

// --- lifecycle ---

void phx_init() {
    allocator alloc;
    objalloc_init_allocator(&objects, sizeof(phx_body), cache_aligned_allocator(&alloc));
    arrbuf_init(&walk_order);
    arrbuf_init(&walk_next);
    arrbuf_init(&static_boxes);
    arrbuf_init(&fresh_bodies);
    walk_order_valid = false;
    statics_dirty = true;
    phx_set_overlap_bounds();
    accumulator_time = 0.0f;
    phx_set_grid_size(PHX_GRID_CELLS_DEFAULT, PHX_GRID_CELLS_DEFAULT);
}

// The grid and the columns go too, so that a shut-down world holds no memory.
void phx_end() {
    arrbuf_free(&walk_order);
    arrbuf_free(&walk_next);
    arrbuf_free(&static_boxes);
    arrbuf_free(&fresh_bodies);
    walk_order_valid = false;
    phx_free_columns(&entries);
    objalloc_end(&objects);
    phx_free_grid();
    grid_size_w = grid_size_h = grid_size = cell_words = 0;
    layout_valid = false;
}

void phx_reset() {
    objalloc_reset(&objects);
    walk_order_valid = false;
    statics_dirty = true;
    arrbuf_clear(&walk_order);  // its handles name nothing now
    arrbuf_clear(&fresh_bodies);
}

void phx_set_grid_size(int32_t w, int32_t h) {
    phx_free_grid();
    layout_valid = false;
    // A non-positive size gives an empty grid in which nothing collides.
    grid_size_w = w > 0 ? w : 0;
    grid_size_h = h > 0 ? h : 0;
    grid_size = grid_size_w * grid_size_h;
    size_t span_bytes = sizeof(cell_span) * (size_t)(grid_size > 0 ? grid_size : 1);
    spans = static_cast<cell_span*>(emalloc(span_bytes));
    memset(spans, 0, span_bytes);
    cell_words = (grid_size + 63) / 64;
    size_t word_bytes = sizeof(uint64_t) * (size_t)(cell_words > 0 ? cell_words : 1);
    dynamic_cells = static_cast<uint64_t*>(emalloc(word_bytes));
    memset(dynamic_cells, 0, word_bytes);
    static_first = static_cast<uint32_t*>(emalloc(sizeof(uint32_t) * ((size_t)grid_size + 1)));
    memset(static_first, 0, sizeof(uint32_t) * ((size_t)grid_size + 1));
    statics_dirty = true;
}

namespace {

// Cells for a side of `units` world units, from the default to the maximum;
// anything not a positive number counts as nothing. The maximum holds the
// widest map, so only a larger caller's extent is cut short.
int32_t phx_cells_for(float units) {
    if (!(units > 0.0f)) return PHX_GRID_CELLS_DEFAULT;
    const double cells = std::ceil((double)units * (double)PHX_CELL_PER_UNIT);
    if (cells >= (double)PHX_GRID_CELLS_MAX) return PHX_GRID_CELLS_MAX;
    return cells > (double)PHX_GRID_CELLS_DEFAULT ? (int32_t)cells : PHX_GRID_CELLS_DEFAULT;
}

}  // namespace

void phx_set_world_size(float width, float height) {
    const int32_t w = phx_cells_for(width), h = phx_cells_for(height);
    if (w == grid_size_w && h == grid_size_h) return;
    phx_set_grid_size(w, h);
}

// --- bodies ---

uint32_t phx_new() {
    walk_order_valid = false;
    uint32_t h = objalloc_alloc(&objects);
    arrbuf_insert(&fresh_bodies, sizeof(uint32_t), &h);
    *body_of(h) = phx_body{};
    return h;
}

void phx_del(uint32_t h) {
    walk_order_valid = false;
    if (h && h <= phx_slot_count() && !phx_slot_dead(h) && body_of(h)->is_static) statics_dirty = true;
    deleted_in_step = true;
    objalloc_free(&objects, h);
}

phx_body* phx_data(uint32_t h) {
    return static_cast<phx_body*>(objalloc_data(&objects, h));
}

bool phx_is_dead(uint32_t h) {
    return objalloc_is_dead(&objects, h);
}

uint32_t phx_tag_entity(uint32_t entity) {
    if (entity == 0) return PHX_TAG_NONE;
    return (PHX_TAG_ENTITY << PHX_TAG_KIND_SHIFT) | (entity & PHX_TAG_PAYLOAD_MASK);
}

// --- per frame ---

void phx_statics_changed() {
    statics_dirty = true;
    walk_order_valid = false;
}

namespace {

// Whether a caller turned a dynamic body static since the walk order was
// recorded: every dynamic body is looked at, the static ones never (a map's
// rectangles stay put; one moved beside a moving body is noticed as its list
// is copied, anywhere else phx_statics_changed says so).
bool phx_turned_static() {
    const uint32_t* order = reinterpret_cast<const uint32_t*>(walk_order.data);
    const uint64_t count = arrbuf_length(&walk_order, sizeof(uint32_t));
    for (uint64_t n = 0; n < count; n++)
        if (body_of(order[n])->is_static) return true;
    return false;
}

}  // namespace

// The accumulator is a float stepped down in double and rounded back, so that
// dt = 1.0 leaves just under one step behind (479 steps, not 480).
void phx_update(float dt) {
    accumulator_time += dt;
    if (!((double)accumulator_time > PHX_STEP_SECONDS)) {
        // Only the moving bodies' forces matter: a static body's is never read.
        if (walk_order_valid) {
            const uint32_t* order = reinterpret_cast<const uint32_t*>(walk_order.data);
            const uint64_t count = arrbuf_length(&walk_order, sizeof(uint32_t));
            for (uint64_t n = 0; n < count; n++) body_of(order[n])->force = vec2{0.0f, 0.0f};
            return;
        }
        const uint32_t slots = phx_slot_count();
        for (uint32_t h = 1; h <= slots; h++) {
            if (!phx_slot_dead(h)) body_of(h)->force = vec2{0.0f, 0.0f};
        }
        return;
    }
    if (walk_order_valid && phx_turned_static()) walk_order_valid = false;
    while ((double)accumulator_time > PHX_STEP_SECONDS) {
        float left = (float)((double)accumulator_time - PHX_STEP_SECONDS);
        phx_step((float)PHX_STEP_SECONDS, !((double)left > PHX_STEP_SECONDS));
        accumulator_time = left;
    }
}

void phx_set_pre_solve(phx_pre_solve_fn fn) {
    pre_solve_callback = fn;
}
