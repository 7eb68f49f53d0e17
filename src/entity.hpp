// Entity system: every game object of a running level in one pool, driven
// through a constant table of per-type handlers (update, render, del), with
// typed components and relative pointers into the pool. Main thread only.
#pragma once

#include "util.hpp"

#include <cstdint>

struct phx_contact;

// --- entity types (rows of the handler table) ---
constexpr uint32_t ENTITY_NONE = 0;  // all three slots empty
constexpr uint32_t ENTITY_PLAYER = 1;
constexpr uint32_t ENTITY_DUMMY = 2;
constexpr uint32_t ENTITY_FIREBALL = 3;
constexpr uint32_t ENTITY_DAMAGE_NUMBER = 4;
constexpr uint32_t ENTITY_PARTICLE = 5;
constexpr uint32_t ENTITY_TYPE_COUNT = 6;

// --- component kinds for ent_component ---
constexpr uint32_t ENT_COMPONENT_HEALTH = 0;  // float health (max_health follows); dummies
constexpr uint32_t ENT_COMPONENT_DAMAGE = 1;  // float damage; fireballs
constexpr uint32_t ENT_COMPONENT_BODY = 2;    // ent_body; player, dummy, fireball, particle

// --- scene layers of the entity kinds ---
// The characters, their fireballs and particles are drawn on one scene layer,
// the tile layer the map has them stand on: the tile layers above it cover
// them (roofs, tree tops). A layer's older objects cover its newer ones, so a
// fireball is put over what is there already (gfx_scene_new_obj_over).
constexpr int32_t ENT_LAYER_TOP = 63;      // the scene's top layer: over every tile layer
constexpr int32_t ENT_LAYER_NUMBERS = 63;  // damage numbers, put over everything on the top layer
void ent_set_layer(int32_t layer);         // the characters' scene layer from now on (0 to 63; ENT_LAYER_TOP at start)
int32_t ent_layer();                       // the characters' scene layer

// Called for every contact of the body before the collision response.
using ent_contact_fn = void (*)(uint32_t self, uint32_t other_body, phx_contact* contact);

struct ent_body {
    uint32_t handle;            // physics body handle (physics pool), 0 = none
    ent_contact_fn on_contact;  // null when the kind ignores contacts
};

// Designates the byte at *base + offset, so it survives the storage moving.
struct relptr {
    char** base;     // the variable holding the storage's current address
    int64_t offset;  // bytes from that address
};

// One row of the handler table; any slot may be null.
using ent_update_fn = void (*)(uint32_t h, float dt);
using ent_render_fn = void (*)(uint32_t h);
using ent_del_fn = void (*)(uint32_t h);
struct ent_descr {
    ent_update_fn update;  // once per frame after the physics step
    ent_render_fn render;  // once per frame under the world camera
    ent_del_fn del;        // at ent_del, before the pool frees the entity
};

// --- the kinds (defined with them, in entities/entities.cpp) ---
// The entity system dispatches through these without knowing any kind, so
// the kinds may depend on it and not the other way round.
constexpr uint64_t ENT_PAYLOAD_ALIGN = 8;                 // a payload's start in its slot; no payload needs more
extern const ent_descr ent_kind_rows[ENTITY_TYPE_COUNT];  // the handler table, one row per entity type
extern const uint64_t ent_payload_bytes;                  // the largest payload
void* ent_kind_component(uint32_t type, void* payload,
                         uint32_t kind);  // the component in a payload of that type, or null

// --- lifecycle ---
void ent_init();   // the entity pool on the cache-line allocator
void ent_end();    // releases the pool
void ent_reset();  // empties the pool; no del handler runs; handles restart at 1

// --- entities (handles name slots of the entity pool; 0 = none) ---
uint32_t ent_new(uint32_t type);                 // new entity of a type; payload not cleared
void ent_del(uint32_t h);                        // runs del now (every call), frees at the end of ent_update
void* ent_data(uint32_t h);                      // h's payload, valid until the next ent_new; null for 0
uint32_t ent_type(uint32_t h);                   // h's type; ENTITY_NONE for 0
void* ent_component(uint32_t h, uint32_t kind);  // the component inside h's payload, or null

// --- per frame ---
void ent_update(float dt);  // update newest to oldest, then recycle the deleted
void ent_render();          // render newest to oldest; recycles nothing

// --- relative pointers ---
relptr* ent_relptr(relptr* out, const void* p);  // relptr to p, a pointer into some entity's payload
char* relptr_get(const relptr* r);               // the address it designates now

// --- test hook ---
void ent_test_set_descr(const ent_descr* rows);  // dispatch through ENTITY_TYPE_COUNT other rows; null restores
