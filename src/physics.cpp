// Physics world: axis-aligned boxes, fixed 1/480 s step, uniform grid broad phase.
// Owns the body pool (recycled at the start of each step), the two per-cell
// head arrays and the node arena they index. Relies on util's objalloc/arrbuf.
#include "physics.hpp"

#include "init.hpp"

#include <cmath>
#include <cstring>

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

phx_body* body_of(uint32_t h) {
    return static_cast<phx_body*>(objalloc_data(&objects, h));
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

void phx_push_node(uint32_t* heads, int32_t cell, uint32_t body) {
    grid_node node{heads[cell], body};
    arrbuf_insert(&grid_node_arena, sizeof(grid_node), &node);
    heads[cell] = (uint32_t)arrbuf_length(&grid_node_arena, sizeof(grid_node));
}

void phx_bin_body(uint32_t h) {
    const phx_body* b = body_of(h);
    int32_t x0 = phx_cell_index(b->pos.x - b->half_size.x, grid_size_w);
    int32_t x1 = phx_cell_index(b->pos.x + b->half_size.x, grid_size_w);
    int32_t y0 = phx_cell_index(b->pos.y - b->half_size.y, grid_size_h);
    int32_t y1 = phx_cell_index(b->pos.y + b->half_size.y, grid_size_h);
    uint32_t* heads = b->is_static ? static_grid_list : grid_list;
    for (int32_t cy = y0 < 0 ? 0 : y0; cy <= y1 && cy < grid_size_h; cy++) {
        for (int32_t cx = x0 < 0 ? 0 : x0; cx <= x1 && cx < grid_size_w; cx++) {
            int32_t cell = cy * grid_size_w + cx;
            phx_push_node(heads, cell, h);
            if (!b->is_static) dynamic_cells[cell / 64] |= uint64_t{1} << (cell % 64);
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

bool phx_layers_meet(const phx_body* a, const phx_body* b) {
    return (b->category & a->mask) != 0 || (a->category & b->mask) != 0;
}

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

// Tests body A against the list starting at node `first`. Records are fetched
// through their handles after every callback, which may grow the pool.
void phx_test_list(uint32_t ha, uint32_t first) {
    if (objalloc_is_dead(&objects, ha)) return;
    for (uint32_t n = first; n; n = node_of(n)->next) {
        uint32_t hb = node_of(n)->body;
        if (objalloc_is_dead(&objects, hb)) continue;
        if (!phx_layers_meet(body_of(ha), body_of(hb))) continue;
        phx_contact contact;
        if (!phx_make_contact(ha, hb, &contact)) continue;
        if (pre_solve_callback) pre_solve_callback(&contact);
        if (contact.enabled) {
            phx_apply_impulse(&contact);
            phx_correct_positions(&contact);
        }
        if (objalloc_is_dead(&objects, ha)) return;
    }
}

void phx_test_cell(int32_t cell) {
    for (uint32_t n = grid_list[cell]; n; n = node_of(n)->next) {
        uint32_t ha = node_of(n)->body;
        phx_test_list(ha, node_of(n)->next);
        phx_test_list(ha, static_grid_list[cell]);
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
void phx_integrate(float h) {
    for (uint32_t id = objalloc_begin(&objects); id; id = objalloc_next(&objects, id)) {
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
    accumulator_time = 0.0f;
    phx_set_grid_size(PHX_GRID_CELLS_DEFAULT, PHX_GRID_CELLS_DEFAULT);
}

// The head arrays go too, so that a shut-down world holds no memory.
void phx_end() {
    arrbuf_free(&grid_node_arena);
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
    return body_of(h);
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
    for (uint32_t h = objalloc_begin(&objects); h; h = objalloc_next(&objects, h))
        body_of(h)->force = vec2{0.0f, 0.0f};
}

void phx_set_pre_solve(phx_pre_solve_fn fn) {
    pre_solve_callback = fn;
}
