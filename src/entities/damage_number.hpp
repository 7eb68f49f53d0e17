// Damage-number entity: a floating text showing the amount of a hit.
// Its payload record and the handlers of its row in the entity table.
// The handlers are placeholders until the gameplay work fills them.
#pragma once

#include "entity.hpp"

#include <cstdint>

struct damage_number_data {
    vec2 spawn_pos;     // world position where the number appeared
    float elapsed;      // seconds since it appeared
    float duration;     // 3.0
    char text_buf[32];  // the text shown, zero-terminated; the scene reads it through a relptr
    uint32_t gfx_obj;   // GFX_SCENE_TEXT scene object id
};

// --- handlers (row ENTITY_DAMAGE_NUMBER) ---
void ENTITY_DAMAGE_NUMBER_update(uint32_t h, float dt);  // per frame, after the physics step
void ENTITY_DAMAGE_NUMBER_render(uint32_t h);            // per frame, under the world camera
void ENTITY_DAMAGE_NUMBER_del(uint32_t h);               // releases what the entity owns
