// Particle entity: a short-lived spinning square spawned in bursts.
// Its payload record and the handlers of its row in the entity table.
// The handlers are placeholders until the gameplay work fills them.
#pragma once

#include "entity.hpp"

#include <cstdint>

struct particle_data {
    uint32_t gfx_obj;  // GFX_SCENE_SPR scene object id
    float life;        // seconds left
    ent_body body;     // physics body; on_contact null
};

// --- handlers (row ENTITY_PARTICLE) ---
void ENTITY_PARTICLE_update(uint32_t h, float dt);  // per frame, after the physics step
void ENTITY_PARTICLE_render(uint32_t h);            // per frame, under the world camera
void ENTITY_PARTICLE_del(uint32_t h);               // releases what the entity owns
