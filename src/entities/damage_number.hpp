// Damage-number entity: a floating text showing the signed amount of a hit,
// hopping up and drifting right for three seconds.
// Its payload record, creation function and the handlers of its row in the entity table.
#pragma once

#include "entity.hpp"

#include <cstdint>

struct damage_number_data {
    vec2 origin;        // where the hit asked for the number
    vec2 spawn_pos;     // world position where the number appeared: the origin, raised above recent numbers there
    float elapsed;      // seconds since it appeared
    float duration;     // 3.0
    char text_buf[32];  // the text shown, zero-terminated; the scene reads it through a relptr
    uint32_t gfx_obj;   // GFX_SCENE_TEXT scene object id
};

constexpr float DAMAGE_NUMBER_DURATION = 3.0f;  // seconds on screen
constexpr float DAMAGE_NUMBER_SCALE = 0.025f;   // glyph scale in world units
// Quick hits on one place stack their numbers instead of printing them over
// each other: a number starts one step higher for each number that appeared
// within this distance and time.
constexpr float DAMAGE_NUMBER_STACK_STEP = 0.8f;     // world units, a line of the text and a gap
constexpr float DAMAGE_NUMBER_STACK_RADIUS = 1.5f;   // world units between the hits' origins
constexpr float DAMAGE_NUMBER_STACK_SECONDS = 1.0f;  // how recent a number must be to count
constexpr int32_t DAMAGE_NUMBER_TRACKED = 64;        // numbers looked at; more on screen do not stack further

// --- creation ---
uint32_t ent_damage_number(const vec2* position, float value);  // "+2.50" / "-1.00" text at position

void ent_damage_number_forget();  // after ent_reset: the numbers it knew are gone

// --- handlers (row ENTITY_DAMAGE_NUMBER) ---
void ENTITY_DAMAGE_NUMBER_update(uint32_t h, float dt);  // follows the hop curve; gone after 3 s
void ENTITY_DAMAGE_NUMBER_render(uint32_t h);            // nothing: the scene draws the text
void ENTITY_DAMAGE_NUMBER_del(uint32_t h);               // releases the text object

// --- queries ---
vec2 ent_damage_number_offset(float elapsed, float duration);  // offset from the spawn point at a time
