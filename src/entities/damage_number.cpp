// Damage-number entity: a floating text showing the amount of a hit.
// PLACEHOLDER: the handlers below do nothing yet; the gameplay work that adds
// this kind replaces them. The entity table already dispatches to them.
#include "entities/damage_number.hpp"

void ENTITY_DAMAGE_NUMBER_update(uint32_t h, float dt) {
    (void)h;
    (void)dt;
}

void ENTITY_DAMAGE_NUMBER_render(uint32_t h) {
    (void)h;
}

void ENTITY_DAMAGE_NUMBER_del(uint32_t h) {
    (void)h;
}
