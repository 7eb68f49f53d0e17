// The entity kinds' table: each type's handler row, the largest payload and
// where each kind keeps its components. It lives with the kinds so the
// entity system includes none of them; a new kind adds its row here.
#include "entities/damage_number.hpp"
#include "entities/dummy.hpp"
#include "entities/fireball.hpp"
#include "entities/particle.hpp"
#include "entities/player.hpp"

#include <algorithm>

constexpr ent_descr ent_kind_rows[ENTITY_TYPE_COUNT] = {
    /* ENTITY_NONE */ {nullptr, nullptr, nullptr},
    /* ENTITY_PLAYER */ {ENTITY_PLAYER_update, ENTITY_PLAYER_render, ENTITY_PLAYER_del},
    /* ENTITY_DUMMY */ {ENTITY_DUMMY_update, ENTITY_DUMMY_render, ENTITY_DUMMY_del},
    /* ENTITY_FIREBALL */ {ENTITY_FIREBALL_update, ENTITY_FIREBALL_render, ENTITY_FIREBALL_del},
    /* ENTITY_DAMAGE_NUMBER */
    {ENTITY_DAMAGE_NUMBER_update, ENTITY_DAMAGE_NUMBER_render, ENTITY_DAMAGE_NUMBER_del},
    /* ENTITY_PARTICLE */ {ENTITY_PARTICLE_update, ENTITY_PARTICLE_render, ENTITY_PARTICLE_del},
};

constexpr uint64_t ent_payload_bytes = std::max({sizeof(player_data), sizeof(dummy_data), sizeof(fireball_data),
                                                 sizeof(damage_number_data), sizeof(particle_data)});
static_assert(std::max({alignof(player_data), alignof(dummy_data), alignof(fireball_data), alignof(damage_number_data),
                        alignof(particle_data)}) <= ENT_PAYLOAD_ALIGN,
              "every payload starts aligned in its slot");

void* ent_kind_component(uint32_t type, void* payload, uint32_t kind) {
    switch (kind) {
        case ENT_COMPONENT_HEALTH:
            if (type == ENTITY_DUMMY) return &static_cast<dummy_data*>(payload)->health;
            return nullptr;
        case ENT_COMPONENT_DAMAGE:
            if (type == ENTITY_FIREBALL) return &static_cast<fireball_data*>(payload)->damage;
            return nullptr;
        case ENT_COMPONENT_BODY:
            switch (type) {
                case ENTITY_PLAYER: return &static_cast<player_data*>(payload)->body;
                case ENTITY_DUMMY: return &static_cast<dummy_data*>(payload)->body;
                case ENTITY_FIREBALL: return &static_cast<fireball_data*>(payload)->body;
                case ENTITY_PARTICLE: return &static_cast<particle_data*>(payload)->body;
                default: return nullptr;
            }
        default: return nullptr;
    }
}
