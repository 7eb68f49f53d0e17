// Particle entity: a short-lived spinning square spawned in bursts.
// PLACEHOLDER: the handlers below do nothing yet; the gameplay work that adds
// this kind replaces them. The entity table already dispatches to them.
#include "entities/particle.hpp"

void ENTITY_PARTICLE_update(uint32_t h, float dt) {
    (void)h;
    (void)dt;
}

void ENTITY_PARTICLE_render(uint32_t h) {
    (void)h;
}

void ENTITY_PARTICLE_del(uint32_t h) {
    (void)h;
}
