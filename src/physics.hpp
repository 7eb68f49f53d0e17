// Physics world: axis-aligned boxes moved in fixed 1/480 s steps, a uniform
// grid of 16-unit cells whose dynamic lists are filled anew every step (the
// static bodies binned once, as they never move), one pre-solve
// contact callback, impulse on approaching contacts plus mass-weighted position
// correction. Main thread only.
#pragma once

#include "util.hpp"

#include <cstdint>

// --- constants ---
constexpr double PHX_STEP_SECONDS = 1.0 / 480.0;  // fixed step; tested and subtracted in double
constexpr float PHX_CELL_PER_UNIT = 0.0625f;      // one grid cell is 16 world units
constexpr int32_t PHX_GRID_CELLS_DEFAULT = 128;   // cells per axis after phx_init (0 to 2048 units)
constexpr int32_t PHX_GRID_CELLS_MAX = 4096;      // cells per axis phx_set_world_size grows to (0 to 65536 units)
constexpr double PHX_CONTACT_TOLERANCE = 0.01;    // contacts need a deeper overlap on both axes

// Collision categories (bits of phx_body::category and ::mask). Two bodies
// meet when either one's mask holds a bit of the other's category.
constexpr uint32_t PHX_CATEGORY_NONE = 0;        // sought by nobody: meets only what its own mask names (fireballs)
constexpr uint32_t PHX_CATEGORY_MAP = 1u << 0;   // map geometry: static walls, their mask empty
constexpr uint32_t PHX_CATEGORY_BODY = 1u << 1;  // the player, dummies and particles

// Owner tag: top 4 bits the owner kind, low 28 bits its payload.
constexpr uint32_t PHX_TAG_NONE = 0;    // no owner (map geometry); the whole tag is 0
constexpr uint32_t PHX_TAG_ENTITY = 1;  // low 28 bits: the owning entity's handle
constexpr uint32_t PHX_TAG_KIND_SHIFT = 28;
constexpr uint32_t PHX_TAG_PAYLOAD_MASK = (1u << PHX_TAG_KIND_SHIFT) - 1;

struct phx_body {
    vec2 force;         // acceleration input for the current phx_update call; cleared after it
    vec2 pos;           // centre of the box
    vec2 half_size;     // half width and half height
    vec2 vel;           // units per second
    float mass;         // impulse uses 1/mass, position split uses mass; ignored when static
    float restitution;  // bounce; a pair uses 1 + the sum of both
    float damping;      // linear drag: -damping * vel is added every step
    uint32_t category;  // bit set: what the body is
    uint32_t mask;      // bit set: what the body collides with
    uint32_t tag;       // owner tag (PHX_TAG_*), read by contact callbacks, never by the world
    bool is_static;     // never moves; binned in the static lists (see phx_statics_changed)
};

struct phx_contact {
    bool enabled;      // true when handed over; the callback clears it to skip the response
    uint32_t body_a;   // body handle (the dynamic one, or the older of two dynamic bodies)
    uint32_t body_b;   // body handle
    vec2 normal;       // (+-1, 0) or (0, +-1) from A towards B; (0, 0) on an exact tie
    vec2 penetration;  // overlap depth along the normal, with the normal's sign
};

using phx_pre_solve_fn = void (*)(phx_contact* contact);

// --- lifecycle ---
void phx_init();                               // body pool, 128 x 128 grid, accumulator 0
void phx_end();                                // releases the arena, the grid and the body pool
void phx_reset();                              // empties the body pool; accumulator, grid and callback stay
void phx_set_grid_size(int32_t w, int32_t h);  // reallocates the per-cell lists, empty, for w x h cells
// The grid grown to cover [0, width] x [0, height] world units (a map's extent),
// never below the default 128 x 128; kept as it is when that is its size already.
void phx_set_world_size(float width, float height);

// --- bodies (handles name slots of the body pool; 0 = none) ---
uint32_t phx_new();                        // zero-filled body; its handle
void phx_del(uint32_t h);                  // frees h at the start of the next step; repeat ignored
phx_body* phx_data(uint32_t h);            // h's record, valid until the next phx_new; null for 0
bool phx_is_dead(uint32_t h);              // deleted and not yet recycled (true for 0)
uint32_t phx_tag_entity(uint32_t entity);  // owner tag for an entity handle; 0 for handle 0
// Static bodies are binned once, when one is made or deleted, so that a step
// costs what the moving bodies near them cost. A static body moved or resized
// beside a moving body is noticed by itself; a caller that moves one anywhere
// else, or turns a static body dynamic, calls this before the next step.
void phx_statics_changed();

// --- per frame ---
void phx_update(float dt);                    // runs every whole 1/480 s step of the accumulator, clears forces
void phx_set_pre_solve(phx_pre_solve_fn fn);  // installs the contact callback; null removes it
