// Player entity: the character steered with W, A, S, D who casts fireballs.
// PLACEHOLDER: the handlers below do nothing yet; the gameplay work that adds
// this kind replaces them. The entity table already dispatches to them.
#include "entities/player.hpp"

void ENTITY_PLAYER_update(uint32_t h, float dt) {
    (void)h;
    (void)dt;
}

void ENTITY_PLAYER_render(uint32_t h) {
    (void)h;
}

void ENTITY_PLAYER_del(uint32_t h) {
    (void)h;
}
