// Fireball entity: the player's projectile, bursting into particles on contact or after a second.
// Its payload record, creation function, contact handler and the handlers of its row in the entity table.
#pragma once

#include "entity.hpp"

#include <cstdint>

struct fireball_data {
    uint32_t gfx_obj;  // GFX_SCENE_SPR scene object id
    uint32_t owner;    // entity handle of the caster
    float age;         // seconds since the cast
    float damage;      // -1.0; the ENT_COMPONENT_DAMAGE component
    ent_body body;     // physics body; on_contact is collision_callback
};

constexpr float FIREBALL_DAMAGE = -1.0f;       // added to the health of what it hits
constexpr float FIREBALL_LIFETIME = 1.0f;      // seconds before the silent burst
constexpr float FIREBALL_EXPIRE_LIFE = 0.5f;   // particle life of the silent burst
constexpr int32_t FIREBALL_EXPIRE_COUNT = 10;  // particles of the silent burst
constexpr float FIREBALL_HIT_LIFE = 0.25f;     // particle life of a hit
constexpr int32_t FIREBALL_HIT_COUNT = 4;      // particles of a hit

// --- creation ---
uint32_t ent_fireball_new(uint32_t owner, const vec2* position, const vec2* velocity);  // flies from position

// --- contacts ---
void collision_callback(uint32_t self, uint32_t other_body, phx_contact* contact);  // on_contact: hit or pass

// --- handlers (row ENTITY_FIREBALL) ---
void ENTITY_FIREBALL_update(uint32_t h, float dt);  // ages; silent burst after its lifetime
void ENTITY_FIREBALL_render(uint32_t h);            // nothing: the scene draws the sprite
void ENTITY_FIREBALL_del(uint32_t h);               // releases sprite and body
