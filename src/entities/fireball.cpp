// Fireball entity: the player's projectile, bursting into particles on contact or after a second.
// PLACEHOLDER: the handlers below do nothing yet; the gameplay work that adds
// this kind replaces them. The entity table already dispatches to them.
#include "entities/fireball.hpp"

void ENTITY_FIREBALL_update(uint32_t h, float dt) {
    (void)h;
    (void)dt;
}

void ENTITY_FIREBALL_render(uint32_t h) {
    (void)h;
}

void ENTITY_FIREBALL_del(uint32_t h) {
    (void)h;
}
