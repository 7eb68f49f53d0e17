// Entity system: one pool of {type, payload} records on the cache-line
// allocator, dispatched through the constant table `descr`; deleted entities
// are recycled at the end of ent_update. Payloads come from src/entities/.
#include "entity.hpp"

#include "entities/damage_number.hpp"
#include "entities/dummy.hpp"
#include "entities/fireball.hpp"
#include "entities/particle.hpp"
#include "entities/player.hpp"
#include "init.hpp"

#include <cassert>
#include <cstddef>

namespace {

// The record every pool slot holds: its size is that of the largest payload.
struct ent_record {
    uint32_t type;  // row of descr
    union {
        player_data player;
        dummy_data dummy;
        fireball_data fireball;
        damage_number_data damage_number;
        particle_data particle;
    } payload;
};

constexpr ent_descr descr[ENTITY_TYPE_COUNT] = {
    /* ENTITY_NONE */ {nullptr, nullptr, nullptr},
    /* ENTITY_PLAYER */ {ENTITY_PLAYER_update, ENTITY_PLAYER_render, ENTITY_PLAYER_del},
    /* ENTITY_DUMMY */ {ENTITY_DUMMY_update, ENTITY_DUMMY_render, ENTITY_DUMMY_del},
    /* ENTITY_FIREBALL */ {ENTITY_FIREBALL_update, ENTITY_FIREBALL_render, ENTITY_FIREBALL_del},
    /* ENTITY_DAMAGE_NUMBER */
    {ENTITY_DAMAGE_NUMBER_update, ENTITY_DAMAGE_NUMBER_render, ENTITY_DAMAGE_NUMBER_del},
    /* ENTITY_PARTICLE */ {ENTITY_PARTICLE_update, ENTITY_PARTICLE_render, ENTITY_PARTICLE_del},
};

objalloc objects;                 // ent_record slots
const ent_descr* rows = descr;    // the table dispatched through; tests may swap it
// Mirrors the pool storage's address after every call that may move it, so
// relative pointers have a plain character-pointer variable to start from.
char* storage_address = nullptr;

void ent_track_storage() {
    storage_address = reinterpret_cast<char*>(objects.storage.data);
}

ent_record* record_of(uint32_t h) {
    return static_cast<ent_record*>(objalloc_data(&objects, h));
}

const ent_descr& row_of(uint32_t h) {
    uint32_t type = record_of(h)->type;
    assert(type < ENTITY_TYPE_COUNT);
    return rows[type];
}

}  // namespace

// --- lifecycle ---

void ent_init() {
    allocator alloc;
    objalloc_init_allocator(&objects, sizeof(ent_record), cache_aligned_allocator(&alloc));
    ent_track_storage();
}

void ent_end() {
    objalloc_end(&objects);
    storage_address = nullptr;
}

void ent_reset() {
    objalloc_reset(&objects);
}

// --- entities ---

uint32_t ent_new(uint32_t type) {
    assert(type < ENTITY_TYPE_COUNT);
    uint32_t h = objalloc_alloc(&objects);
    ent_track_storage();
    record_of(h)->type = type;
    return h;
}

// The del handler runs on every call, the pool ignores the repeated free: what
// del handlers release is deferred the same way, so a second call is harmless.
void ent_del(uint32_t h) {
    if (h == 0) return;
    const ent_descr& row = row_of(h);
    if (row.del) row.del(h);
    objalloc_free(&objects, h);
}

// Handle 0 names no entity: no payload, type ENTITY_NONE, no components.
void* ent_data(uint32_t h) {
    if (h == 0) return nullptr;
    return &record_of(h)->payload;
}

uint32_t ent_type(uint32_t h) {
    if (h == 0) return ENTITY_NONE;
    return record_of(h)->type;
}

void* ent_component(uint32_t h, uint32_t kind) {
    if (h == 0) return nullptr;
    ent_record* e = record_of(h);
    switch (kind) {
    case ENT_COMPONENT_HEALTH:
        if (e->type == ENTITY_DUMMY) return &e->payload.dummy.health;
        return nullptr;
    case ENT_COMPONENT_DAMAGE:
        if (e->type == ENTITY_FIREBALL) return &e->payload.fireball.damage;
        return nullptr;
    case ENT_COMPONENT_BODY:
        switch (e->type) {
        case ENTITY_PLAYER: return &e->payload.player.body;
        case ENTITY_DUMMY: return &e->payload.dummy.body;
        case ENTITY_FIREBALL: return &e->payload.fireball.body;
        case ENTITY_PARTICLE: return &e->payload.particle.body;
        default: return nullptr;
        }
    default:
        return nullptr;
    }
}

// --- per frame ---

// Newest to oldest: entities created by a handler are newer than the walk and
// wait for the next frame; those deleted ahead of it are skipped.
void ent_update(float dt) {
    for (uint32_t h = objalloc_begin(&objects); h; h = objalloc_next(&objects, h)) {
        const ent_descr& row = row_of(h);
        if (row.update) row.update(h, dt);
    }
    objalloc_clean(&objects);
}

void ent_render() {
    for (uint32_t h = objalloc_begin(&objects); h; h = objalloc_next(&objects, h)) {
        const ent_descr& row = row_of(h);
        if (row.render) row.render(h);
    }
}

// --- relative pointers ---

relptr* ent_relptr(relptr* out, const void* p) {
    out->base = &storage_address;
    out->offset = static_cast<const char*>(p) - storage_address;
    return out;
}

char* relptr_get(const relptr* r) {
    return *r->base + r->offset;
}

// --- test hook ---

void ent_test_set_descr(const ent_descr* test_rows) {
    rows = test_rows ? test_rows : descr;
}
