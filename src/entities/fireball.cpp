// Fireball entity: a small dynamic body with a sprite, flying from its caster.
// Damages what has health, bursts into particles with the hit sound on any
// other contact, or silently after its lifetime. Main thread only.
#include "entities/fireball.hpp"

#include "audio.hpp"
#include "entities/damage_number.hpp"
#include "entities/particle.hpp"
#include "graphics_scene.hpp"
#include "physics.hpp"

#include <cmath>

namespace {

const vec4 FIREBALL_PARTICLE_COLOR = {1.0f, 1.0f, 0.0f, 1.0f};  // yellow

fireball_data* fireball_of(uint32_t h) {
    return static_cast<fireball_data*>(ent_data(h));
}

// Deletes the fireball and sprays particles from where it is, the way it flew.
// Position and velocity are copied first: the particles' creation moves the pools.
void fireball_burst(uint32_t h, float life, int32_t count) {
    const phx_body* body = phx_data(fireball_of(h)->body.handle);
    vec2 pos = body->pos;
    vec2 vel = body->vel;
    ent_del(h);
    ent_shot_particles(&pos, &vel, &FIREBALL_PARTICLE_COLOR, life, count);
}

void fireball_hit(uint32_t h) {
    fireball_burst(h, FIREBALL_HIT_LIFE, FIREBALL_HIT_COUNT);
    audio_sfx_play(VOLUMER_SFX, SOUND_FIREBALL_HIT, 1.0f);
}

}  // namespace

uint32_t ent_fireball_new(uint32_t owner, const vec2* position, const vec2* velocity) {
    uint32_t h = ent_new(ENTITY_FIREBALL);
    uint32_t body_handle = phx_new();
    uint32_t gfx_obj = gfx_scene_new_obj_over(ent_layer(), GFX_SCENE_SPR);

    phx_body* body = phx_data(body_handle);
    body->force = {0.0f, 0.0f};
    body->pos = *position;
    body->half_size = {0.5f, 0.5f};
    body->vel = *velocity;
    body->is_static = false;
    body->category = PHX_CATEGORY_NONE;  // fireballs never meet each other
    body->mask = PHX_CATEGORY_MAP | PHX_CATEGORY_BODY;
    body->tag = phx_tag_entity(h);
    body->mass = 1.0f;
    body->restitution = 0.55f;
    body->damping = 1.0f;

    scene_spr* spr = gfx_scene_spr(gfx_obj);
    spr->sprite_type = SPRITE_ENTITIES;
    spr->col = 0;
    spr->row = 1;
    spr->rotation = std::atan2(-velocity->y, velocity->x);  // set once; not turned in flight
    spr->position = *position;
    spr->size = {0.5f, 0.5f};
    spr->color = {1.0f, 1.0f, 1.0f, 1.0f};

    fireball_data* f = fireball_of(h);
    f->gfx_obj = gfx_obj;
    f->owner = owner;
    f->age = 0.0f;
    f->damage = FIREBALL_DAMAGE;
    f->body = {body_handle, collision_callback};
    return h;
}

void collision_callback(uint32_t self, uint32_t other_body, phx_contact* contact) {
    // A fireball that already burst in this step (its del released the body)
    // must not hit again: its payload is still readable, but it is gone.
    if (phx_is_dead(fireball_of(self)->body.handle)) return;
    uint32_t tag = phx_data(other_body)->tag;
    uint32_t kind = tag >> PHX_TAG_KIND_SHIFT;
    if (kind == PHX_TAG_NONE) {
        fireball_hit(self);
        return;
    }
    if (kind != PHX_TAG_ENTITY) return;

    uint32_t e = tag & PHX_TAG_PAYLOAD_MASK;
    const fireball_data* f = fireball_of(self);
    if (e == f->owner || ent_type(e) == ENTITY_PARTICLE) {
        contact->enabled = false;  // pass through the caster and particles
        return;
    }
    if (auto* health = static_cast<float*>(ent_component(e, ENT_COMPONENT_HEALTH))) {
        float damage = f->damage;
        vec2 pos = phx_data(f->body.handle)->pos;
        *health += damage;
        ent_damage_number(&pos, damage);
    }
    fireball_hit(self);
}

void ENTITY_FIREBALL_update(uint32_t h, float dt) {
    fireball_data* f = fireball_of(h);
    f->age += dt;
    gfx_scene_spr(f->gfx_obj)->position = phx_data(f->body.handle)->pos;
    if (f->age > FIREBALL_LIFETIME) fireball_burst(h, FIREBALL_EXPIRE_LIFE, FIREBALL_EXPIRE_COUNT);
}

void ENTITY_FIREBALL_render(uint32_t h) {
    (void)h;
}

void ENTITY_FIREBALL_del(uint32_t h) {
    const fireball_data* f = fireball_of(h);
    gfx_scene_del_obj(f->gfx_obj);
    phx_del(f->body.handle);
}
