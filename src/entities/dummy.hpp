// Dummy entity: a heavy training target whose health fireballs lower.
// Its payload record and the handlers of its row in the entity table.
// The handlers are placeholders until the gameplay work fills them.
#pragma once

#include "entity.hpp"

#include <cstdint>

struct dummy_data {
    uint32_t gfx_obj;  // GFX_SCENE_SPR scene object id
    float health;      // 10.0 at creation; the ENT_COMPONENT_HEALTH component
    float max_health;  // 10.0; follows health
    ent_body body;     // physics body; on_contact null
};

// --- handlers (row ENTITY_DUMMY) ---
void ENTITY_DUMMY_update(uint32_t h, float dt);  // per frame, after the physics step
void ENTITY_DUMMY_render(uint32_t h);            // per frame, under the world camera
void ENTITY_DUMMY_del(uint32_t h);               // releases what the entity owns
