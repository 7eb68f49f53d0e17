// Entity system: one pool of {type, payload} records on the cache-line
// allocator, dispatched through the kinds' table `ent_kind_rows`; deleted
// entities are recycled at the end of ent_update. The kinds, their payloads
// and that table live in src/entities/ (entities.cpp).
#include "entity.hpp"

#include <cassert>
#include <cstddef>

namespace {

// The header of every pool slot; the kind's payload follows it at
// ENT_PAYLOAD_ALIGN, and a slot is as large as the largest payload needs.
struct ent_record {
    uint32_t type;  // row of the handler table
};

unsigned char* payload_of(ent_record* e) {
    return reinterpret_cast<unsigned char*>(e) + ENT_PAYLOAD_ALIGN;
}

objalloc objects;                       // ent_record slots
const ent_descr* rows = ent_kind_rows;  // the table dispatched through; tests may swap it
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
    const uint64_t payload = (ent_payload_bytes + ENT_PAYLOAD_ALIGN - 1) / ENT_PAYLOAD_ALIGN * ENT_PAYLOAD_ALIGN;
    objalloc_init_allocator(&objects, ENT_PAYLOAD_ALIGN + payload, cache_aligned_allocator(&alloc));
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
namespace {
int32_t characters_layer = ENT_LAYER_TOP;
}

void ent_set_layer(int32_t layer) {
    characters_layer = layer >= 0 && layer <= ENT_LAYER_TOP ? layer : ENT_LAYER_TOP;
}

int32_t ent_layer() {
    return characters_layer;
}

void* ent_data(uint32_t h) {
    if (h == 0) return nullptr;
    return payload_of(record_of(h));
}

uint32_t ent_type(uint32_t h) {
    if (h == 0) return ENTITY_NONE;
    return record_of(h)->type;
}

void* ent_component(uint32_t h, uint32_t kind) {
    if (h == 0) return nullptr;
    ent_record* e = record_of(h);
    return ent_kind_component(e->type, payload_of(e), kind);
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
    rows = test_rows ? test_rows : ent_kind_rows;
}
