// Player entity: the character steered with W, A, S, D who casts fireballs.
// Its payload record and the handlers of its row in the entity table.
// The handlers are placeholders until the gameplay work fills them.
#pragma once

#include "entity.hpp"

#include <cstdint>

struct player_data {
    uint32_t gfx_obj;   // GFX_SCENE_ANIMSPR scene object id
    int32_t fire_count; // fireballs cast during the current left press; 0 while up
    bool walking;       // the walking animation is on
    float health;       // 10.0 at creation; not a component (nothing lowers it)
    float max_health;   // 10.0
    ent_body body;      // physics body; on_contact null
};

// --- handlers (row ENTITY_PLAYER) ---
void ENTITY_PLAYER_update(uint32_t h, float dt);  // per frame, after the physics step
void ENTITY_PLAYER_render(uint32_t h);            // per frame, under the world camera
void ENTITY_PLAYER_del(uint32_t h);               // releases what the entity owns
