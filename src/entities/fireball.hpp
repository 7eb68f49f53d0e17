// Fireball entity: the player's projectile, bursting into particles on contact or after a second.
// Its payload record and the handlers of its row in the entity table.
// The handlers are placeholders until the gameplay work fills them.
#pragma once

#include "entity.hpp"

#include <cstdint>

struct fireball_data {
    uint32_t gfx_obj;  // GFX_SCENE_SPR scene object id
    uint32_t owner;    // entity handle of the caster
    float age;         // seconds since the cast
    float damage;      // -1.0; the ENT_COMPONENT_DAMAGE component
    ent_body body;     // physics body; on_contact is the fireball's contact handler
};

// --- handlers (row ENTITY_FIREBALL) ---
void ENTITY_FIREBALL_update(uint32_t h, float dt);  // per frame, after the physics step
void ENTITY_FIREBALL_render(uint32_t h);            // per frame, under the world camera
void ENTITY_FIREBALL_del(uint32_t h);               // releases what the entity owns
