// Dummy entity: a heavy training target whose health fireballs lower.
// PLACEHOLDER: the handlers below do nothing yet; the gameplay work that adds
// this kind replaces them. The entity table already dispatches to them.
#include "entities/dummy.hpp"

void ENTITY_DUMMY_update(uint32_t h, float dt) {
    (void)h;
    (void)dt;
}

void ENTITY_DUMMY_render(uint32_t h) {
    (void)h;
}

void ENTITY_DUMMY_del(uint32_t h) {
    (void)h;
}
