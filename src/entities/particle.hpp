// Particle entity: a short-lived spinning square spawned in bursts.
// Its payload record, creation functions and the handlers of its row in the entity table.
#pragma once

#include "entity.hpp"

#include <cstdint>

struct particle_data {
    uint32_t gfx_obj;  // GFX_SCENE_SPR scene object id
    float life;        // seconds left
    ent_body body;     // physics body; on_contact null
};

constexpr float PARTICLE_SPIN = 10.0f;  // radians per second

// --- creation ---
uint32_t ent_particle_new(const vec2* position, const vec2* velocity, const vec4* color, float life);  // one particle
void ent_shot_particles(const vec2* position, const vec2* velocity, const vec4* color, float life,
                        int32_t count);  // burst: random directions, speeds up to |velocity|

// --- handlers (row ENTITY_PARTICLE) ---
void ENTITY_PARTICLE_update(uint32_t h, float dt);  // spins, follows its body, dies when life < 0
void ENTITY_PARTICLE_render(uint32_t h);            // nothing: the scene draws the sprite
void ENTITY_PARTICLE_del(uint32_t h);               // releases sprite and body
