// Dummy entity: a heavy training target whose health fireballs lower.
// Its payload record, creation function and the handlers of its row in the entity table.
#pragma once

#include "entity.hpp"

#include <cstdint>

struct dummy_data {
    uint32_t gfx_obj;  // GFX_SCENE_SPR scene object id
    float health;      // 10.0 at creation; the ENT_COMPONENT_HEALTH component
    float max_health;  // 10.0; follows health
    ent_body body;     // physics body; on_contact null
};

constexpr float DUMMY_HEALTH = 10.0f;  // health and max_health at creation

// Told when a dummy's health is used up, just before its own update removes it
// (not when a level's reset empties the pool).
using ent_dummy_fall_fn = void (*)(uint32_t h);

// --- creation ---
uint32_t ent_dummy_new(const vec2* position);      // dummy with its body and sprite
void ent_dummy_set_on_fall(ent_dummy_fall_fn fn);  // who hears of a fall; null for nobody

// --- handlers (row ENTITY_DUMMY) ---
void ENTITY_DUMMY_update(uint32_t h, float dt);  // sprite follows the body; removed at health <= 0
void ENTITY_DUMMY_render(uint32_t h);            // nothing: the scene draws the sprite
void ENTITY_DUMMY_del(uint32_t h);               // releases sprite and body
