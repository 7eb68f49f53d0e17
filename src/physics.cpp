// Physics world: axis-aligned boxes, fixed 1/480 s step, uniform grid broad phase.
// Owns the body pool (recycled at the start of each step), the two per-cell
// head arrays and the node arena they index. Relies on util's objalloc/arrbuf.
#include "physics.hpp"

#include "init.hpp"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

struct grid_node {
    uint32_t next;  // 1-based node number of the next node in the same cell list, 0 at the end
    uint32_t body;  // body handle
};

objalloc objects;            // phx_body records
int32_t grid_size_w = 0;
int32_t grid_size_h = 0;
int32_t grid_size = 0;
uint32_t* grid_list = nullptr;         // per cell: first node of its dynamic list
uint32_t* static_grid_list = nullptr;  // per cell: first node of its static list
// One bit per cell with a dynamic list, so the pair pass visits occupied cells
// in ascending order without reading the (mostly empty) 16384 heads one by one.
uint64_t* dynamic_cells = nullptr;
int32_t dynamic_cell_words = 0;
arrbuf grid_node_arena;      // grid_node records of the current step
float accumulator_time = 0.0f;
phx_pre_solve_fn pre_solve_callback = nullptr;

// The step reads the pool's arrays directly: it touches every body several
// times per step, and a call per access cost more than the work. The pointers
// are taken anew on every access, since a callback may grow the pool.
phx_body* body_of(uint32_t h) {
    return reinterpret_cast<phx_body*>(objects.storage.data) + (h - 1);
}

// Deleted and not yet recycled, or a free slot (recycled slots keep the dead
// flag until they are handed out again).
bool phx_slot_dead(uint32_t h) {
    return reinterpret_cast<const objalloc_node*>(objects.nodes.data)[h - 1].dead;
}

uint32_t phx_slot_count() {
    return (uint32_t)arrbuf_length(&objects.nodes, sizeof(objalloc_node));
}

grid_node* node_of(uint32_t n) {
    return reinterpret_cast<grid_node*>(grid_node_arena.data) + (n - 1);
}

void phx_free_grid() {
    if (grid_list) efree(grid_list);
    if (static_grid_list) efree(static_grid_list);
    if (dynamic_cells) efree(dynamic_cells);
    grid_list = nullptr;
    static_grid_list = nullptr;
    dynamic_cells = nullptr;
}

float sign_of(float v) {
    return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f);
}

// --- binning ---

// Floors one box edge to a cell index, clamped to one cell outside the grid on
// either side so that far-away (or non-finite) boxes never overflow the int
// conversion; clamped indices outside the grid are skipped like any other.
int32_t phx_cell_index(float edge, int32_t cells) {
    float cell = floorf(edge * PHX_CELL_PER_UNIT);
    if (!(cell >= -1.0f)) return -1;
    if (cell > (float)cells) return cells;
    return (int32_t)cell;
}

// A body's nodes are appended in one block, one per covered cell, row by row.
void phx_bin_body(uint32_t h) {
    const phx_body* b = body_of(h);
    int32_t x0 = phx_cell_index(b->pos.x - b->half_size.x, grid_size_w);
    int32_t x1 = phx_cell_index(b->pos.x + b->half_size.x, grid_size_w);
    int32_t y0 = phx_cell_index(b->pos.y - b->half_size.y, grid_size_h);
    int32_t y1 = phx_cell_index(b->pos.y + b->half_size.y, grid_size_h);
    x0 = x0 < 0 ? 0 : x0;
    y0 = y0 < 0 ? 0 : y0;
    x1 = x1 < grid_size_w ? x1 : grid_size_w - 1;
    y1 = y1 < grid_size_h ? y1 : grid_size_h - 1;
    if (x1 < x0 || y1 < y0) return;
    const bool is_static = b->is_static;
    uint32_t* heads = is_static ? static_grid_list : grid_list;
    uint32_t number = (uint32_t)arrbuf_length(&grid_node_arena, sizeof(grid_node));
    grid_node* node = static_cast<grid_node*>(
        arrbuf_newptr(&grid_node_arena, sizeof(grid_node) * (uint64_t)(x1 - x0 + 1) * (uint64_t)(y1 - y0 + 1)));
    for (int32_t cy = y0; cy <= y1; cy++) {
        for (int32_t cx = x0; cx <= x1; cx++) {
            int32_t cell = cy * grid_size_w + cx;
            *node++ = grid_node{heads[cell], h};
            heads[cell] = ++number;
            if (!is_static) dynamic_cells[cell / 64] |= uint64_t{1} << (cell % 64);
        }
    }
}

// Newest-first walk with front pushes leaves every cell list oldest-first.
void phx_bin_all() {
    memset(grid_list, 0, sizeof(uint32_t) * (size_t)grid_size);
    memset(static_grid_list, 0, sizeof(uint32_t) * (size_t)grid_size);
    memset(dynamic_cells, 0, sizeof(uint64_t) * (size_t)dynamic_cell_words);
    arrbuf_clear(&grid_node_arena);
    for (uint32_t h = objalloc_begin(&objects); h; h = objalloc_next(&objects, h)) phx_bin_body(h);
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
    if (py > px) normal.x = sign_of(dx);
    else if (px > py) normal.y = sign_of(dy);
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

// The bodies of one cell list, copied from their records in list order into
// columns, so that one A is tested against four candidates at a time without
// branches. Kept equal to the records: a response reloads its two bodies and
// a callback (which may change, delete or move any body) the whole cell. Four
// dead entries follow the last one, so a four-wide read never needs a tail.
struct cell_columns {
    float* x;
    float* y;
    float* half_w;
    float* half_h;
    uint32_t* category;
    uint32_t* mask;
    uint32_t* live;  // all ones for a live body, 0 for a dead one
    uint32_t* body;
    uint32_t count;
    uint32_t capacity;  // entries allocated in every column, padding included
};

cell_columns cell_dynamic;  // the cell's dynamic list
cell_columns cell_static;   // the cell's static list

constexpr uint32_t PHX_LANES = 4;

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

void phx_free_columns(cell_columns* c) {
    void* blocks[] = {c->x, c->y, c->half_w, c->half_h, c->category, c->mask, c->live, c->body};
    for (void* block : blocks) {
        if (block) efree(block);
    }
    *c = cell_columns{};
}

void phx_reserve_columns(cell_columns* c, uint32_t count) {
    if (count + PHX_LANES <= c->capacity) return;
    uint32_t capacity = c->capacity ? c->capacity : 64;
    while (capacity < count + PHX_LANES) capacity *= 2;
    phx_free_columns(c);
    size_t bytes = sizeof(uint32_t) * capacity;
    c->x = static_cast<float*>(emalloc(bytes));
    c->y = static_cast<float*>(emalloc(bytes));
    c->half_w = static_cast<float*>(emalloc(bytes));
    c->half_h = static_cast<float*>(emalloc(bytes));
    c->category = static_cast<uint32_t*>(emalloc(bytes));
    c->mask = static_cast<uint32_t*>(emalloc(bytes));
    c->live = static_cast<uint32_t*>(emalloc(bytes));
    c->body = static_cast<uint32_t*>(emalloc(bytes));
    c->capacity = capacity;
}

void phx_load_entry(cell_columns* c, uint32_t i) {
    const phx_body* b = body_of(c->body[i]);
    c->x[i] = b->pos.x;
    c->y[i] = b->pos.y;
    c->half_w[i] = b->half_size.x;
    c->half_h[i] = b->half_size.y;
    c->category[i] = b->category;
    c->mask[i] = b->mask;
    c->live[i] = phx_slot_dead(c->body[i]) ? 0u : ~0u;
}

// Copies a cell list, in list order, into the columns.
void phx_load_list(cell_columns* c, uint32_t first) {
    uint32_t count = 0;
    for (uint32_t n = first; n; n = node_of(n)->next) count++;
    phx_reserve_columns(c, count);
    c->count = count;
    uint32_t i = 0;
    for (uint32_t n = first; n; n = node_of(n)->next) {
        c->body[i] = node_of(n)->body;
        phx_load_entry(c, i++);
    }
    for (uint32_t pad = 0; pad < PHX_LANES; pad++) {
        c->x[count + pad] = c->y[count + pad] = c->half_w[count + pad] = c->half_h[count + pad] = 0.0f;
        c->category[count + pad] = c->mask[count + pad] = c->live[count + pad] = 0;
    }
}

void phx_reload_cell() {
    for (uint32_t i = 0; i < cell_dynamic.count; i++) phx_load_entry(&cell_dynamic, i);
    for (uint32_t i = 0; i < cell_static.count; i++) phx_load_entry(&cell_static, i);
}

// The first entry at or after `from` that body A (entry a of the dynamic
// columns) touches: live, layers meeting, and phx_make_contact's overlap on
// both axes in the same float arithmetic; the count when there is none.
uint32_t phx_first_touch(const cell_columns* c, uint32_t from, uint32_t a) {
    const cell_columns* d = &cell_dynamic;
#if defined(__SSE2__)
    const __m128 ax = _mm_set1_ps(d->x[a]), ay = _mm_set1_ps(d->y[a]);
    const __m128 aw = _mm_set1_ps(d->half_w[a]), ah = _mm_set1_ps(d->half_h[a]);
    const __m128i acat = _mm_set1_epi32((int)d->category[a]), amask = _mm_set1_epi32((int)d->mask[a]);
    const __m128 lower = _mm_set1_ps(overlap_lower), upper = _mm_set1_ps(overlap_upper);
    const __m128i zero = _mm_setzero_si128();
    for (uint32_t j = from; j < c->count; j += PHX_LANES) {
        __m128 dx = _mm_sub_ps(_mm_loadu_ps(c->x + j), ax);
        __m128 sx = _mm_add_ps(aw, _mm_loadu_ps(c->half_w + j));
        __m128 dy = _mm_sub_ps(_mm_loadu_ps(c->y + j), ay);
        __m128 sy = _mm_add_ps(ah, _mm_loadu_ps(c->half_h + j));
        __m128 overlap = _mm_and_ps(_mm_and_ps(_mm_cmplt_ps(_mm_sub_ps(dx, sx), lower), _mm_cmpgt_ps(_mm_add_ps(dx, sx), upper)),
                                    _mm_and_ps(_mm_cmplt_ps(_mm_sub_ps(dy, sy), lower), _mm_cmpgt_ps(_mm_add_ps(dy, sy), upper)));
        __m128i bcat = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c->category + j));
        __m128i bmask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c->mask + j));
        __m128i layers = _mm_or_si128(_mm_and_si128(bcat, amask), _mm_and_si128(acat, bmask));
        __m128i meets = _mm_andnot_si128(_mm_cmpeq_epi32(layers, zero),
                                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(c->live + j)));
        int bits = _mm_movemask_ps(_mm_and_ps(overlap, _mm_castsi128_ps(meets)));
        if (bits) {
            uint32_t hit = j + (uint32_t)__builtin_ctz((unsigned)bits);
            return hit < c->count ? hit : c->count;
        }
    }
    return c->count;
#else
    for (uint32_t j = from; j < c->count; j++) {
        if (!c->live[j]) continue;
        if ((c->category[j] & d->mask[a]) == 0 && (d->category[a] & c->mask[j]) == 0) continue;
        float dx = c->x[j] - d->x[a], sx = d->half_w[a] + c->half_w[j];
        float dy = c->y[j] - d->y[a], sy = d->half_h[a] + c->half_h[j];
        if (dx - sx < overlap_lower && dx + sx > overlap_upper && dy - sy < overlap_lower && dy + sy > overlap_upper)
            return j;
    }
    return c->count;
#endif
}

// The contact of a touching pair, its callback and its response, on the
// records; false once body A is dead, which ends A's tests in this cell.
bool phx_resolve(uint32_t a, cell_columns* c, uint32_t b) {
    phx_contact contact;
    if (phx_make_contact(cell_dynamic.body[a], c->body[b], &contact)) {
        if (pre_solve_callback) {
            pre_solve_callback(&contact);
            phx_reload_cell();
        }
        if (contact.enabled) {
            phx_apply_impulse(&contact);
            phx_correct_positions(&contact);
            phx_load_entry(&cell_dynamic, a);
            phx_load_entry(c, b);
        }
    }
    return !phx_slot_dead(cell_dynamic.body[a]);
}

// Each dynamic body against the dynamic bodies after it in the cell list, then
// against the cell's static bodies, in list order; a response moves the bodies
// before the next test.
void phx_test_cell(int32_t cell) {
    phx_load_list(&cell_dynamic, grid_list[cell]);
    phx_load_list(&cell_static, static_grid_list[cell]);
    for (uint32_t a = 0; a < cell_dynamic.count; a++) {
        if (!cell_dynamic.live[a]) continue;
        bool alive = true;
        for (uint32_t b = phx_first_touch(&cell_dynamic, a + 1, a); alive && b < cell_dynamic.count;
             b = phx_first_touch(&cell_dynamic, b + 1, a))
            alive = phx_resolve(a, &cell_dynamic, b);
        for (uint32_t b = phx_first_touch(&cell_static, 0, a); alive && b < cell_static.count;
             b = phx_first_touch(&cell_static, b + 1, a))
            alive = phx_resolve(a, &cell_static, b);
    }
}

// Cells in ascending index order; only those holding a dynamic body can pair.
void phx_test_cells() {
    for (int32_t word = 0; word < dynamic_cell_words; word++) {
        for (uint64_t bits = dynamic_cells[word]; bits; bits &= bits - 1)
            phx_test_cell(word * 64 + __builtin_ctzll(bits));
    }
}

// --- integration ---

// Semi-implicit Euler: the new velocity moves the body. Bodies created by
// callbacks in this step are walked too, though they were never binned.
// Each body's update depends on that body alone, so the live slots are walked
// in storage order rather than along the pool's links.
void phx_integrate(float h) {
    const uint32_t slots = phx_slot_count();
    for (uint32_t id = 1; id <= slots; id++) {
        if (phx_slot_dead(id)) continue;
        phx_body* b = body_of(id);
        if (b->is_static) {
            b->vel = vec2{0.0f, 0.0f};
            b->force = vec2{0.0f, 0.0f};
            continue;
        }
        b->vel.x += (b->force.x - b->damping * b->vel.x) * h;
        b->vel.y += (b->force.y - b->damping * b->vel.y) * h;
        b->pos.x += b->vel.x * h;
        b->pos.y += b->vel.y * h;
    }
}

void phx_step(float h) {
    objalloc_clean(&objects);
    phx_bin_all();
    phx_test_cells();
    phx_integrate(h);
}

}  // namespace

// --- lifecycle ---

void phx_init() {
    allocator alloc;
    objalloc_init_allocator(&objects, sizeof(phx_body), cache_aligned_allocator(&alloc));
    arrbuf_init(&grid_node_arena);
    phx_set_overlap_bounds();
    accumulator_time = 0.0f;
    phx_set_grid_size(PHX_GRID_CELLS_DEFAULT, PHX_GRID_CELLS_DEFAULT);
}

// The head arrays go too, so that a shut-down world holds no memory.
void phx_end() {
    arrbuf_free(&grid_node_arena);
    phx_free_columns(&cell_dynamic);
    phx_free_columns(&cell_static);
    objalloc_end(&objects);
    phx_free_grid();
    grid_size_w = grid_size_h = grid_size = dynamic_cell_words = 0;
}

void phx_reset() {
    objalloc_reset(&objects);
}

void phx_set_grid_size(int32_t w, int32_t h) {
    phx_free_grid();
    // A non-positive size gives an empty grid in which nothing collides.
    grid_size_w = w > 0 ? w : 0;
    grid_size_h = h > 0 ? h : 0;
    grid_size = grid_size_w * grid_size_h;
    size_t bytes = sizeof(uint32_t) * (size_t)(grid_size > 0 ? grid_size : 1);
    grid_list = static_cast<uint32_t*>(emalloc(bytes));
    static_grid_list = static_cast<uint32_t*>(emalloc(bytes));
    memset(grid_list, 0, bytes);
    memset(static_grid_list, 0, bytes);
    dynamic_cell_words = (grid_size + 63) / 64;
    size_t word_bytes = sizeof(uint64_t) * (size_t)(dynamic_cell_words > 0 ? dynamic_cell_words : 1);
    dynamic_cells = static_cast<uint64_t*>(emalloc(word_bytes));
    memset(dynamic_cells, 0, word_bytes);
}

// --- bodies ---

uint32_t phx_new() {
    uint32_t h = objalloc_alloc(&objects);
    *body_of(h) = phx_body{};
    return h;
}

void phx_del(uint32_t h) {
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

// The accumulator is a float stepped down in double and rounded back, so that
// dt = 1.0 leaves just under one step behind (479 steps, not 480).
void phx_update(float dt) {
    accumulator_time += dt;
    while ((double)accumulator_time > PHX_STEP_SECONDS) {
        phx_step((float)PHX_STEP_SECONDS);
        accumulator_time = (float)((double)accumulator_time - PHX_STEP_SECONDS);
    }
    const uint32_t slots = phx_slot_count();
    for (uint32_t h = 1; h <= slots; h++) {
        if (!phx_slot_dead(h)) body_of(h)->force = vec2{0.0f, 0.0f};
    }
}

void phx_set_pre_solve(phx_pre_solve_fn fn) {
    pre_solve_callback = fn;
}
