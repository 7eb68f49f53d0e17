// Dummy entity: a heavy dynamic body with a sprite and a health component;
// fireballs lower the health, and its own update removes it once used up.
#include "entities/dummy.hpp"

#include "graphics_scene.hpp"
#include "physics.hpp"

namespace {

dummy_data* dummy_of(uint32_t h) {
    return static_cast<dummy_data*>(ent_data(h));
}

ent_dummy_fall_fn on_fall = nullptr;  // the level's goal, while a level runs

}  // namespace

// Holds a single listener: a new function replaces the earlier one, and null silences the report.
void ent_dummy_set_on_fall(ent_dummy_fall_fn fn) {
    on_fall = fn;
}

uint32_t ent_dummy_new(const vec2* position) {
    uint32_t h = ent_new(ENTITY_DUMMY);
    uint32_t body_handle = phx_new();
    uint32_t gfx_obj = gfx_scene_new_obj(ent_layer(), GFX_SCENE_SPR);

    // Pointers into the pools are taken only after the creations above, because creating an object
    // can move its pool.
    phx_body* body = phx_data(body_handle);
    body->force = {0.0f, 0.0f};
    body->pos = *position;
    body->half_size = {1.0f, 1.0f};
    body->vel = {0.0f, 0.0f};
    body->is_static = false;
    body->category = PHX_CATEGORY_BODY;
    body->mask = PHX_CATEGORY_MAP | PHX_CATEGORY_BODY;
    // The tag leads from the body back to this entity; a fireball's contact handler reads it to
    // find the health to lower.
    body->tag = phx_tag_entity(h);
    body->mass = 10.0f;
    body->restitution = 0.0f;
    body->damping = 5.0f;

    scene_spr* spr = gfx_scene_spr(gfx_obj);
    spr->sprite_type = SPRITE_ENTITIES;
    spr->col = 0;
    spr->row = 2;
    spr->rotation = 0.0f;
    spr->position = *position;
    spr->size = {1.0f, 1.0f};
    spr->color = {1.0f, 1.0f, 1.0f, 1.0f};

    dummy_data* d = dummy_of(h);
    d->gfx_obj = gfx_obj;
    d->health = DUMMY_HEALTH;
    d->max_health = DUMMY_HEALTH;
    d->body = {body_handle, nullptr};
    return h;
}

void ENTITY_DUMMY_update(uint32_t h, float dt) {
    (void)dt;
    dummy_data* d = dummy_of(h);
    gfx_scene_spr(d->gfx_obj)->position = phx_data(d->body.handle)->pos;
    // Each fireball hit adds -1 to the health, so from 10 the tenth hit leaves 0 and the next
    // update removes the dummy.
    if (d->health <= 0.0f) {
        // Called before the deletion, so the listener still gets the handle of an existing dummy.
        // The payload pointer is not used afterwards.
        if (on_fall) on_fall(h);
        ent_del(h);
        return;
    }
    if (d->health > d->max_health) d->health = d->max_health;
}

void ENTITY_DUMMY_render(uint32_t h) {
    (void)h;
}

void ENTITY_DUMMY_del(uint32_t h) {
    const dummy_data* d = dummy_of(h);
    gfx_scene_del_obj(d->gfx_obj);
    phx_del(d->body.handle);
}
